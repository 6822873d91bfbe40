#include "server/DerivedRows.h"

#include "server/Sqlite.h"
#include "server/TextRules.h"

QList<RoleEntry> RoleEntries(const QString& roleList)
{
    QList<RoleEntry> entries;
    for (const QStringView element : QStringView(roleList).split(u';', Qt::SkipEmptyParts)) {
        const qsizetype bar = element.indexOf(u'|');
        if (bar != 1)
            continue;
        const int role = element.first(1).toInt();
        const std::optional<qint32> staff = ParseWireNumber(element.sliced(2).toString());
        if (element[0] >= u'0' && element[0] <= u'3' && staff && *staff > 0)
            entries.append({role, *staff});
    }
    return entries;
}

QList<qint64> DocumentIds(const QString& documentList)
{
    QList<qint64> ids;
    const QString first = documentList.section(QStringLiteral("|||"), 0, 0);
    for (const QString& element : first.split(u'|', Qt::SkipEmptyParts)) {
        const std::optional<qint32> id = ParseWireNumber(element);
        if (id && *id > 0 && !ids.contains(*id))
            ids.append(*id);
    }
    return ids;
}

void RebuildDerivedRows(Db& db, int companyId, qint64 taskId, const QString& roleList, const QString& documentList)
{
    db.prepare("DELETE FROM task_member WHERE company_id = ? AND task_id = ?").bind(1, companyId).bind(2, taskId).run();
    db.prepare("DELETE FROM task_file WHERE company_id = ? AND task_id = ?").bind(1, companyId).bind(2, taskId).run();

    Statement member = db.prepare(
        "INSERT OR IGNORE INTO task_member (company_id, task_id, staff_id, role) "
        "SELECT company_id, ?, id, ? FROM staff WHERE company_id = ? AND id = ?");
    for (const RoleEntry& entry : RoleEntries(roleList)) {
        member.bind(1, taskId).bind(2, entry.role).bind(3, companyId).bind(4, entry.staffId).run();
        member.reset();
    }
    Statement file = db.prepare("INSERT OR IGNORE INTO task_file (company_id, task_id, file_id) VALUES (?, ?, ?)");
    for (const qint64 fileId : DocumentIds(documentList)) {
        file.bind(1, companyId).bind(2, taskId).bind(3, fileId).run();
        file.reset();
    }
}
