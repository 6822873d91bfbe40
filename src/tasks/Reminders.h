#pragma once

#include <QDateTime>
#include <QString>

class GridModel;
class Session;

// The reminder state of the main window's TKRemin timer; memory only.
struct ReminderState {
    // Earliest moment at which a listed task falls due; NoReminderTime when none.
    QDateTime nextTime;
    // Due task IDs: executor list + "|" + confirmer list, each comma-separated ("12,15|20");
    // empty when nothing is due. The timer runs exactly while it is not empty.
    QString tag;

    bool timerEnabled() const { return !tag.isEmpty(); }
};

QDateTime NoReminderTime();

// Rebuilds the state from the signed-in user's task table and the settings 执行提醒,
// 确认提醒 and 提醒次数. Unless force is set, nothing changes while the reminder window is
// open. A database error leaves the state unchanged; returns false then and when skipped.
bool ComputeReminders(Session& session, ReminderState& state, bool force, bool reminderWindowOpen);

// Counts the reminders of the tasks in tag as given, in their sR2: one more, and at least
// every reminder whose moment has passed, at most 提醒次数. False on a database error, with
// no counter changed.
bool RecordRemindersGiven(Session& session, const QString& tag);

// Fills a list of the reminder window with the tasks of a comma-separated ID list, earliest
// D3 first: "nID" (hidden), "序号", "计划完成时间" as "MM月DD日 HH:MM" (a D3 without time of
// day counts as 17:00) and "任务内容". Elements that are no task number are ignored.
void FillReminderList(Session& session, GridModel& grid, const QString& ids);

enum class ReminderTick { StopTimer, Wait, ShowWindow };
// What a TKRemin tick does with the state at now.
ReminderTick DecideReminderTick(const QString& tag, const QDateTime& nextTime, const QDateTime& now);
