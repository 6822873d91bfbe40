#pragma once

#include <QStringView>

#include <optional>

// Numbers on the wire: decimal, optional "-", within 32 bits; nothing otherwise.
std::optional<qint32> ParseWireNumber(QStringView text);
