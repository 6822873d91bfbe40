#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// "日期格式错误", the refusal of a date the server cannot read.
inline const QString DateFormatRefused = QStringLiteral("日期格式错误");

// A date as clients send it: "YYYY-M-D" or "YYYY/M/D", optionally followed by "H:M" or
// "H:M:S", optionally with 上午/下午 or AM/PM. "0000-00-00 00:00:00" and any date in 1900
// or earlier mean "not set" and give an invalid QDateTime. Nothing when the text is no date.
std::optional<QDateTime> ParseRequestDate(const QString& text);

// How the server writes a moment: "YYYY-MM-DD HH:MM:SS".
QString StoredServerDate(const QDateTime& at);
