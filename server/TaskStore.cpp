/*
 * Reads and writes one company's tasks and the rows kept around them: locks, copies of deleted
 * tasks, removal records, auto-key records and attachment lookups. Every query is bound to the
 * company ID given to the TaskStore. Writes run on the caller's Db connection, so the caller's
 * transaction covers them. Downloads select tasks by membership, for one staff member or a
 * department subtree, and then filter them by the ChangedSince watermark; the deletion lists read
 * task_deleted and task_removal with the same "at or after" rule. update rebuilds derived rows and
 * records a removal for each staff member dropped from the role list.
 */
#include "server/TaskStore.h"

#include "server/DerivedRows.h"
#include "server/Sqlite.h"
#include "wire/RoleList.h"

#include <QSet>

namespace {

// The columns ReadTask reads, of task t.
const char* const TaskColumns =
    "t.id, t.created_by, t.sSID, t.sTCON, t.sECON, t.sCCON, t.D1, COALESCE(t.D2, ''), COALESCE(t.D3, ''), "
    "COALESCE(t.D4, ''), COALESCE(t.D5, ''), t.D6, t.iSTA, t.sCLS, t.iVI, t.sR3, t.sR4, t.sR5, t.sR6";

// Reads the columns in TaskColumns order; a change to one must be made to the other.
StoredTask ReadTask(const Statement& row)
{
    StoredTask task;
    task.id = row.integer(0);
    task.createdBy = row.integer(1);
    task.sSID = row.text(2), task.sTCON = row.text(3), task.sECON = row.text(4), task.sCCON = row.text(5);
    task.D1 = row.text(6), task.D2 = row.text(7), task.D3 = row.text(8), task.D4 = row.text(9);
    task.D5 = row.text(10), task.D6 = row.text(11);
    task.iSTA = int(row.integer(12)), task.sCLS = row.text(13), task.iVI = int(row.integer(14));
    task.sR3 = row.text(15), task.sR4 = row.text(16), task.sR5 = row.text(17), task.sR6 = row.text(18);
    return task;
}

// An empty date is stored as NULL. TaskColumns turns a NULL D2 to D5 back into an empty string
// through COALESCE, so a task reads back as it was written.
Statement& BindDateOrNull(Statement& statement, int index, const QString& date)
{
    return date.isEmpty() ? statement.bindNull(index) : statement.bind(index, date);
}

// What follows a download's selection: a task changed at or after the watermark ?3, or
// numbered above ?4 when ?4 > 0. ">=" sends the watermark's own second again, so a change
// committed within it is never lost.
const char* const ChangedSince = " AND (t.D6 >= ?3 OR (?4 > 0 AND t.id > ?4)) ORDER BY t.D6, t.id";

// The tasks in which an active member of department ?2 or of one of its sub-departments
// holds a role: a department's selection. Put DepartmentsBelow before the statement.
const char* const DepartmentsBelow =
    "WITH RECURSIVE below(id) AS ("
    "  SELECT ?2 UNION SELECT d.id FROM department d JOIN below ON d.parent_id = below.id WHERE d.company_id = ?1) ";
// Needs the below table from DepartmentsBelow, whose UNION discards repeated IDs, so a cycle of
// parents ends the recursion. Members whose staff row is inactive are left out, so a deactivated
// member's tasks drop out of the department's selection.
const char* const DepartmentTaskIds =
    "SELECT tm.task_id FROM task_member tm"
    "  JOIN membership m ON m.company_id = tm.company_id AND m.staff_id = tm.staff_id"
    "  JOIN staff s ON s.company_id = tm.company_id AND s.id = tm.staff_id"
    "  WHERE tm.company_id = ?1 AND s.active = 1 AND m.dept_id IN (SELECT id FROM below)";

QList<StoredTask> Tasks(Statement& rows)
{
    QList<StoredTask> tasks;
    while (rows.step())
        tasks.append(ReadTask(rows));
    return tasks;
}

QList<qint64> Ids(Statement& rows)
{
    QList<qint64> ids;
    while (rows.step())
        ids.append(rows.integer(0));
    return ids;
}

}  // namespace

TaskStore::TaskStore(Db& db, int companyId) : db_(db), companyId_(companyId) {}

std::optional<StoredTask> TaskStore::load(qint64 taskId)
{
    // Built once; its text is the key under which Db keeps the statement prepared.
    static const QByteArray sql = QByteArray("SELECT ") + TaskColumns + " FROM task t WHERE t.company_id = ? AND t.id = ?";
    Statement row = db_.prepare(sql.constData());
    row.bind(1, companyId_).bind(2, taskId);
    // No row means no such task in this company.
    if (!row.step())
        return std::nullopt;
    return ReadTask(row);
}

qint64 TaskStore::insert(const StoredTask& task)
{
    Statement insert = db_.prepare(
        "INSERT INTO task (company_id, sSID, sTCON, sECON, sCCON, D1, D2, D3, D4, D5, D6, iSTA, sCLS, iVI, sR3, sR4, "
        "sR5, sR6, created_by, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    insert.bind(1, companyId_).bind(2, task.sSID).bind(3, task.sTCON).bind(4, task.sECON);
    insert.bind(5, task.sCCON).bind(6, task.D1);
    BindDateOrNull(insert, 7, task.D2);
    BindDateOrNull(insert, 8, task.D3);
    BindDateOrNull(insert, 9, task.D4);
    BindDateOrNull(insert, 10, task.D5);
    insert.bind(11, task.D6).bind(12, task.iSTA).bind(13, task.sCLS).bind(14, task.iVI);
    insert.bind(15, task.sR3).bind(16, task.sR4).bind(17, task.sR5);
    // The last bind also writes D6 as created_at.
    insert.bind(18, task.sR6).bind(19, task.createdBy).bind(20, task.D6);
    insert.run();
    const qint64 id = db_.lastInsertId();
    // Runs after the insert because it needs the new ID.
    RebuildDerivedRows(db_, companyId_, id, task.sSID, task.sR5);
    return id;
}

void TaskStore::update(const StoredTask& task, const QString& previousRoles)
{
    Statement update = db_.prepare(
        "UPDATE task SET sSID = ?, sTCON = ?, sECON = ?, sCCON = ?, D2 = ?, D3 = ?, D4 = ?, D5 = ?, D6 = ?, iSTA = ?, "
        "sCLS = ?, iVI = ?, sR3 = ?, sR4 = ?, sR5 = ?, sR6 = ? WHERE company_id = ? AND id = ?");
    update.bind(1, task.sSID).bind(2, task.sTCON).bind(3, task.sECON).bind(4, task.sCCON);
    BindDateOrNull(update, 5, task.D2);
    BindDateOrNull(update, 6, task.D3);
    BindDateOrNull(update, 7, task.D4);
    BindDateOrNull(update, 8, task.D5);
    update.bind(9, task.D6).bind(10, task.iSTA).bind(11, task.sCLS).bind(12, task.iVI);
    update.bind(13, task.sR3).bind(14, task.sR4).bind(15, task.sR5).bind(16, task.sR6);
    update.bind(17, companyId_).bind(18, task.id);
    update.run();
    RebuildDerivedRows(db_, companyId_, task.id, task.sSID, task.sR5);

    // Staff in the previous role list but not in the new one are leaving: previous 3, 5, 7 and new
    // 3, 7 give leaving {5}. Each gets a task_removal stamped with the task's new D6, which
    // leftStaffSince and leftDepartmentSince read.
    QSet<qint64> staying, leaving;
    for (const RoleEntry& entry : ParseRoleList(task.sSID))
        staying.insert(entry.staffId);
    for (const RoleEntry& entry : ParseRoleList(previousRoles)) {
        if (!staying.contains(entry.staffId))
            leaving.insert(entry.staffId);
    }
    // The SELECT from staff inserts a row only when the ID is a staff record of this company, so a
    // role naming an unknown ID records nothing.
    Statement removal = db_.prepare(
        "INSERT INTO task_removal (company_id, task_id, staff_id, removed_at) "
        "SELECT company_id, ?, id, ? FROM staff WHERE company_id = ? AND id = ?");
    for (const qint64 staffId : std::as_const(leaving)) {
        removal.bind(1, task.id).bind(2, task.D6).bind(3, companyId_).bind(4, staffId).run();
        // Reset lets the same statement be bound and run again for the next staff member.
        removal.reset();
    }
}

void TaskStore::remove(qint64 taskId, qint64 deletedBy, const QString& deletedAt)
{
    // Copies the row into task_deleted before the delete, while the row still exists; deletedSince
    // lists it by deleted_at.
    db_.prepare("INSERT INTO task_deleted (id, company_id, sSID, sTCON, sECON, sCCON, D1, D2, D3, D4, D5, D6, iSTA, "
                "sCLS, iVI, sR3, sR4, sR5, sR6, created_by, created_at, deleted_at, deleted_by) "
                "SELECT id, company_id, sSID, sTCON, sECON, sCCON, D1, D2, D3, D4, D5, D6, iSTA, sCLS, iVI, sR3, sR4, "
                "sR5, sR6, created_by, created_at, ?1, ?2 FROM task WHERE company_id = ?3 AND id = ?4")
        .bind(1, deletedAt)
        .bind(2, deletedBy)
        .bind(3, companyId_)
        .bind(4, taskId)
        .run();
    // The lock is released before the task row is deleted.
    unlock(taskId);
    db_.prepare("DELETE FROM task WHERE company_id = ? AND id = ?").bind(1, companyId_).bind(2, taskId).run();
}

std::optional<qint64> TaskStore::lockedByOther(qint64 taskId, qint64 staffId, const QDateTime& now)
{
    // Returns the holder of an unexpired lock held by someone other than staffId. expires_at is in
    // seconds since the epoch, and a lock expiring exactly now already counts as expired.
    return db_.prepare("SELECT holder_id FROM task_lock WHERE company_id = ? AND task_id = ? AND holder_id <> ? AND "
                       "expires_at > ?")
        .bind(1, companyId_)
        .bind(2, taskId)
        .bind(3, staffId)
        .bind(4, now.toSecsSinceEpoch())
        .singleInteger();
}

void TaskStore::lock(qint64 taskId, qint64 holderId, qint64 expiresAt)
{
    // A row that conflicts with the table's keys is replaced rather than refused.
    db_.prepare("INSERT OR REPLACE INTO task_lock (task_id, company_id, holder_id, expires_at) VALUES (?, ?, ?, ?)")
        .bind(1, taskId)
        .bind(2, companyId_)
        .bind(3, holderId)
        .bind(4, expiresAt)
        .run();
}

void TaskStore::unlock(qint64 taskId)
{
    db_.prepare("DELETE FROM task_lock WHERE company_id = ? AND task_id = ?").bind(1, companyId_).bind(2, taskId).run();
}

void TaskStore::dropDeadLocks(const QDateTime& now)
{
    // Drops expired locks and any lock held by an inactive member of the company; ?1 is used
    // twice.
    db_.prepare("DELETE FROM task_lock WHERE company_id = ?1 AND (expires_at <= ?2 OR holder_id IN "
                "(SELECT id FROM staff WHERE company_id = ?1 AND active = 0))")
        .bind(1, companyId_)
        .bind(2, now.toSecsSinceEpoch())
        .run();
}

std::optional<SavedTask> TaskStore::savedUnderAutoKey(qint64 staffId, const QString& autoKey)
{
    // Looks up the task ID and D6 that rememberAutoKey recorded for this staff member and key.
    Statement used = db_.prepare(
        "SELECT task_id, created_d6 FROM task_auto_key WHERE company_id = ? AND staff_id = ? AND auto_key = ?");
    used.bind(1, companyId_).bind(2, staffId).bind(3, autoKey);
    if (!used.step())
        return std::nullopt;
    return SavedTask{used.integer(0), used.text(1)};
}

void TaskStore::rememberAutoKey(qint64 staffId, const QString& autoKey, const SavedTask& saved)
{
    db_.prepare("INSERT INTO task_auto_key (company_id, staff_id, auto_key, task_id, created_d6) VALUES (?, ?, ?, ?, ?)")
        .bind(1, companyId_)
        .bind(2, staffId)
        .bind(3, autoKey)
        .bind(4, saved.id)
        .bind(5, saved.changedAt)
        .run();
}

std::optional<TaskDocument> TaskStore::referableAttachment(qint64 fileId, qint64 staffId, bool isAdmin)
{
    // An attachment of the company can be referred to by an administrator (?4), by its uploader,
    // or by a member of a task it is attached to; otherwise nothing is returned.
    Statement file = db_.prepare(
        "SELECT uploader_id, name FROM file f WHERE company_id = ?1 AND id = ?2 AND kind = 'attachment' AND "
        "(?4 OR uploader_id = ?3 OR EXISTS (SELECT 1 FROM task_file tf JOIN task_member tm ON "
        "tm.company_id = tf.company_id AND tm.task_id = tf.task_id WHERE tf.company_id = ?1 AND "
        "tf.file_id = ?2 AND tm.staff_id = ?3))");
    file.bind(1, companyId_).bind(2, fileId).bind(3, staffId).bind(4, isAdmin ? 1 : 0);
    if (!file.step())
        return std::nullopt;
    return TaskDocument{QString::number(fileId), QString::number(file.integer(0)), file.text(1)};
}

void TaskStore::rebuildAllDerivedRows()
{
    // Rebuilds derived rows for each task of the company while stepping through the tasks on the
    // same connection.
    Statement tasks = db_.prepare("SELECT id, sSID, sR5 FROM task WHERE company_id = ?");
    tasks.bind(1, companyId_);
    while (tasks.step())
        RebuildDerivedRows(db_, companyId_, tasks.integer(0), tasks.text(1), tasks.text(2));
}

QList<StoredTask> TaskStore::staffTasks(qint64 staffId, const Watermark& since)
{
    static const QByteArray sql = QByteArray("SELECT ") + TaskColumns
                                  + " FROM task t WHERE t.company_id = ?1 AND t.id IN "
                                    "(SELECT task_id FROM task_member WHERE company_id = ?1 AND staff_id = ?2)"
                                  + ChangedSince;
    Statement rows = db_.prepare(sql.constData());
    // ?3 is the watermark date and ?4 its highest ID; an empty changedAt sorts below any non-empty
    // D6, so every such task matches.
    rows.bind(1, companyId_).bind(2, staffId).bind(3, since.changedAt).bind(4, since.highestId);
    return Tasks(rows);
}

QList<StoredTask> TaskStore::departmentTasks(qint64 deptId, const Watermark& since)
{
    static const QByteArray sql = QByteArray(DepartmentsBelow) + "SELECT " + TaskColumns
                                  + " FROM task t WHERE t.company_id = ?1 AND t.id IN (" + DepartmentTaskIds + ")"
                                  + ChangedSince;
    Statement rows = db_.prepare(sql.constData());
    // ?2 is the department at the top of the subtree.
    rows.bind(1, companyId_).bind(2, deptId).bind(3, since.changedAt).bind(4, since.highestId);
    return Tasks(rows);
}

QList<qint64> TaskStore::deletedSince(const QString& from)
{
    // An empty from lists every deletion with a non-empty stamp, since any such stamp sorts after
    // an empty string.
    Statement rows = db_.prepare(
        "SELECT id FROM task_deleted WHERE company_id = ? AND deleted_at >= ? ORDER BY deleted_at, id");
    rows.bind(1, companyId_).bind(2, from);
    return Ids(rows);
}

QList<qint64> TaskStore::leftStaffSince(qint64 staffId, const QString& from)
{
    // A removal counts only while the staff member is still out of the task, so rejoining hides
    // it. Several removals of one task collapse to one ID, ordered by the earliest.
    Statement rows = db_.prepare(
        "SELECT r.task_id FROM task_removal r WHERE r.company_id = ?1 AND r.staff_id = ?2 AND r.removed_at >= ?3"
        " AND NOT EXISTS (SELECT 1 FROM task_member tm"
        "   WHERE tm.company_id = ?1 AND tm.task_id = r.task_id AND tm.staff_id = ?2)"
        " GROUP BY r.task_id ORDER BY MIN(r.removed_at), r.task_id");
    rows.bind(1, companyId_).bind(2, staffId).bind(3, from);
    return Ids(rows);
}

QList<qint64> TaskStore::leftDepartmentSince(qint64 deptId, const QString& from)
{
    // Lists removed tasks of the company in which no active member of the subtree still holds a
    // role; removals are not filtered by who was removed.
    static const QByteArray sql = QByteArray(DepartmentsBelow)
                                  + "SELECT r.task_id FROM task_removal r WHERE r.company_id = ?1 AND r.removed_at >= ?3"
                                    " AND r.task_id NOT IN ("
                                  + DepartmentTaskIds + ") GROUP BY r.task_id ORDER BY MIN(r.removed_at), r.task_id";
    Statement rows = db_.prepare(sql.constData());
    rows.bind(1, companyId_).bind(2, deptId).bind(3, from);
    return Ids(rows);
}
