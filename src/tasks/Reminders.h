#pragma once

#include "wire/TaskCodes.h"

#include <QDateTime>
#include <QString>

class GridModel;
class Session;

// States from here on (completed, cancelled, paused) are not reminded.
inline constexpr int FirstUnremindedState = Code(TaskState::Completed);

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

// A stored D3 of exactly midnight is a date without a time of day: it is due at this time.
inline const QTime DateOnlyDueTime{17, 0};
// When a task with the stored D3 falls due; invalid when the date is unset or no date.
QDateTime ReminderDueTime(const QString& storedDue);

// Appended to the due time of a task listed after it passed.
inline const QString OverdueMark = QStringLiteral("（已逾期）");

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
// day counts as 17:00) and "任务内容". A task past its due time is marked OverdueMark and
// red. Elements that are no task number are ignored. Returns how many are overdue.
int FillReminderList(Session& session, GridModel& grid, const QString& ids);

enum class ReminderTick { StopTimer, Wait, ShowWindow };
// What a TKRemin tick does with the state at now.
ReminderTick DecideReminderTick(const QString& tag, const QDateTime& nextTime, const QDateTime& now);
