#pragma once

class QCoreApplication;

// Runs the whole client in Simplified Chinese: dates, month and day names (the calendar
// pop-ups) and Qt's own texts (the standard buttons), from Qt's translations when installed.
void UseChineseLocale(QCoreApplication& app);
