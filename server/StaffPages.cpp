/*
 * Handles the staff pages: showing one active staff record, creating or editing one, deactivating
 * one, changing the caller's own password, and the provider's edits of the company name, password
 * and login list. Each page reads its fields first and returns as is any refusal reply the field
 * readers produce. Every write happens inside a Transaction, so an early return after it opens
 * rolls back everything done so far. Staff rows are never deleted: deactivation clears active and
 * is_admin, and login uniqueness is checked by LoginTaken among active rows only, so the name
 * becomes free again.
 */
#include "server/StaffPages.h"

#include "server/AdminInput.h"
#include "server/Directory.h"
#include "server/Messages.h"
#include "server/PageContext.h"
#include "server/PasswordHash.h"
#include "server/Site.h"
#include "server/Sqlite.h"
#include "server/TaskStore.h"
#include "server/TextRules.h"
#include "wire/Framing.h"
#include "wire/WireDate.h"

namespace {

constexpr qsizetype MaxContactLength = 100;
constexpr qsizetype MaxMemoLength = 4000;
// Counted after empty entries are dropped, so "a;;b" is two entries.
constexpr qsizetype MaxLoginListEntries = 2000;
const QString WrongOldPassword = QStringLiteral("原密码错误！");

// True when another active staff record of the company already has the same LoginKey. Keys rather
// than raw logins are compared, so logins that LoginKey maps to one key collide. ownId excludes
// the record being edited; a new record passes 0.
bool LoginTaken(Db& db, int company, const QString& login, qint64 ownId)
{
    return db.prepare("SELECT 1 FROM staff WHERE company_id = ? AND login_key = ? AND active = 1 AND id <> ?")
        .bind(1, company)
        .bind(2, LoginKey(login))
        .bind(3, ownId)
        .singleInteger()
        .has_value();
}

}  // namespace

// Answers nine values of one staff member, each followed by Marker::LineEnd: department names are
// joined by '、' and the admin flag is written as a role word. A refusal from ActiveStaffField is
// returned as is.
HttpReply StaffDownPage(PageContext& ctx)
{
    const auto id = ActiveStaffField(ctx, QStringLiteral("ID"));
    if (const HttpReply* refusal = std::get_if<HttpReply>(&id))
        return *refusal;
    const std::optional<StaffRow> staff = FindActiveStaff(ctx.db(), ctx.companyId(), std::get<qint64>(id));
    const QStringList fields{QString::number(staff->id),
                             staff->name,
                             staff->login,
                             DepartmentNamesOf(ctx.db(), ctx.companyId(), staff->id).join(u'、'),
                             staff->mobile,
                             staff->isAdmin ? QStringLiteral("管理员") : QStringLiteral("员工"),
                             staff->email,
                             staff->createdAt,
                             staff->memo};
    return HttpReply::Framed(fields.join(Marker::LineEnd) + Marker::LineEnd);
}

HttpReply StaffModiPage(PageContext& ctx)
{
    const auto id = NumberField(ctx, QStringLiteral("ID"));
    if (const HttpReply* refusal = std::get_if<HttpReply>(&id))
        return *refusal;
    // ID 0 creates a record, a positive ID edits that active record, and a negative one is refused
    // here.
    if (std::get<qint32>(id) < 0)
        return HttpReply::Error(Message::BadParameter(QStringLiteral("ID")));
    const auto name = NameField(ctx, QStringLiteral("Name"), QStringLiteral("员工姓名"));
    if (const HttpReply* refusal = std::get_if<HttpReply>(&name))
        return *refusal;
    const auto login = NameField(ctx, QStringLiteral("LName"), QStringLiteral("用户名"), true);
    if (const HttpReply* refusal = std::get_if<HttpReply>(&login))
        return *refusal;
    // An empty SPSD keeps the stored hash on an edit and is refused below for a new record.
    const auto digest = DigestField(ctx, QStringLiteral("SPSD"), true);
    if (const HttpReply* refusal = std::get_if<HttpReply>(&digest))
        return *refusal;
    const auto email = TextField(ctx, QStringLiteral("Email"), MaxContactLength);
    if (const HttpReply* refusal = std::get_if<HttpReply>(&email))
        return *refusal;
    const auto mobile = TextField(ctx, QStringLiteral("Mobile"), MaxContactLength);
    if (const HttpReply* refusal = std::get_if<HttpReply>(&mobile))
        return *refusal;
    const auto memo = TextField(ctx, QStringLiteral("Memo"), MaxMemoLength);
    if (const HttpReply* refusal = std::get_if<HttpReply>(&memo))
        return *refusal;

    Db& db = ctx.db();
    const int company = ctx.companyId();
    qint64 staffId = std::get<qint32>(id);
    const QString& newLogin = std::get<QString>(login);
    const QString& password = std::get<QString>(digest);
    // Opened before the record is looked up and the login checked. BEGIN IMMEDIATE holds the write
    // lock, so two saves cannot both find a login free and then both take it. Each early return
    // below leaves it uncommitted, which rolls it back.
    Transaction transaction(db);
    std::optional<StaffRow> existing;
    if (staffId > 0) {
        existing = FindActiveStaff(db, company, staffId);
        if (!existing)
            return HttpReply::Error(NoSuchStaff);
    } else if (password.isEmpty()) {
        // No default password: an account nobody chose a password for would be open to all.
        return HttpReply::Error(QStringLiteral("新用户必须设置密码"));
    }
    if (LoginTaken(db, company, newLogin, staffId))
        return HttpReply::Error(QStringLiteral("用户登录名称已经存在，不能重复！"));

    if (!existing) {
        db.prepare("INSERT INTO staff (company_id, name, login, login_key, pw_hash, email, mobile, memo, created_at) "
                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
            .bind(1, company)
            .bind(2, std::get<QString>(name))
            .bind(3, newLogin)
            .bind(4, LoginKey(newLogin))
            .bind(5, HashDigest(password, ctx.settings().kdfIterations))
            .bind(6, std::get<QString>(email))
            .bind(7, std::get<QString>(mobile))
            .bind(8, std::get<QString>(memo))
            .bind(9, FormatWireDateTime(ctx.now()))
            .run();
        // The new record's ID replaces 0, so the reply carries it.
        staffId = db.lastInsertId();
    } else {
        db.prepare("UPDATE staff SET name = ?, login = ?, login_key = ?, email = ?, mobile = ?, memo = ? "
                   "WHERE company_id = ? AND id = ?")
            .bind(1, std::get<QString>(name))
            .bind(2, newLogin)
            .bind(3, LoginKey(newLogin))
            .bind(4, std::get<QString>(email))
            .bind(5, std::get<QString>(mobile))
            .bind(6, std::get<QString>(memo))
            .bind(7, company)
            .bind(8, staffId)
            .run();
        if (!password.isEmpty())
            db.prepare("UPDATE staff SET pw_hash = ? WHERE company_id = ? AND id = ?")
                .bind(1, HashDigest(password, ctx.settings().kdfIterations))
                .bind(2, company)
                .bind(3, staffId)
                .run();
    }
    // Only a new record or a changed login marks the company changed; editing the name, contacts,
    // memo or password alone does not.
    if (!existing || existing->login != newLogin)
        MarkCompanyChanged(db, company, ctx.now());
    transaction.commit();
    // For example, a record created with ID 42 answers Marker::Success, then 42, then
    // Marker::LineEnd.
    return HttpReply::Framed(Marker::Success + QString::number(staffId) + Marker::LineEnd);
}

HttpReply StaffDelPage(PageContext& ctx)
{
    Db& db = ctx.db();
    const int company = ctx.companyId();
    // Opened before the ID is checked, so the record found active is still active when it is
    // deactivated.
    Transaction transaction(db);
    const auto id = ActiveStaffField(ctx, QStringLiteral("ID"));
    if (const HttpReply* refusal = std::get_if<HttpReply>(&id))
        return *refusal;
    const qint64 staffId = std::get<qint64>(id);
    // The caller is an administrator: refusing oneself keeps the last one.
    if (staffId == ctx.staff().id)
        return HttpReply::Error(QStringLiteral("不能删除自己！"));

    // The row stays, so the tasks that name the ID keep their history; the login is free
    // again because only active logins are unique.
    db.prepare("UPDATE staff SET active = 0, is_admin = 0 WHERE company_id = ? AND id = ?")
        .bind(1, company)
        .bind(2, staffId)
        .run();
    // Memberships are removed, and one statement removes view rights this member holds together
    // with rights others hold over this member; its ?2 is bound once and used twice.
    db.prepare("DELETE FROM membership WHERE company_id = ? AND staff_id = ?").bind(1, company).bind(2, staffId).run();
    db.prepare("DELETE FROM view_right WHERE company_id = ?1 AND (holder_id = ?2 OR owner_id = ?2)")
        .bind(1, company)
        .bind(2, staffId)
        .run();
    // Runs after the deactivation above, so locks held by this member now count as dead and go
    // with the expired ones.
    TaskStore(db, company).dropDeadLocks(ctx.now());
    DropFromOrder(db, company, OrderHalf::Staff, staffId);
    MarkCompanyChanged(db, company, ctx.now());
    transaction.commit();
    return HttpReply::Ok();
}

// Only the caller's own password changes here: SID must equal the caller's ID, and the old
// password OPSD is proved before anything is written.
HttpReply PsdModiPage(PageContext& ctx)
{
    const auto subject = NumberField(ctx, QStringLiteral("SID"));
    if (const HttpReply* refusal = std::get_if<HttpReply>(&subject))
        return *refusal;
    // Administrators set other people's passwords through the staff record.
    if (std::get<qint32>(subject) != ctx.staff().id)
        return HttpReply::Error(QStringLiteral("只能修改自己的密码"));
    const auto digest = DigestField(ctx, QStringLiteral("NPSD"));
    if (const HttpReply* refusal = std::get_if<HttpReply>(&digest))
        return *refusal;
    if (!ctx.provesPassword(ctx.staff(), ctx.fields().value(QStringLiteral("OPSD"))))
        return ctx.refusal(WrongOldPassword);
    Db& db = ctx.db();
    Transaction transaction(db);
    // With active = 1 in the condition, the update changes nothing for a record that is no longer
    // active.
    db.prepare("UPDATE staff SET pw_hash = ? WHERE company_id = ? AND id = ? AND active = 1")
        .bind(1, HashDigest(std::get<QString>(digest), ctx.settings().kdfIterations))
        .bind(2, ctx.companyId())
        .bind(3, ctx.staff().id)
        .run();
    transaction.commit();
    return HttpReply::Ok();
}

// Needs NName, NPSD or both; with neither, NName is named as the bad parameter.
HttpReply CusModiPage(PageContext& ctx)
{
    const bool renames = ctx.fields().contains(QStringLiteral("NName"));
    const bool changesPassword = ctx.fields().contains(QStringLiteral("NPSD"));
    if (!renames && !changesPassword)
        return HttpReply::Error(Message::BadParameter(QStringLiteral("NName")));
    // When not renaming, the variant holds an empty string, so the refusal check below passes
    // through.
    const auto name = renames ? NameField(ctx, QStringLiteral("NName"), QStringLiteral("企业名称")) : QString();
    if (const HttpReply* refusal = std::get_if<HttpReply>(&name))
        return *refusal;
    const auto digest = changesPassword ? DigestField(ctx, QStringLiteral("NPSD")) : QString();
    if (const HttpReply* refusal = std::get_if<HttpReply>(&digest))
        return *refusal;
    const std::optional<CompanyRow> company = FindCompany(ctx.db(), ctx.companyId());
    if (!company)
        return HttpReply::Error(Message::NoSuchCompany);
    // The old company password is checked only when OPSD is sent; when it is sent, it must prove.
    if (ctx.fields().contains(QStringLiteral("OPSD"))
        && !ctx.provesCompanyPassword(*company, ctx.fields().value(QStringLiteral("OPSD"))))
        return ctx.refusal(WrongOldPassword);

    Db& db = ctx.db();
    Transaction transaction(db);
    if (renames)
        db.prepare("UPDATE company SET name = ? WHERE id = ?")
            .bind(1, std::get<QString>(name))
            .bind(2, company->id)
            .run();
    if (changesPassword)
        db.prepare("UPDATE company SET pw_hash = ? WHERE id = ?")
            .bind(1, HashDigest(std::get<QString>(digest), ctx.settings().kdfIterations))
            .bind(2, company->id)
            .run();
    // Always marked changed, whether the name, the password or both were changed.
    MarkCompanyChanged(db, company->id, ctx.now());
    transaction.commit();
    return HttpReply::Ok();
}

HttpReply ProviderStaffModiPage(PageContext& ctx)
{
    // The login names are those of the active staff, so there is nothing to store: the
    // list is only checked.
    const QString key = QStringLiteral("Users");
    const std::optional<QString> list = ctx.text(key);
    if (!list)
        return HttpReply::Error(Message::BadParameter(key));
    const QStringList logins = list->split(u';', Qt::SkipEmptyParts);
    if (logins.size() > MaxLoginListEntries)
        return HttpReply::Error(Message::TooLong(key));
    // A single entry that CheckLogin flags after WireSafe refuses the whole list, as does a list
    // longer than MaxLoginListEntries.
    for (const QString& login : logins) {
        if (CheckLogin(WireSafe(login)))
            return HttpReply::Error(Message::BadParameter(key));
    }
    return HttpReply::Ok();
}
