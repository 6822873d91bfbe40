#include "server/TaskPages.h"

#include "server/Directory.h"
#include "server/Messages.h"
#include "server/PageContext.h"
#include "server/RequestDates.h"
#include "server/Sqlite.h"
#include "server/TaskClock.h"
#include "server/TaskStore.h"
#include "server/TextRules.h"
#include "server/ViewRule.h"
#include "wire/Framing.h"
#include "wire/WireDate.h"

#include <optional>
#include <variant>

namespace {

const QString NoViewRight = QStringLiteral("没有查看权限");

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

// One task as the client parses it: 21 positions joined by "<|>", then "<||>". Line breaks
// in values are written "<+>" and unset dates "0000-00-00 00:00:00".
QString TaskRecordText(const StoredTask& task)
{
    QStringList positions;
    positions.reserve(21);
    positions << QString::number(task.id) << WireLineBreaks(task.sSID) << QString::number(task.createdBy);
    positions << WireLineBreaks(task.sTCON) << WireLineBreaks(task.sECON) << WireLineBreaks(task.sCCON);
    for (const QString& date : {task.D1, task.D2, task.D3, task.D4, task.D5, task.D6})
        positions << WireDate(date);
    positions << QString::number(task.iSTA) << WireLineBreaks(task.sCLS) << QString::number(task.iVI);
    // sR1 and sR2 belong to each client; the wire carries placeholders.
    positions << QStringLiteral("0") << QString();
    positions << WireLineBreaks(task.sR3) << WireLineBreaks(task.sR4) << WireLineBreaks(task.sR5)
              << WireLineBreaks(task.sR6);
    return positions.join(Separator::TaskField) + Separator::TaskRecordEnd;
}

HttpReply Records(const QList<StoredTask>& tasks)
{
    QString payload;
    for (const StoredTask& task : tasks)
        payload += TaskRecordText(task);
    // The body then ends "<BR>[=END=]" even without a record, as the background path requires.
    return HttpReply::Framed(payload + Marker::LineEnd);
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
    const auto exists = table.department ? &DepartmentExists : &StaffExists;
    if (!id || *id < 1 || !exists(ctx.db(), ctx.companyId(), *id))
        return HttpReply::Error(Message::BadParameter(key));
    table.id = *id;
    return table;
}

}  // namespace

HttpReply TaskViewPage(PageContext& ctx)
{
    Db& db = ctx.db();
    const int company = ctx.companyId();
    const std::optional<qint32> subject = ParseWireNumber(ctx.fields().value(QStringLiteral("SID")));
    if (!subject || *subject < 1)
        return HttpReply::Error(Message::BadParameter(QStringLiteral("SID")));
    if (!MayViewStaffTasks(db, company, ctx.staff().id, *subject))
        return HttpReply::Error(NoViewRight);
    if (!StaffExists(db, company, *subject))
        return HttpReply::Error(QStringLiteral("该员工不存在"));
    const auto watermark = ReadWatermark(ctx);
    if (const HttpReply* refusal = std::get_if<HttpReply>(&watermark))
        return *refusal;
    return Records(TaskStore(db, company).staffTasks(*subject, std::get<Watermark>(watermark)));
}

HttpReply TaskViewDepPage(PageContext& ctx)
{
    Db& db = ctx.db();
    const int company = ctx.companyId();
    const std::optional<qint32> dept = ParseWireNumber(ctx.fields().value(QStringLiteral("DID")));
    if (!dept || *dept < 1)
        return HttpReply::Error(Message::BadParameter(QStringLiteral("DID")));
    if (!DepartmentExists(db, company, *dept))
        return HttpReply::Error(QStringLiteral("部门不存在"));
    if (!MayViewDepartmentTasks(db, company, ctx.staff().id, *dept))
        return HttpReply::Error(NoViewRight);
    const auto watermark = ReadWatermark(ctx);
    if (const HttpReply* refusal = std::get_if<HttpReply>(&watermark))
        return *refusal;
    return Records(TaskStore(db, company).departmentTasks(*dept, std::get<Watermark>(watermark)));
}

HttpReply TaskDelListPage(PageContext& ctx)
{
    Db& db = ctx.db();
    const int company = ctx.companyId();
    TaskStore tasks(db, company);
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
    for (const qint64 id : tasks.deletedSince(from))
        payload += QString::number(id) + u'|';

    // What left the table is listed only to those who may view it.
    const bool mayView = table.department ? MayViewDepartmentTasks(db, company, ctx.staff().id, table.id)
                                          : MayViewStaffTasks(db, company, ctx.staff().id, table.id);
    if (mayView) {
        const QList<qint64> left =
            table.department ? tasks.leftDepartmentSince(table.id, from) : tasks.leftStaffSince(table.id, from);
        for (const qint64 id : left)
            payload += QString::number(id) + u'|';
    }
    transaction.commit();
    return HttpReply::Framed(payload + Marker::LineEnd);
}
