/*
 * Pages for view rights, administrators and the company's staff order. Each reads its fields from
 * the PageContext, refuses with the first failing field's reply, and answers through Framed or Ok.
 * Pages that write open a Transaction before checking the staff they name and commit only once
 * everything has been written.
 */
#include "server/RightsPages.h"

#include "server/AdminInput.h"
#include "server/Messages.h"
#include "server/PageContext.h"
#include "server/Sqlite.h"
#include "wire/Framing.h"

#include <QRegularExpression>

namespace {

// Caps the semicolons in each half of the order text, so the stored order stays bounded.
constexpr qsizetype MaxOrderEntries = 2000;

// One side of a staff member's view rights: "SID" the owners the subject may view,
// "RID" the holders who may view the subject.
enum class Side { Owners, Holders };

// The reply alternative carries the error for an unknown FLG value.
std::variant<Side, HttpReply> SideField(const PageContext& ctx)
{
    const QString flag = ctx.fields().value(QStringLiteral("FLG"));
    if (flag == u"SID")
        return Side::Owners;
    if (flag == u"RID")
        return Side::Holders;
    return HttpReply::Error(Message::BadParameter(QStringLiteral("FLG")));
}

// Each ID is followed by a line end, so the count of line ends equals the count of IDs.
QString IdLines(Statement& ids)
{
    QString lines;
    while (ids.step())
        lines += QString::number(ids.integer(0)) + Marker::LineEnd;
    return lines;
}

}  // namespace

HttpReply RightSchDownPage(PageContext& ctx)
{
    const auto subject = ActiveStaffField(ctx, QStringLiteral("ID"));
    if (const HttpReply* refusal = std::get_if<HttpReply>(&subject))
        return *refusal;
    const auto side = SideField(ctx);
    if (const HttpReply* refusal = std::get_if<HttpReply>(&side))
        return *refusal;
    // The join drops rights whose other party is no longer active, and the rows come back in ID
    // order.
    Statement ids = ctx.db().prepare(
        std::get<Side>(side) == Side::Owners
            ? "SELECT v.owner_id FROM view_right v JOIN staff s ON s.company_id = v.company_id AND s.id = v.owner_id "
              "WHERE v.company_id = ? AND v.holder_id = ? AND s.active = 1 ORDER BY v.owner_id"
            : "SELECT v.holder_id FROM view_right v JOIN staff s ON s.company_id = v.company_id AND s.id = v.holder_id "
              "WHERE v.company_id = ? AND v.owner_id = ? AND s.active = 1 ORDER BY v.holder_id");
    ids.bind(1, ctx.companyId()).bind(2, std::get<qint64>(subject));
    return HttpReply::Framed(Marker::Success + Marker::LineEnd + IdLines(ids));
}

HttpReply RightSchModiPage(PageContext& ctx)
{
    Db& db = ctx.db();
    // The staff named are checked where the rights are written: none leaves in between.
    Transaction transaction(db);
    const auto subject = ActiveStaffField(ctx, QStringLiteral("ID"));
    if (const HttpReply* refusal = std::get_if<HttpReply>(&subject))
        return *refusal;
    const auto side = SideField(ctx);
    if (const HttpReply* refusal = std::get_if<HttpReply>(&side))
        return *refusal;
    const auto others = StaffIdsField(ctx, QStringLiteral("Buf"));
    if (const HttpReply* refusal = std::get_if<HttpReply>(&others))
        return *refusal;

    const int company = ctx.companyId();
    const qint64 subjectId = std::get<qint64>(subject);
    const bool owners = std::get<Side>(side) == Side::Owners;
    // The whole side is replaced: every existing row for the subject on that side is deleted, then
    // the list is inserted.
    db.prepare(owners ? "DELETE FROM view_right WHERE company_id = ? AND holder_id = ?"
                      : "DELETE FROM view_right WHERE company_id = ? AND owner_id = ?")
        .bind(1, company)
        .bind(2, subjectId)
        .run();
    Statement insert = db.prepare("INSERT INTO view_right (company_id, holder_id, owner_id) VALUES (?, ?, ?)");
    for (const qint64 other : std::get<QList<qint64>>(others)) {
        // Everybody views his own tasks anyway.
        if (other == subjectId)
            continue;
        insert.reset();
        // Example: Owners side, subject 5, Buf naming 3, 5 and 8 gives rows (holder 5, owner 3)
        // and (holder 5, owner 8); 5 itself is skipped.
        insert.bind(1, company).bind(2, owners ? subjectId : other).bind(3, owners ? other : subjectId).run();
    }
    transaction.commit();
    return HttpReply::Ok();
}

HttpReply AdminDownPage(PageContext& ctx)
{
    Statement admins =
        ctx.db().prepare("SELECT id FROM staff WHERE company_id = ? AND active = 1 AND is_admin = 1 ORDER BY id");
    admins.bind(1, ctx.companyId());
    const QString lines = IdLines(admins);
    // The client skips the first line.
    return HttpReply::Framed(QStringLiteral("管理员:") + QString::number(lines.count(Marker::LineEnd)) + Marker::LineEnd
                             + Marker::Success + Marker::LineEnd + lines);
}

HttpReply AdminEditPage(PageContext& ctx)
{
    Db& db = ctx.db();
    Transaction transaction(db);
    const auto admins = StaffIdsField(ctx, QStringLiteral("ID"));
    if (const HttpReply* refusal = std::get_if<HttpReply>(&admins))
        return *refusal;
    const QList<qint64>& ids = std::get<QList<qint64>>(admins);
    // So that a company always keeps an administrator.
    if (!ids.contains(ctx.staff().id))
        return HttpReply::Error(QStringLiteral("错误：不能去掉自己的管理权限！"));

    const int company = ctx.companyId();
    // Clears the flag for every active staff member, then grants it to exactly the listed IDs, so
    // the list replaces the previous set.
    db.prepare("UPDATE staff SET is_admin = 0 WHERE company_id = ? AND active = 1").bind(1, company).run();
    Statement grant = db.prepare("UPDATE staff SET is_admin = 1 WHERE company_id = ? AND id = ?");
    for (const qint64 id : ids) {
        grant.reset();
        grant.bind(1, company).bind(2, id).run();
    }
    transaction.commit();
    return HttpReply::Ok();
}

HttpReply OrdUpPage(PageContext& ctx)
{
    const QString key = QStringLiteral("Ord");
    const QString order = ctx.fields().value(key);
    static const QRegularExpression layout(
        QRegularExpression::anchoredPattern(QStringLiteral("([0-9;]*)\\|\\|([0-9;]*)")));
    const QRegularExpressionMatch halves = layout.match(order);
    if (!halves.hasMatch())
        return HttpReply::Error(Message::BadParameter(key));
    // Each half may hold at most 1999 semicolons; the check counts separators, not the numbers
    // between them.
    if (halves.capturedView(1).count(u';') >= MaxOrderEntries || halves.capturedView(2).count(u';') >= MaxOrderEntries)
        return HttpReply::Error(Message::TooLong(key));
    Db& db = ctx.db();
    Transaction transaction(db);
    // Stored exactly as received; only the shape above is checked, not whether the IDs exist.
    db.prepare("UPDATE company SET order_text = ? WHERE id = ?").bind(1, order).bind(2, ctx.companyId()).run();
    transaction.commit();
    return HttpReply::Ok();
}
