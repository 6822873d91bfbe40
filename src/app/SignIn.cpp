#include "app/SignIn.h"

#include "app/CompanyRecord.h"
#include "app/RememberCompany.h"
#include "app/ServerAddress.h"
#include "base/Progress.h"
#include "base/Prompter.h"
#include "base/Session.h"
#include "net/Requests.h"
#include "net/ServerPages.h"
#include "store/Database.h"
#include "store/Params.h"
#include "wire/CompanyRecord.h"
#include "wire/Encoding.h"
#include "wire/Framing.h"
#include "wire/Md5.h"

namespace {

constexpr qsizetype StaffReplyFields = 11;

// "True"/"False", or a number where anything but 0 is true.
bool AdminFlag(const QString& text)
{
    if (text.compare(u"True", Qt::CaseInsensitive) == 0)
        return true;
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && value != 0;
}

// Fills staff from a StaffVal.php payload ("SUCCESS:<BR>" + eleven "|+|" fields + "<BR>");
// returns the refusal's text instead when the payload holds no staff record.
QString ReadStaffReply(const QString& reply, StaffInfo& staff)
{
    QString text = reply;
    text.replace(Separator::Ampersand, QStringLiteral("&"));
    const QString success = QStringLiteral("SUCCESS");
    const qsizetype at = text.indexOf(success);
    if (at >= 0) {
        text.remove(0, at + success.size());
        const qsizetype lineEnd = text.indexOf(Marker::LineEnd);
        if (lineEnd >= 0)
            text.remove(0, lineEnd + Marker::LineEnd.size());
    }
    text.remove(Marker::LineEnd);
    const QStringList fields = text.split(Separator::StaffField);
    bool ok = false;
    const int staffId = fields[0].toInt(&ok);
    // A reply without a staff number is never a sign-in, whatever else it holds.
    if (fields.size() < StaffReplyFields || !ok || staffId < 1)
        return fields[0].isEmpty() ? RequestError::Network : fields[0];

    staff.StaffID = staffId;
    staff.StaffName = fields[1];
    staff.LoginName = fields[2];
    staff.IsAdmin = AdminFlag(fields[7]);
    return {};
}

}  // namespace

CompanyRecord DownloadCompanyRecord(Session& session, const CompanyRecord& record)
{
    if (record.info.ServerAddress.isEmpty())
        return {};
    const QString address =
        NormaliseServerAddress(record.info.ServerAddress, record.info.CompanyID, session.providerAddress);
    // The server answers only a token signed with its own company: the typed one, not the
    // one remembered from the last sign-in (none at a first sign-in on this computer).
    session.company.CompanyID = record.info.CompanyID;
    session.company.CompanyPassword = record.info.CompanyPassword;
    session.progress.ShowProgress(QStringLiteral("企业信息下载：正从内网(专用)服务器下载企业信息...."), 0);
    QString reply;
    int timeout = 0;
    if (!WebGetText(session, address + QStringLiteral("Users.php"), reply, Marker::End, timeout).isEmpty())
        return {};
    session.progress.ShowProgress(QStringLiteral("企业信息下载：正在解析企业信息...."), 0);
    const QString text = EnclosedValue(reply);
    session.progress.ShowProgress(QStringLiteral("企业信息下载：正在提取企业信息...."), 0);
    std::optional<CompanyRecord> stored = DecodeCompanyRecord(text);
    if (!stored)
        return {};
    stored->info.CompanyPassword =
        UnprotectPasswordField(stored->info.CompanyPassword, record.info.CompanyPassword);
    stored->info.ServerAddress =
        NormaliseServerAddress(stored->info.ServerAddress, stored->info.CompanyID, session.providerAddress);
    return *stored;
}

CompanyRecord FetchProviderRecord(Session& session, int companyId, const QString& companyPassword)
{
    session.company.CompanyID = companyId;
    session.company.CompanyPassword = companyPassword;
    QString reply;
    int timeout = 0;
    if (!WebGetText(session, ProviderPageURL(session, QStringLiteral("CusVal.php")), reply, Marker::End, timeout)
             .isEmpty())
        return {};
    std::optional<CompanyRecord> known = DecodeCompanyRecord(reply);
    if (!known)
        return {};
    known->info.ServerAddress =
        NormaliseServerAddress(known->info.ServerAddress, known->info.CompanyID, session.providerAddress);
    return *known;
}

CompanyVerification VerifyCompany(Session& session, CompanyRecord& record, bool providerOnly)
{
    const int companyId = record.info.CompanyID;
    const QString password = record.info.CompanyPassword;
    QString error = QStringLiteral("企业ID或密码缺失！");
    if (!password.isEmpty() && companyId >= 1) {
        session.progress.ShowProgress(QStringLiteral("企业信息验证..."), 0);
        if (!providerOnly) {
            CompanyRecord stored = DownloadCompanyRecord(session, record);
            if (stored.info.CompanyID == companyId && stored.info.CompanyPassword == password) {
                // The address the user reached the server by, which may differ from the one
                // it names itself by (intranet and public names); normalised, because every
                // page address is built on it.
                stored.info.ServerAddress =
                    NormaliseServerAddress(record.info.ServerAddress, companyId, session.providerAddress);
                record = stored;
                session.progress.CloseProgress();
                return VerifiedByCompanyServer;
            }
        }
        session.progress.ShowProgress(QStringLiteral("服务商网站验证企业信息..."), 0);
        CompanyRecord known = FetchProviderRecord(session, companyId, password);
        if (known.info.CompanyID == companyId) {
            known.info.CompanyPassword = password;
            record = known;
            SetLoginParaField(session.db, 0, record.info.ServerAddress);
            session.progress.CloseProgress();
            return VerifiedByProvider;
        }
        error = QStringLiteral("企业ID/密码错误或服务器不畅通！");
    }
    session.progress.CloseProgress();
    session.prompter.message(QStringLiteral("企业验证错误：") + error);
    return CompanyNotVerified;
}

QString UploadCompanyRecord(Session& session, const CompanyRecord& record)
{
    if (session.company.CompanyID == 0)
        return RequestError::Network;
    const QString text = Marker::ValueOpen
                         + EncodeCompanyRecord(record, ProtectedPasswordField(MD5Hex(record.info.CompanyPassword)))
                         + Marker::ValueClose;
    QString reply;
    int timeout = 0;
    QString error = WebPostForm(session, CompanyPageURL(session, QStringLiteral("UserModi.php")),
                                QStringLiteral("UL=") + EncodeFormText(text), reply, Marker::End, timeout);
    if (error.isEmpty() && !reply.contains(Marker::Success))
        error = RequestError::Network;
    return error;
}

QString VerifyStaff(Session& session, StaffInfo& staff)
{
    const QString& loginNames = session.company.LoginNames;
    if (!loginNames.contains(u';' + staff.LoginName + u';')) {
        session.prompter.message(QStringLiteral("错误信息：") + loginNames + u'|' + staff.LoginName);
        session.progress.CloseProgress();
        return QStringLiteral("您的员工登录名不存在！");
    }
    session.progress.ShowProgress(QStringLiteral("员工验证：正在验证用户信息..."), 0);
    // Encoded, unlike the name's other uses: sent as typed, a "&" would end the value
    // early and the server could never find the name.
    const QString address = CompanyPageURL(session, QStringLiteral("StaffVal.php"), false)
                            + QStringLiteral("?LName=") + EncodeQueryText(staff.LoginName)
                            + QStringLiteral("&PSD=") + MD5Hex(staff.StaffPassword);
    QString reply;
    int timeout = 0;
    QString error = WebGetText(session, address, reply, Marker::End, timeout);
    if (error.isEmpty()) {
        error = ReadStaffReply(reply, staff);
        if (error.isEmpty())
            session.progress.ShowProgress(QStringLiteral("员工验证：用户信息验证成功..."), 0);
    }
    session.progress.CloseProgress();
    if (!error.isEmpty()
        && session.prompter.askYesNo(QStringLiteral("员工验证错误：") + error + QStringLiteral("\n需要打开测试页？")))
        // The server's test page: an address handed to the desktop ends up in a browser's
        // history, so it never carries the login, the password digests or the token.
        session.prompter.openWithDesktop(CompanyPageURL(session, QStringLiteral("Test.php"), false));
    return error;
}

bool SignIn(Session& session, CompanyInfo& company, StaffInfo& staff)
{
    if (company.CompanyPassword.isEmpty() || staff.LoginName.isEmpty() || staff.StaffPassword.isEmpty()
        || company.CompanyID < 1)
        return false;
    // A new sign-in: the refusal of the last one's password (SignInWatch) no longer holds.
    session.signInWatch = {};

    CompanyRecord record;
    record.info = company;
    const CompanyVerification verification = VerifyCompany(session, record, false);
    if (verification == CompanyNotVerified)
        return false;
    session.company = record.info;

    StaffInfo verified = staff;
    if (!VerifyStaff(session, verified).isEmpty())
        return false;
    // Before the upload, which authenticates as this staff member.
    session.staff = verified;
    company = session.company;
    staff = verified;

    // Tasks of another company must never show under this one.
    if (!RememberCompany(session)) {
        session.prompter.message(QStringLiteral("本机数据更新失败（") + session.db.lastError() + QStringLiteral("）！"));
        return false;
    }
    if (verification == VerifiedByProvider)
        UploadCompanyRecord(session, record);
    return true;
}

void UpdateCompany(Session& session)
{
    CompanyRecord record;
    record.info = session.company;
    if (VerifyCompany(session, record, true) != VerifiedByProvider)
        return;
    session.company = record.info;
    QString reply;
    int timeout = 0;
    WebGetText(session, CompanyPageURL(session, QStringLiteral("InitDB.php")), reply, Marker::End, timeout);
    session.prompter.message(UploadCompanyRecord(session, record).isEmpty() ? QStringLiteral("更新成功！")
                                                                              : QStringLiteral("更新失败！"));
}
