#pragma once

#include <QString>

// Staff chosen, granted or named are kept as ";"-separated lists of IDs ("5;7;12").

// True when an element of the list has the ID's value ("07" is 7).
bool IdListContains(const QString& list, int staffId);
