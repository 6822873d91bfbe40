#include "server/TaskPages.h"

#include "server/Messages.h"
#include "server/PageContext.h"
#include "server/RequestDates.h"
#include "server/Sqlite.h"
#include "server/TaskClock.h"
#include "server/TextRules.h"
#include "server/ViewRule.h"
#include "wire/Framing.h"
#include "wire/WireDate.h"

#include <optional>
#include <variant>

namespace {

const QString NoViewRight = QStringLiteral("没有查看权限");

// The selection both download pages share after their subject: a task changed at or after
// the watermark DD, or numbered above TID when TID > 0. ">=" sends the watermark's own
// second again, so a change committed within it is never lost.
const char* const ChangedSince = " AND (t.D6 >= ?3 OR (?4 > 0 AND t.id > ?4)) ORDER BY t.D6, t.id";

// The tasks in which an active member of department ?2 or of one of its sub-departments
// holds a role: a department's selection. Put DepartmentsBelow before the statement.
const char* const DepartmentsBelow =
    "WITH RECURSIVE below(id) AS ("
    "  SELECT ?2 UNION SELECT d.id FROM department d JOIN below ON d.parent_id = below.id WHERE d.company_id = ?1) ";
const char* const DepartmentTaskIds =
    "SELECT tm.task_id FROM task_member tm"
    "  JOIN membership m ON m.company_id = tm.company_id AND m.staff_id = tm.staff_id"
    "  JOIN staff s ON s.company_id = tm.company_id AND s.id = tm.staff_id"
    "  WHERE tm.company_id = ?1 AND s.active = 1 AND m.dept_id IN (SELECT id FROM below)";

struct Watermark {
    qint32 highestId = 0;
    QString changedAt;  // empty: from the beginning
};

// TID and DD of a download request, or the refusal.
std::variant<Watermark, HttpReply> ReadWatermark(const PageContext& ctx)
{
    const std::optional<qint32> highest = ParseWireNumber(ctx.fields().value(QStringLiteral("TID")));
    if (!highest)
        return HttpReply::Error(Message::BadParameter(QStringLiteral("TID")));
    const std::optional<QDateTime> since = ParseRequestDate(ctx.fields().value(QStringLiteral("DD")));
    if (!since)
        return HttpReply::Error(DateFormatRefused);
    return Watermark{*highest, since->isValid() ? StoredServerDate(*since) : QString()};
}

QString WireDate(const QString& stored)
{
    return stored.isEmpty() ? UnsetWireDateTime : stored;
}

HttpReply Records(Statement& rows)
{
    QString payload;
    while (rows.step())
        payload += TaskRecordText(rows);
    // The body then ends "<BR>[=END=]" even without a record, as the background path requires.
    return HttpReply::Framed(payload + Marker::LineEnd);
}

// The records of selection (a query over task t with the company as ?1 and subject as ?2)
// changed since the request's watermark, or the watermark's refusal.
HttpReply ChangedTaskRecords(PageContext& ctx, const QByteArray& selection, qint32 subject)
{
    const auto watermark = ReadWatermark(ctx);
    if (const HttpReply* refusal = std::get_if<HttpReply>(&watermark))
        return *refusal;
    const Watermark& since = std::get<Watermark>(watermark);
    Statement rows = ctx.db().prepare((selection + ChangedSince).constData());
    rows.bind(1, ctx.companyId()).bind(2, subject).bind(3, since.changedAt).bind(4, since.highestId);
    return Records(rows);
}

// The table a deletion list is for: a department's (DID), or a staff member's (SID, the
// caller's own by default).
struct SyncedTable {
    bool department = false;
    qint32 id = 0;
};

std::variant<SyncedTable, HttpReply> ReadSyncedTable(const PageContext& ctx)
{
    const WireFields& fields = ctx.fields();
    SyncedTable table;
    table.department = fields.contains(QStringLiteral("DID"));
    const QString key = table.department ? QStringLiteral("DID") : QStringLiteral("SID");
    const std::optional<qint32> id =
        (table.department || fields.contains(key)) ? ParseWireNumber(fields.value(key)) : qint32(ctx.staff().id);
    const char* const exists = table.department ? "SELECT 1 FROM department WHERE company_id = ? AND id = ?"
                                                : "SELECT 1 FROM staff WHERE company_id = ? AND id = ?";
    if (!id || *id < 1 || !ctx.db().prepare(exists).bind(1, ctx.companyId()).bind(2, *id).singleInteger())
        return HttpReply::Error(Message::BadParameter(key));
    table.id = *id;
    return table;
}

// The tasks that left a table at or after ?3 (company ?1, staff member or department ?2):
// for a staff member, those in which they lost every role and hold none now; for a
// department, those a participant left that are not in its selection now.
QByteArray LeftSinceQuery(bool department)
{
    if (department) {
        return QByteArray(DepartmentsBelow)
               + "SELECT r.task_id FROM task_removal r WHERE r.company_id = ?1 AND r.removed_at >= ?3"
                 " AND r.task_id NOT IN ("
               + DepartmentTaskIds + ") GROUP BY r.task_id ORDER BY MIN(r.removed_at), r.task_id";
    }
    return "SELECT r.task_id FROM task_removal r WHERE r.company_id = ?1 AND r.staff_id = ?2 AND r.removed_at >= ?3"
           " AND NOT EXISTS (SELECT 1 FROM task_member tm"
           "   WHERE tm.company_id = ?1 AND tm.task_id = r.task_id AND tm.staff_id = ?2)"
           " GROUP BY r.task_id ORDER BY MIN(r.removed_at), r.task_id";
}

}  // namespace

const char* const TaskRecordColumns =
    "t.id, t.sSID, t.created_by, t.sTCON, t.sECON, t.sCCON, t.D1, COALESCE(t.D2, ''), COALESCE(t.D3, ''), "
    "COALESCE(t.D4, ''), COALESCE(t.D5, ''), t.D6, t.iSTA, t.sCLS, t.iVI, t.sR3, t.sR4, t.sR5, t.sR6";

QString TaskRecordText(const Statement& row)
{
    QStringList positions;
    positions.reserve(21);
    positions << QString::number(row.integer(0)) << WireLineBreaks(row.text(1)) << QString::number(row.integer(2));
    for (int c = 3; c <= 5; ++c)
        positions << WireLineBreaks(row.text(c));
    for (int c = 6; c <= 11; ++c)
        positions << WireDate(row.text(c));
    positions << QString::number(row.integer(12)) << WireLineBreaks(row.text(13)) << QString::number(row.integer(14));
    // sR1 and sR2 belong to each client; the wire carries placeholders.
    positions << QStringLiteral("0") << QString();
    for (int c = 15; c <= 18; ++c)
        positions << WireLineBreaks(row.text(c));
    return positions.join(Separator::TaskField) + Separator::TaskRecordEnd;
}

HttpReply TaskViewPage(PageContext& ctx)
{
    Db& db = ctx.db();
    const int company = ctx.companyId();
    const std::optional<qint32> subject = ParseWireNumber(ctx.fields().value(QStringLiteral("SID")));
    if (!subject || *subject < 1)
        return HttpReply::Error(Message::BadParameter(QStringLiteral("SID")));
    if (!MayViewStaffTasks(db, company, ctx.staff().id, *subject))
        return HttpReply::Error(NoViewRight);
    if (!db.prepare("SELECT 1 FROM staff WHERE company_id = ? AND id = ?").bind(1, company).bind(2, *subject).singleInteger())
        return HttpReply::Error(QStringLiteral("该员工不存在"));
    return ChangedTaskRecords(ctx,
                              QByteArray("SELECT ") + TaskRecordColumns
                                  + " FROM task t WHERE t.company_id = ?1 AND t.id IN "
                                    "(SELECT task_id FROM task_member WHERE company_id = ?1 AND staff_id = ?2)",
                              *subject);
}

HttpReply TaskViewDepPage(PageContext& ctx)
{
    Db& db = ctx.db();
    const int company = ctx.companyId();
    const std::optional<qint32> dept = ParseWireNumber(ctx.fields().value(QStringLiteral("DID")));
    if (!dept || *dept < 1)
        return HttpReply::Error(Message::BadParameter(QStringLiteral("DID")));
    if (!db.prepare("SELECT 1 FROM department WHERE company_id = ? AND id = ?").bind(1, company).bind(2, *dept).singleInteger())
        return HttpReply::Error(QStringLiteral("部门不存在"));
    if (!MayViewDepartmentTasks(db, company, ctx.staff().id, *dept))
        return HttpReply::Error(NoViewRight);
    return ChangedTaskRecords(ctx,
                              QByteArray(DepartmentsBelow) + "SELECT " + TaskRecordColumns
                                  + " FROM task t WHERE t.company_id = ?1 AND t.id IN (" + DepartmentTaskIds + ")",
                              *dept);
}

HttpReply TaskDelListPage(PageContext& ctx)
{
    Db& db = ctx.db();
    const int company = ctx.companyId();
    const std::optional<QDateTime> since = ParseRequestDate(ctx.fields().value(QStringLiteral("LD")));
    if (!since)
        return HttpReply::Error(DateFormatRefused);
    const auto synced = ReadSyncedTable(ctx);
    if (const HttpReply* refusal = std::get_if<HttpReply>(&synced))
        return *refusal;
    const SyncedTable& table = std::get<SyncedTable>(synced);
    const QString from = since->isValid() ? StoredServerDate(*since) : QString();

    // A write transaction orders this read with deletions and removals: one that commits
    // later is stamped no earlier than the time answered here, so the next request finds it.
    Transaction transaction(db);
    QString payload = Marker::Success + TaskClockNow(db, company, ctx.now()) + u'|';
    Statement deleted = db.prepare(
        "SELECT id FROM task_deleted WHERE company_id = ? AND deleted_at >= ? ORDER BY deleted_at, id");
    deleted.bind(1, company).bind(2, from);
    while (deleted.step())
        payload += QString::number(deleted.integer(0)) + u'|';

    // What left the table is listed only to those who may view it.
    const bool mayView = table.department ? MayViewDepartmentTasks(db, company, ctx.staff().id, table.id)
                                          : MayViewStaffTasks(db, company, ctx.staff().id, table.id);
    if (mayView) {
        Statement left = db.prepare(LeftSinceQuery(table.department).constData());
        left.bind(1, company).bind(2, table.id).bind(3, from);
        while (left.step())
            payload += QString::number(left.integer(0)) + u'|';
    }
    transaction.commit();
    return HttpReply::Framed(payload + Marker::LineEnd);
}
