/*
 * Edits the program settings as a list of texts, one per setting index, copied from the session's
 * settings at construction. rangeError checks the three numeric settings against their bounds.
 * save trims them, replaces empty settings with defaults, writes every setting in one transaction
 * and only then updates the session's settings. Captions, units and the font size list are what
 * the dialog shows for each index, and the document capacity is read and changed through
 * UpdateDocCapacity and the prompter.
 */
#include "ui/SettingsEditor.h"

#include "base/Prompter.h"
#include "base/Session.h"
#include "store/Database.h"
#include "store/Params.h"

#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

struct Range {
    int index;
    int low;
    int high;
    QString refusal;
};

const QList<Range>& Ranges()
{
    // Checked in this order; rangeError reports only the first failing setting.
    static const QList<Range> ranges = {
        {DownloadIntervalSetting, 30, 3000, u"下载间隔超范围！"_s},
        {MaxDaysSetting, 30, 365, u"允许天数超范围！"_s},
        {TimeoutSetting, 10, 60, u"网络连接超时设置超范围！"_s}};
    return ranges;
}

// Only digits: "1e2" or "45s" would be read as another number than the one shown.
bool InRange(const QString& text, int low, int high)
{
    // At most 9 digits keeps toInt within int range, since 999999999 fits. Example: " 45 " trims
    // to 45 and passes 30..3000, while "-5", "45s" and an empty text fail.
    static const QRegularExpression digits(u"^[0-9]{1,9}$"_s);
    const QString trimmed = text.trimmed();
    if (!digits.match(trimmed).hasMatch())
        return false;
    const int value = trimmed.toInt();
    return value >= low && value <= high;
}

}  // namespace

SettingsEditor::SettingsEditor(Session& session) : session_(session)
{
    for (int i = 0; i < SettingCount; ++i)
        texts_ << session_.settings.text(i);
}

QString SettingsEditor::caption(int index)
{
    static const QStringList captions = {
        u"任务更新时间间隔(30-3000)："_s,  u"只下载此天数以内任务（30-365）："_s, u"禁止用颜色区别不同任务"_s,
        u"网络连接最长等待时间（10-60）："_s, u"日期格式-发起日期："_s,           u"日期格式-计划开始日期："_s,
        u"日期格式-计划完成日期："_s,        u"日期格式-实际完成日期："_s,       u"日期格式-实际确认日期："_s,
        u"限制功能："_s,                     u"待执行任务提前提醒："_s,           u"待确认任务提前提醒："_s,
        u"字体大小设置："_s,                 u"提醒次数："_s};
    // QStringList::value returns an empty string for an index past the list.
    return captions.value(index);
}

QString SettingsEditor::unit(int index)
{
    switch (index) {
    case DownloadIntervalSetting:
    case TimeoutSetting:
        return u"秒"_s;
    case MaxDaysSetting:
        return u"天"_s;
    case ExecuteReminderSetting:
    case ConfirmReminderSetting:
        return u"小时（负数表示不提醒）"_s;
    case FontSizeSetting:
        return u"号字体"_s;
    default:
        return {};
    }
}

const QStringList& SettingsEditor::restrictedOptions()
{
    static const QStringList options = {u"不显示"_s, u"显示无效状态"_s};
    return options;
}

QStringList SettingsEditor::fontSizes() const
{
    QStringList sizes = {u"9"_s, u"10"_s, u"11"_s, u"12"_s, u"14"_s, u"16"_s};
    const QString current = texts_.at(FontSizeSetting).trimmed();
    // A current size not in the list is added, and the list is sorted by leading number: 13 lands
    // between 12 and 14.
    if (!current.isEmpty() && !sizes.contains(current)) {
        sizes << current;
        std::sort(sizes.begin(), sizes.end(),
                  [](const QString& a, const QString& b) { return LeadingNumber(a) < LeadingNumber(b); });
    }
    return sizes;
}

QString SettingsEditor::rangeError() const
{
    for (const Range& range : Ranges())
        if (!InRange(texts_.at(range.index), range.low, range.high))
            return range.refusal;
    return {};
}

bool SettingsEditor::save()
{
    if (const QString refusal = rangeError(); !refusal.isEmpty()) {
        session_.prompter.message(refusal);
        return false;
    }
    QStringList stored = texts_;
    // Only the ranged settings are trimmed; the others keep their spaces.
    for (const Range& range : Ranges())
        stored[range.index] = stored.at(range.index).trimmed();
    // An empty setting reads as its default at the next start: it is that from now on.
    for (int i = 0; i < SettingCount; ++i)
        if (stored.at(i).isEmpty())
            stored[i] = SettingDefaults().at(i);
    // The settings in use change only with the table, so the two never disagree.
    Transaction transaction(session_.db);
    bool written = transaction.isActive();
    // Stops at the first failed write, leaving written false.
    for (int i = 0; written && i < SettingCount; ++i)
        written = SetParam(session_.db, SettingNames().at(i), stored.at(i));
    if (!written || !transaction.commit()) {
        session_.prompter.message(u"系统设置保存失败！"_s);
        return false;
    }
    // Reached only after the commit, so a failed save leaves the session's settings as they were.
    for (int i = 0; i < SettingCount; ++i)
        session_.settings.set(i, stored.at(i));
    return true;
}

void SettingsEditor::loadCapacity()
{
    capacity_ = UpdateDocCapacity(session_, 0);
}

bool SettingsEditor::mayChangeCapacity() const
{
    // Only administrators may change it.
    return session_.staff.IsAdmin;
}

void SettingsEditor::changeCapacity()
{
    const std::optional<QString> answer = session_.prompter.inputBox(CapacityPrompt(), capacity_.maximum);
    // A cancelled input box gives no answer, and nothing changes.
    const std::optional<CapacityAnswer> capacity = answer ? ReadCapacityAnswer(*answer) : std::nullopt;
    if (!capacity)
        return;
    if (!capacity->refusal.isEmpty()) {
        session_.prompter.message(capacity->refusal);
        return;
    }
    // capacity_ takes the result, whose maximum fills the input box next time.
    capacity_ = UpdateDocCapacity(session_, capacity->capacityMb);
}

void SettingsEditor::clearDocuments()
{
    ClearRedundantDocuments(session_);
}
