#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

class GridModel;
class Session;

// Renewal interval of an editor's lock (timer LockSet).
inline constexpr int LockRenewalMs = 30000;

// Asks the server for the task's lock. Empty when granted; otherwise the holder's staff ID
// as text, "0" when the reply names no holder (network failure, no right), and
// "没找到记录！" for a number below 1, without a request.
QString TaskLock(Session& session, int taskId);

// Releases the lock; true when the server answered "解锁成功". Sent for every number.
bool TaskUnlock(Session& session, int taskId);

enum class TaskOpenMode { Edit, ViewOnly };

// Takes the lock of a task about to be opened in the editor, then brings the own table up to
// date, so the editor starts from the server's current copy. Granted: Edit. Held by a
// colleague: the message naming them, then ViewOnly. Refused otherwise (no longer a
// participant, task gone): "锁定失败：" + the server's reason, then ViewOnly. No answer:
// "网络不通或其他原因锁定失败！", then ViewOnly. The caller opens the editor in that mode for
// the same task, if its table still holds it; ownTasksChanged tells whether the own table
// was downloaded.
TaskOpenMode OpenTaskForEdit(Session& session, int taskId, bool* ownTasksChanged = nullptr);

// What the editor is to open: a task of a table, whose it is, and how.
struct TaskOpening {
    int taskId = 0;
    QString table;
    int ownerId = 0;
    TaskOpenMode mode = TaskOpenMode::ViewOnly;
};

// The task of the grid's selected row, view-only and without a lock, for ownerId (the staff
// member whose tasks the page shows); nothing without a selected task row.
std::optional<TaskOpening> OpenTaskView(const GridModel& grid, int ownerId);

// Whether the editor's lock renewal is due: only while editing a task that has a number,
// LockRenewalMs after the last grant or renewal.
bool LockRenewalDue(TaskOpenMode mode, int taskId, const QDateTime& lastRenewal, const QDateTime& now);
