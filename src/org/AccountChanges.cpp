#include "org/AccountChanges.h"

#include "app/CompanyRecord.h"
#include "app/LoginParameters.h"
#include "app/SignIn.h"
#include "base/Prompter.h"
#include "base/Session.h"
#include "net/ServerPages.h"
#include "org/AdminReply.h"
#include "org/Organisation.h"
#include "wire/Encoding.h"
#include "wire/Md5.h"

using namespace Qt::StringLiterals;

namespace {

QString SendStaffPassword(Session& session, const QString& oldPassword, const QString& newPassword)
{
    const AdminReply reply =
        AdminGet(session, CompanyPageURL(session, u"PSDModi.php"_s) + u"&SID="_s
                              + QString::number(session.staff.StaffID) + u"&OPSD="_s + MD5Hex(oldPassword)
                              + u"&NPSD="_s + MD5Hex(newPassword));
    if (!reply.ok())
        return reply.error;
    session.staff.StaffPassword = newPassword;
    return {};
}

// The request still carries the old password's digest in its token, which is how the
// provider knows the company; the old password is sent too, so that it is checked again.
QString SendCompanyPassword(Session& session, const QString& oldPassword, const QString& newPassword)
{
    const AdminReply reply = AdminGet(session, ProviderAdminURL(session, u"CusModi.php"_s) + u"&NPSD="_s
                                                   + MD5Hex(newPassword) + u"&OPSD="_s + MD5Hex(oldPassword));
    if (!reply.ok())
        return reply.error;
    session.company.CompanyPassword = newPassword;
    CompanyRecord record;
    record.info = session.company;
    return UploadCompanyRecord(session, record);
}

}  // namespace

QString PasswordDialogCaption(PasswordKind kind)
{
    return kind == PasswordKind::Staff ? u"修改用户登陆密码"_s : u"修改企业登录密码"_s;
}

QString ChangePassword(Session& session, PasswordKind kind, const QString& oldPassword, const QString& newPassword,
                       const QString& newAgain)
{
    if (oldPassword.isEmpty())
        return u"没有输入原密码！"_s;
    if (newPassword.isEmpty())
        return u"没有输入新密码！"_s;
    if (newPassword != newAgain)
        return u"两次新密码输入不相符！"_s;
    const QString& current = kind == PasswordKind::Staff ? session.staff.StaffPassword : session.company.CompanyPassword;
    if (oldPassword != current)
        return u"原密码错误！"_s;
    const QString error = kind == PasswordKind::Staff ? SendStaffPassword(session, oldPassword, newPassword)
                                                      : SendCompanyPassword(session, oldPassword, newPassword);
    // The company's server may fail to take the record after the provider took the password:
    // the new password is the one that signs from now on, so it is remembered either way.
    if (current == newPassword)
        RememberChangedLogin(session);
    return error;
}

bool RenameCompany(Session& session)
{
    const QString currentName = session.company.CompanyName;
    const QString name = session.prompter.inputBox(u"修改企业名称"_s, currentName).value_or(QString()).trimmed();
    if (name.isEmpty() || name == currentName)
        return false;
    const AdminReply reply =
        AdminGet(session, ProviderAdminURL(session, u"CusModi.php"_s) + u"&NName="_s + EncodeQueryText(name));
    if (!reply.ok()) {
        if (!reply.cancelled())
            session.prompter.message(reply.error);
        return false;
    }
    session.company.CompanyName = name;
    DownloadOrganisation(session);
    return true;
}
