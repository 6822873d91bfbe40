/*
 * Rebuilds a task's member and file rows from its role list and document list. It first deletes
 * both sets of rows for the task, then inserts one row per parsed entry. Role entries are inserted
 * through a SELECT on staff, so an entry whose staff id is not a staff row of this company inserts
 * nothing. Document ids are inserted as given.
 */
#include "server/DerivedRows.h"

#include "server/Sqlite.h"
#include "wire/DocumentList.h"
#include "wire/RoleList.h"

void RebuildDerivedRows(Db& db, int companyId, qint64 taskId, const QString& roleList, const QString& documentList)
{
    db.prepare("DELETE FROM task_member WHERE company_id = ? AND task_id = ?").bind(1, companyId).bind(2, taskId).run();
    db.prepare("DELETE FROM task_file WHERE company_id = ? AND task_id = ?").bind(1, companyId).bind(2, taskId).run();

    // Each prepared statement is reset after every run, so it can be bound again for the next
    // entry.
    Statement member = db.prepare(
        "INSERT OR IGNORE INTO task_member (company_id, task_id, staff_id, role) "
        "SELECT company_id, ?, id, ? FROM staff WHERE company_id = ? AND id = ?");
    for (const RoleEntry& entry : ParseRoleList(roleList)) {
        member.bind(1, taskId).bind(2, entry.role).bind(3, companyId).bind(4, entry.staffId).run();
        member.reset();
    }
    Statement file = db.prepare("INSERT OR IGNORE INTO task_file (company_id, task_id, file_id) VALUES (?, ?, ?)");
    for (const qint64 fileId : DocumentIds(documentList)) {
        file.bind(1, companyId).bind(2, taskId).bind(3, fileId).run();
        file.reset();
    }
}
