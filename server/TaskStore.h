#pragma once

#include "wire/DocumentList.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class Db;

// A task as the server keeps it, fields named after their columns. sR1 and sR2 belong to
// each client and are not kept; an unset date is empty.
struct StoredTask {
    qint64 id = 0;
    qint64 createdBy = 0;
    QString sSID, sTCON, sECON, sCCON, D1, D2, D3, D4, D5, D6;
    int iSTA = 0, iVI = 0;
    QString sCLS, sR3, sR4, sR5, sR6;
};

// Where a download starts: tasks changed at or after changedAt (stored form; empty: from
// the beginning), and those numbered above highestId when it is above 0.
struct Watermark {
    qint32 highestId = 0;
    QString changedAt;
};

// A new task as its save was answered: the client keeps the D6 for its next save.
struct SavedTask {
    qint64 id = 0;
    QString changedAt;
};

// One company's tasks and the rows kept beside them: locks, removal records, AutoKeys of
// routine tasks, deleted tasks. Writes run in the caller's transaction, and every write of
// a task rebuilds its derived rows (task_member, task_file) with it.
class TaskStore {
public:
    TaskStore(Db& db, int companyId);

    std::optional<StoredTask> load(qint64 taskId);
    // Stores a new task created by createdBy at its D6; returns its ID.
    qint64 insert(const StoredTask& task);
    // Writes what a save may change (every column but D1 and the creation's), and records
    // who held a role under previousRoles and holds none now, so that the tables clients keep
    // of that person and of departments lose the task.
    void update(const StoredTask& task, const QString& previousRoles);
    // The whole record moves to task_deleted, so an operator can restore it; its lock goes.
    void remove(qint64 taskId, qint64 deletedBy, const QString& deletedAt);

    // The holder of the task's live lock when that is somebody other than staffId.
    std::optional<qint64> lockedByOther(qint64 taskId, qint64 staffId, const QDateTime& now);
    // expiresAt in seconds since the epoch.
    void lock(qint64 taskId, qint64 holderId, qint64 expiresAt);
    void unlock(qint64 taskId);
    // Drops expired locks and those held by staff who left.
    void dropDeadLocks(const QDateTime& now);

    // The task a routine-task post of staffId created under autoKey, with the D6 it got.
    std::optional<SavedTask> savedUnderAutoKey(qint64 staffId, const QString& autoKey);
    void rememberAutoKey(qint64 staffId, const QString& autoKey, const SavedTask& saved);

    // The attachment as a task's document list names it, when staffId may reference it: an
    // administrator any, others one they uploaded or one on a task they take part in.
    std::optional<TaskDocument> referableAttachment(qint64 fileId, qint64 staffId, bool isAdmin);

    void rebuildAllDerivedRows();

    // Downloads, oldest change first: the tasks in which the staff member holds a role, and
    // those in which an active member of the department or of a department below holds one.
    QList<StoredTask> staffTasks(qint64 staffId, const Watermark& since);
    QList<StoredTask> departmentTasks(qint64 deptId, const Watermark& since);
    // Tasks deleted at or after from (stored form; empty: all), oldest first.
    QList<qint64> deletedSince(const QString& from);
    // Tasks that left a table at or after from: for a staff member, those in which they lost
    // every role and hold none now; for a department, those a participant left that are
    // not among its tasks now.
    QList<qint64> leftStaffSince(qint64 staffId, const QString& from);
    QList<qint64> leftDepartmentSince(qint64 deptId, const QString& from);

private:
    Db& db_;
    const int companyId_;
};
