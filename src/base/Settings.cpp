/*
 * Holds the fourteen setting texts, started from a fixed table of defaults, and reads a number
 * from the leading part of a text. SettingNames and SettingDefaults are function-local statics
 * built on first use; index i of each list belongs to the same setting.
 */
#include "base/Settings.h"

#include <QRegularExpression>

const QStringList& SettingNames()
{
    static const QStringList names = {
        QStringLiteral("下载间隔"), QStringLiteral("最大天数"), QStringLiteral("禁止表格颜色"),
        QStringLiteral("超时设置"), QStringLiteral("D1"),       QStringLiteral("D2"),
        QStringLiteral("D3"),       QStringLiteral("D4"),       QStringLiteral("D5"),
        QStringLiteral("限制功能禁止显示"), QStringLiteral("执行提醒"), QStringLiteral("确认提醒"),
        QStringLiteral("字体大小"), QStringLiteral("提醒次数")};
    return names;
}

const QStringList& SettingDefaults()
{
    static const QString dateFormat = QStringLiteral("MM-DD HH:MM");
    static const QStringList defaults = {
        QStringLiteral("60"), QStringLiteral("180"), QStringLiteral("0"), QStringLiteral("60"),
        dateFormat, dateFormat, dateFormat, dateFormat, dateFormat,
        QStringLiteral("0"), QStringLiteral("5"), QStringLiteral("5"), QStringLiteral("9"),
        QStringLiteral("2")};
    return defaults;
}

// Copying the defaults makes every index from 0 to SettingCount - 1 valid before any set().
Settings::Settings() : values_(SettingDefaults()) {}

double Settings::number(int index) const
{
    return LeadingNumber(values_.at(index));
}

double LeadingNumber(const QString& text)
{
    // Optional spaces and sign, then digits with an optional fraction, or a fraction alone: "
    // -3.5h" matches " -3.5", which is trimmed to -3.5. "abc" and "." do not match and give 0.
    static const QRegularExpression leading(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)"));
    const QRegularExpressionMatch m = leading.match(text);
    return m.hasMatch() ? m.captured(0).trimmed().toDouble() : 0.0;
}
