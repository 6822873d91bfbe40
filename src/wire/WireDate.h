#pragma once

#include <QDateTime>
#include <QString>

// Date-times on the wire read "YYYY-MM-DD HH:MM:SS"; a task date that was never set is
// written as UnsetWireDateTime.
inline const QString UnsetWireDateTime = QStringLiteral("0000-00-00 00:00:00");

// An invalid moment is written as UnsetWireDateTime.
QString FormatWireDateTime(const QDateTime& at);

// Reads "YYYY-MM-DD HH:MM:SS". UnsetWireDateTime gives an invalid QDateTime with ok true;
// any other text that is not a real moment in that layout gives one with ok false.
QDateTime ParseWireDateTime(const QString& text, bool* ok = nullptr);
