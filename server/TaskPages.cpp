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

QString WireValue(QString text)
{
    return text.replace(QStringLiteral("\r\n"), Separator::LineBreak)
        .replace(u'\r', Separator::LineBreak)
        .replace(u'\n', Separator::LineBreak);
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

}  // namespace

const char* const TaskRecordColumns =
    "t.id, t.sSID, t.created_by, t.sTCON, t.sECON, t.sCCON, t.D1, COALESCE(t.D2, ''), COALESCE(t.D3, ''), "
    "COALESCE(t.D4, ''), COALESCE(t.D5, ''), t.D6, t.iSTA, t.sCLS, t.iVI, t.sR3, t.sR4, t.sR5, t.sR6";

QString TaskRecordText(const Statement& row)
{
    QStringList positions;
    positions.reserve(21);
    positions << QString::number(row.integer(0)) << WireValue(row.text(1)) << QString::number(row.integer(2));
    for (int c = 3; c <= 5; ++c)
        positions << WireValue(row.text(c));
    for (int c = 6; c <= 11; ++c)
        positions << WireDate(row.text(c));
    positions << QString::number(row.integer(12)) << WireValue(row.text(13)) << QString::number(row.integer(14));
    // sR1 and sR2 belong to each client; the wire carries placeholders.
    positions << QStringLiteral("0") << QString();
    for (int c = 15; c <= 18; ++c)
        positions << WireValue(row.text(c));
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
    // Tasks of the department's active members and of its sub-departments' members.
    return ChangedTaskRecords(ctx,
                              QByteArray("WITH RECURSIVE below(id) AS ("
                                         "  SELECT ?2 UNION SELECT d.id FROM department d JOIN below ON "
                                         "d.parent_id = below.id  WHERE d.company_id = ?1) SELECT ")
                                  + TaskRecordColumns
                                  + " FROM task t WHERE t.company_id = ?1 AND t.id IN ("
                                    "  SELECT tm.task_id FROM task_member tm"
                                    "  JOIN membership m ON m.company_id = tm.company_id AND m.staff_id = tm.staff_id"
                                    "  JOIN staff s ON s.company_id = tm.company_id AND s.id = tm.staff_id"
                                    "  WHERE tm.company_id = ?1 AND s.active = 1 AND m.dept_id IN (SELECT id FROM below))",
                              *dept);
}

HttpReply TaskDelListPage(PageContext& ctx)
{
    Db& db = ctx.db();
    const int company = ctx.companyId();
    const std::optional<QDateTime> since = ParseRequestDate(ctx.fields().value(QStringLiteral("LD")));
    if (!since)
        return HttpReply::Error(DateFormatRefused);

    // A write transaction orders this read with deletions: one that commits later is
    // stamped no earlier than the time answered here, so the next request still finds it.
    Transaction transaction(db);
    QString payload = Marker::Success + TaskClockNow(db, company, ctx.now()) + u'|';
    Statement deleted = db.prepare(
        "SELECT id FROM task_deleted WHERE company_id = ? AND deleted_at >= ? ORDER BY deleted_at, id");
    deleted.bind(1, company).bind(2, since->isValid() ? StoredServerDate(*since) : QString());
    while (deleted.step())
        payload += QString::number(deleted.integer(0)) + u'|';
    transaction.commit();
    return HttpReply::Framed(payload + Marker::LineEnd);
}
