/*
 * Answers the provider and sign-in pages; each page reads the database, fields, token and clock
 * through its PageContext. CusValPage and UsersPage share one company record built by
 * RecordPositions in a fixed order, and differ only in the password position and the framing.
 * StaffValPage checks the token against this company and proves the password through the context.
 * It then stores the sign-in time in its own transaction and returns the staff fields. InitDbPage
 * rebuilds derived task rows and removes rows left by deactivated accounts in one transaction.
 */
#include "server/SignInPages.h"

#include "server/Directory.h"
#include "server/Messages.h"
#include "server/PageContext.h"
#include "server/Site.h"
#include "server/Sqlite.h"
#include "server/TaskStore.h"
#include "server/TextRules.h"
#include "wire/CompanyRecord.h"
#include "wire/Framing.h"
#include "wire/WireDate.h"

namespace {

const QString ProductTag = QStringLiteral("zentrel");

// CompanyRecordText's positions for a company hosted here.
QStringList RecordPositions(PageContext& ctx, const CompanyRow& company, const QString& passwordField)
{
    const QStringList logins = ActiveLogins(ctx.db(), company.id);
    // Eight positions; logins are wrapped in semicolons, so "a" and "b" give ";a;b;" and no logins
    // give ";;".
    return {QString::number(company.id),
            company.name,
            ctx.companyAddress(company.id),
            QString::number(logins.size()),
            u';' + logins.join(u';') + u';',
            company.changedAt,
            passwordField,
            ProductTag};
}

QString Yes(bool value)
{
    // Flags go out as the words True and False.
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

}  // namespace

HttpReply ProviderLookupPage(PageContext& ctx)
{
    // The provider's address inside the value markers, after the success marker.
    return HttpReply::Framed(Marker::Success + Marker::ValueOpen + ctx.providerAddress() + Marker::ValueClose
                             + Marker::LineEnd);
}

HttpReply UpdatePage(PageContext& ctx)
{
    // The client reads this page with its framed GET and "</title>" as the end marker, so
    // the start marker must come before the title; a comment hides it from browsers.
    return HttpReply::Html(QStringLiteral("<html><head><!--") + Marker::Start + QStringLiteral("--><title>")
                           + ctx.settings().clientVersion + u'(' + ProductTag
                           + QStringLiteral(")</title></head><body></body></html>"));
}

HttpReply TestPage(PageContext&)
{
    return HttpReply::Framed(Marker::Success + QStringLiteral("PHP服务器畅通") + Marker::LineEnd);
}

HttpReply SupportPage(PageContext&)
{
    // One page for every company hosted here, so it can only point to the administrator.
    return HttpReply::Html(
        QStringLiteral("<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"GBK\"><title>登录帮助</title></head>\n"
                       "<body>\n<h1>登录帮助</h1>\n"
                       "<p>忘记密码、帐号无法登录，或不知道企业ID、企业密码和服务器地址时，请联系本企业的系统管理员。</p>\n"
                       "<p>系统管理员可以为您重新设置密码、开通帐号，并告诉您登录所需的企业ID、企业密码和服务器地址。</p>\n"
                       "<p>服务器版本：zentrel-server ")
        + QStringLiteral(ZENTREL_VERSION).toHtmlEscaped() + QStringLiteral("</p>\n</body></html>\n"));
}

HttpReply CusValPage(PageContext& ctx)
{
    // The token is this page's whole authentication; position 6 stays empty because the
    // client puts the password it typed there.
    const std::optional<CompanyRow> company = ctx.tokenCompany();
    if (!company)
        return ctx.refusal(QStringLiteral("企业ID或密码错误"));
    QString payload;
    // Unlike UsersPage, each position goes out on its own line, escaped, with no success marker
    // and no value markers.
    for (const QString& position : RecordPositions(ctx, *company, QString()))
        payload += EscapeAmpersands(position) + Marker::LineEnd;
    return HttpReply::Framed(payload);
}

HttpReply UsersPage(PageContext& ctx)
{
    // Only the digest the caller has just proved knowledge of is repeated.
    const std::optional<CompanyRow> company = FindCompany(ctx.db(), ctx.companyId());
    if (!company)
        return HttpReply::Error(Message::NoSuchCompany);
    const QString field = ProtectedPasswordField(ctx.fields().value(QStringLiteral("CPSD")));
    return HttpReply::Framed(Marker::Success + Marker::ValueOpen
                             + EscapeAmpersands(EncodeCompanyRecordText(RecordPositions(ctx, *company, field)))
                             + Marker::ValueClose + Marker::LineEnd);
}

HttpReply UserModiPage(PageContext& ctx)
{
    // Name, logins and password change only through their own pages, and the company server
    // shares its row with the provider, so a valid upload already matches what is stored.
    const QString key = QStringLiteral("UL");
    const std::optional<QString> upload = ctx.text(key);
    if (!upload)
        return HttpReply::Error(Message::BadParameter(key));
    QString inner = *upload;
    // The record may arrive bare or inside the value markers: without an open marker the whole
    // upload is decoded, and without a close marker everything after the open marker is.
    const qsizetype open = inner.indexOf(Marker::ValueOpen);
    if (open >= 0) {
        const qsizetype close = inner.indexOf(Marker::ValueClose, open);
        inner = inner.mid(open + Marker::ValueOpen.size(), close < 0 ? -1 : close - open - Marker::ValueOpen.size());
    }
    const std::optional<QStringList> record = DecodeCompanyRecordText(inner);
    const QString expectedField = ProtectedPasswordField(ctx.fields().value(QStringLiteral("CPSD")));
    // Only the company number and the password position are compared, the latter after
    // upper-casing the upload; nothing is written, so the reply only acknowledges.
    if (!record || (*record)[0] != QString::number(ctx.companyId())
        || (*record)[CompanyRecordPasswordPosition].toUpper() != expectedField)
        return HttpReply::Error(Message::BadParameter(key));
    return HttpReply::Framed(Marker::Success + QStringLiteral("企业信息已同步") + Marker::LineEnd);
}

HttpReply InitDbPage(PageContext& ctx)
{
    Db& db = ctx.db();
    const int company = ctx.companyId();
    TaskStore tasks(db, company);
    // The derived rows, the removals below and the lock clean-up commit together or not at all.
    Transaction transaction(db);
    tasks.rebuildAllDerivedRows();

    // What deleting an account removes must not outlive it.
    db.prepare("DELETE FROM membership WHERE company_id = ?1 AND staff_id IN "
               "(SELECT id FROM staff WHERE company_id = ?1 AND active = 0)")
        .bind(1, company)
        .run();
    db.prepare("DELETE FROM view_right WHERE company_id = ?1 AND (holder_id IN "
               "(SELECT id FROM staff WHERE company_id = ?1 AND active = 0) OR owner_id IN "
               "(SELECT id FROM staff WHERE company_id = ?1 AND active = 0))")
        .bind(1, company)
        .run();
    // Uses the request's time from the context, inside the same transaction.
    tasks.dropDeadLocks(ctx.now());
    transaction.commit();
    return HttpReply::Ok();
}

HttpReply StaffValPage(PageContext& ctx)
{
    // The token must be valid for this very company, not merely valid.
    if (!ctx.tokenValidFor(ctx.companyId()))
        return ctx.refusal(Message::TokenRefused);
    const QString loginKey = QStringLiteral("LName");
    const std::optional<QString> login = ctx.text(loginKey);
    if (!login)
        return HttpReply::Error(Message::BadParameter(loginKey));
    const std::optional<StaffRow> staff = FindActiveStaffByLogin(ctx.db(), ctx.companyId(), *login);
    // Guesses at one person count together, by login here and by number elsewhere.
    const QString account = CompanyFolderName(ctx.companyId()) + u'/'
                            + (staff ? QString::number(staff->id) : login->toLower().left(100));
    // An unknown login still goes through proves, with staff number 0 and no stored hash, rather
    // than being refused here.
    if (!ctx.proves(account, ctx.companyId(), staff ? staff->id : 0, ctx.fields().value(QStringLiteral("PSD")),
                    staff ? &staff->pwHash : nullptr))
        return ctx.refusal(QStringLiteral("用户名或密码错误"));

    Db& db = ctx.db();
    Transaction tx(db);
    // staff was read before this update, so the reply below reports the previous sign-in time.
    db.prepare("UPDATE staff SET last_signin_at = ? WHERE company_id = ? AND id = ?")
        .bind(1, FormatWireDateTime(ctx.now()))
        .bind(2, ctx.companyId())
        .bind(3, staff->id)
        .run();
    tx.commit();

    // Eleven positions; position 6 is always empty and the last is always "1".
    const QStringList fields{QString::number(staff->id),
                             staff->name,
                             staff->login,
                             staff->mobile,
                             staff->email,
                             DepartmentNamesOf(db, ctx.companyId(), staff->id).join(u'、'),
                             QString(),
                             Yes(staff->isAdmin),
                             staff->createdAt,
                             staff->lastSignInAt.isEmpty() ? UnsetWireDateTime : staff->lastSignInAt,
                             QStringLiteral("1")};
    QStringList escaped;
    for (const QString& field : fields)
        escaped << EscapeAmpersands(field);
    // The success marker stands on its own line, and the fields follow on one line joined by the
    // staff separator.
    return HttpReply::Framed(Marker::Success + Marker::LineEnd + escaped.join(Separator::StaffField) + Marker::LineEnd);
}
