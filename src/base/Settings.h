#pragma once

#include <QString>
#include <QStringList>

// Indices into Settings; the names and defaults are SettingNames()/SettingDefaults().
enum SettingIndex {
    DownloadIntervalSetting = 0,   // 下载间隔, seconds
    MaxDaysSetting = 1,            // 最大天数
    NoGridColoursSetting = 2,      // 禁止表格颜色
    TimeoutSetting = 3,            // 超时设置, seconds
    DateFormatD1Setting = 4,       // D1 .. D5 display formats are 4..8
    HideRestrictedSetting = 9,     // 限制功能禁止显示
    ExecuteReminderSetting = 10,   // 执行提醒, hours
    ConfirmReminderSetting = 11,   // 确认提醒, hours
    FontSizeSetting = 12,          // 字体大小, points
    ReminderCountSetting = 13,     // 提醒次数
    SettingCount = 14
};

const QStringList& SettingNames();
const QStringList& SettingDefaults();

// The fourteen user settings as texts, read once at start.
class Settings {
public:
    Settings();
    const QString& text(int index) const { return values_.at(index); }
    // The leading numeric part of the text; 0 when there is none.
    double number(int index) const;
    void set(int index, const QString& value) { values_[index] = value; }

private:
    QStringList values_;
};

// The leading numeric part of a text ("12abc" -> 12, "-3.5h" -> -3.5, "" -> 0).
double LeadingNumber(const QString& text);
