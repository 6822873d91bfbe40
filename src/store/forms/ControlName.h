#pragma once

#include <QString>

// A control of a numbered set ("EB" 3, "TT" 0) is found by the objectName "EB_3".
inline QString ControlName(const QString& set, int index)
{
    return set + u'_' + QString::number(index);
}
