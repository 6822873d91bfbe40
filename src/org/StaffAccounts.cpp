/*
 * Edits, saves and deletes staff accounts while keeping two stores in step: the provider's list of
 * login names and the company's own server. StaffRecordEditor holds the six box texts, the staff
 * ID and the login as it was loaded; OpenStaffRecord fills them from StaffDown.php, and editBox
 * keeps an MD5 digest of any typed password. SaveStaffRecord validates, changes the provider's
 * list through a LoginListChange only for a new account or a changed login, then posts the record
 * to the company server. DeleteStaff takes the login off the list, then deletes the record. When a
 * later step fails, the LoginListChange is reverted, and after success the organisation is
 * downloaded again.
 */
#include "org/StaffAccounts.h"

#include "app/CompanyRecord.h"
#include "app/LoginParameters.h"
#include "app/ServerAddress.h"
#include "app/SignIn.h"
#include "base/Progress.h"
#include "base/Prompter.h"
#include "base/Session.h"
#include "net/Requests.h"
#include "net/ServerPages.h"
#include "org/AdminReply.h"
#include "org/Organisation.h"
#include "wire/Encoding.h"
#include "wire/Framing.h"
#include "wire/Md5.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// StaffDown.php: at least eight fields; the record's fields by position.
constexpr qsizetype StaffReplyFields = 8;
// Positions 3, 5 and 7 are never read. With exactly the minimum eight fields, MemoField (8) lies
// past the end and QStringList::value gives an empty memo.
enum StaffField { IdField = 0, NameField = 1, LoginField = 2, MobileField = 4, EmailField = 6, MemoField = 8 };

QString Enclosed(const QString& names)
{
    // Enclosing makes contains() match whole names only: in ";ann;bob;" the test for ";ann;"
    // succeeds, while "jo" never matches inside "joann".
    return u';' + names + u';';
}

// The provider's list of the company's login names, and the company record carrying it,
// changed in step; put back as they were when a later step of the same change fails, so
// that the provider never lists a login the company's server does not have, or misses one.
class LoginListChange {
public:
    // Holds the session by reference, so the change must not outlive it; each instance is used for
    // one save or delete.
    explicit LoginListChange(Session& session) : session_(session) {}

    // The company record as its server keeps it, for the positions the client only carries.
    void setStoredRecord(const CompanyRecord& record) { record_ = record; }

    // names: the new list, each name enclosed in ";". Returns the error text.
    QString apply(const QString& names)
    {
        // The list is saved before sending, so revert() can resend it. In SaveStaffRecord this is
        // the list just refreshed from the stored record.
        before_ = session_.company.LoginNames;
        QString error = sendToProvider(names);
        // applied_ is set as soon as the provider took the list, so a failure in storing the
        // company record still makes revert() resend the old list.
        if (error.isEmpty()) {
            applied_ = true;
            error = storeCompanyRecord();
        }
        return error;
    }

    // After a later step failed: empty when the list is back as it was (or never changed),
    // else a note that says it is not.
    QString revert()
    {
        // If the provider never took the new list, there is nothing to undo, and the caller's
        // error gets no note.
        if (!applied_)
            return {};
        const QString names = before_;
        QString error = sendToProvider(names);
        if (error.isEmpty())
            error = storeCompanyRecord();
        // The note is appended to the caller's error text, so the user sees both the failure and a
        // revert that also failed.
        return error.isEmpty() ? QString() : u"\n控制服务器用户列表未能恢复原状："_s + error;
    }

private:
    QString sendToProvider(const QString& names)
    {
        QString list = names;
        // Outer ";" are stripped for the wire. For example, ";ann;bob;" is sent as "ann;bob" and
        // stored back locally as ";ann;bob;".
        while (list.startsWith(u';'))
            list.remove(0, 1);
        while (list.endsWith(u';'))
            list.chop(1);
        const AdminReply reply = AdminPost(session_, ProviderPageURL(session_, u"StaffModi.php"_s),
                                           u"Users="_s + EncodeQueryText(list));
        if (!reply.ok())
            return u"控制服务器用户列表修改失败:"_s + reply.error;
        // The session's list changes only after the provider accepted it.
        session_.company.LoginNames = Enclosed(list);
        return {};
    }

    QString storeCompanyRecord()
    {
        // Unless setStoredRecord was called, record_ is default-built. Its info is always replaced
        // by the session's company, which carries the list just sent.
        CompanyRecord record = record_;
        record.info = session_.company;
        return UploadCompanyRecord(session_, record);
    }

    Session& session_;
    QString before_;
    CompanyRecord record_;
    bool applied_ = false;
};

bool AllDigits(const QString& text)
{
    // An empty text counts as not all digits, and only ASCII 0-9 are counted.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

}  // namespace

// Rules are checked in order and the first one broken wins. isSpace also catches tabs and other
// Unicode spaces, not just the ASCII space.
QString ValidateStaffField(const QString& text, bool digitsCheck)
{
    if (text.isEmpty())
        return u"内容不能为空！"_s;
    if (std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); }))
        return u"内容含有空格！"_s;
    if (text.contains(u'&'))
        return u"内容含有‘&’！"_s;
    if (text.contains(u'\''))
        return u"内容含有单引号！"_s;
    if (digitsCheck && AllDigits(text.trimmed()))
        return u"用户姓名和用户名不能全为数字！"_s;
    return {};
}

StaffRecordEditor::StaffRecordEditor(Session& session) : session_(session) {}

QString StaffRecordEditor::boxLabel(int box)
{
    static const std::array<QString, BoxCount> labels = {u"姓名："_s, u"用户名："_s, u"密码："_s,
                                                          u"EMail"_s,  u"手机："_s,   u"备注："_s};
    // at() throws for a box outside 0..5.
    return labels.at(box);
}

QString StaffRecordEditor::wireKey(int box)
{
    static const std::array<QString, BoxCount> keys = {u"Name"_s,  u"LName"_s,  u"SPSD"_s,
                                                        u"Email"_s, u"Mobile"_s, u"Memo"_s};
    return keys.at(box);
}

void StaffRecordEditor::clear()
{
    staffId_ = 0;
    loadedLogin_.clear();
    // Clearing the digest means an untouched password box later sends an empty SPSD.
    text_.fill(QString());
    digest_.clear();
}

void StaffRecordEditor::editBox(int box, const QString& text)
{
    // Setting the same text again, for example a widget echoing the placeholder back, leaves the
    // digest as it was.
    if (text_.at(box) == text)
        return;
    text_.at(box) = text;
    if (box == PasswordBox)
        digest_ = MD5Hex(text);
}

void StaffRecordEditor::newRecord()
{
    clear();
}

bool StaffRecordEditor::OpenStaffRecord(int staffId)
{
    clear();
    session_.progress.ShowProgress(u"正在打开用户信息..."_s, 0);
    QString payload;
    int timeout = 0;
    const QString error =
        WebGetText(session_, CompanyPageURL(session_, u"StaffDown.php"_s) + u"&ID="_s + QString::number(staffId),
                   payload, Marker::End, timeout);
    session_.progress.CloseProgress();
    if (!error.isEmpty()) {
        // A cancelled request closes silently, without a message.
        if (error != RequestError::Cancelled)
            session_.prompter.message(error);
        return false;
    }
    const QStringList fields = payload.split(Marker::LineEnd);
    bool numbered = false;
    // The ID must parse and be at least 1. Otherwise the reply's first line is taken as the
    // server's own message and shown.
    const int id = fields.value(IdField).trimmed().toInt(&numbered);
    if (fields.size() < StaffReplyFields || !numbered || id < 1) {
        session_.prompter.message(payload.left(payload.indexOf(Marker::LineEnd)));
        return false;
    }
    staffId_ = id;
    text_[NameBox] = fields.value(NameField);
    text_[LoginBox] = fields.value(LoginField);
    // The placeholder is shown while digest_ stays empty, so saving without typing a password
    // sends no new password.
    text_[PasswordBox] = PasswordPlaceholder;
    text_[EmailBox] = fields.value(EmailField);
    text_[MobileBox] = fields.value(MobileField);
    text_[MemoBox] = fields.value(MemoField);
    // This login is compared in SaveStaffRecord to detect a rename.
    loadedLogin_ = text_[LoginBox];
    return true;
}

QString StaffRecordEditor::SaveStaffRecord()
{
    session_.progress.ShowProgress(u"正在修改用户信息..."_s, 0);
    // Every early return goes through fail, so the progress display is always closed before the
    // error is returned.
    const auto fail = [this](const QString& error) {
        session_.progress.CloseProgress();
        return error;
    };
    if (!IsReachable(session_.providerSite))
        return fail(u"连接控制服务器失败！"_s);
    if (!IsReachable(session_.company.ServerAddress))
        return fail(u"连接数据服务器失败！"_s);
    if (const QString e = ValidateStaffField(text_[NameBox], true); !e.isEmpty())
        return fail(u"员工姓名错误："_s + e);
    if (const QString e = ValidateStaffField(text_[LoginBox], true); !e.isEmpty())
        return fail(u"用户名错误："_s + e);
    // The password is validated even when untouched. The placeholder passes because digitsCheck is
    // false here.
    if (const QString e = ValidateStaffField(text_[PasswordBox], false); !e.isEmpty())
        return fail(u"用户密码错误："_s + e);

    const QString login = text_[LoginBox];
    LoginListChange names(session_);
    // The login list is touched only for a new account (ID 0) or a changed login. Otherwise the
    // save goes straight to the record post.
    if (staffId_ == 0 || login != loadedLogin_) {
        CompanyRecord current;
        current.info = session_.company;
        // The stored record is fetched to get the freshest list, and the progress display is shown
        // again after the download.
        const CompanyRecord stored = DownloadCompanyRecord(session_, current);
        session_.progress.ShowProgress(u"正在修改用户信息..."_s, 0);
        // The downloaded list and record are used only when they belong to this company. Otherwise
        // the session's list and a default record stay.
        if (stored.info.CompanyID == session_.company.CompanyID) {
            session_.company.LoginNames = stored.info.LoginNames;
            names.setStoredRecord(stored);
        }
        const QString& known = session_.company.LoginNames;
        if (known.contains(Enclosed(login)))
            return fail(u"用户登录名称已经存在，不能重复！"_s);
        // For example, with the known list ";ann;bob;", renaming bob to carl gives ";ann;carl;".
        // Adding dan gives ";ann;bob;dan;". An empty list gives ";dan;".
        QString list = known;
        if (staffId_ != 0 && list.contains(Enclosed(loadedLogin_)))
            list.replace(Enclosed(loadedLogin_), Enclosed(login));
        else
            list = (list.endsWith(u';') ? list : list + u';') + login + u';';
        if (const QString error = names.apply(list); !error.isEmpty())
            return fail(error + names.revert());
    }

    // The form starts with ID=0 for a new account. The password box sends the hex digest
    // unencoded, possibly empty, and every other box is form-encoded.
    QString form = u"ID="_s + QString::number(staffId_);
    for (int box = 0; box < BoxCount; ++box)
        form += u'&' + wireKey(box) + u'=' + (box == PasswordBox ? digest_ : EncodeFormText(text_.at(box)));
    const AdminReply reply = AdminPost(session_, CompanyPageURL(session_, u"StaffModi.php"_s), form);
    if (!reply.ok())
        return fail(u"企业数据库添加/修改员工信息失败:"_s + reply.error + names.revert());

    StaffInfo& me = session_.staff;
    // Editing one's own account updates the session's copy. The plain password is kept only when
    // one was typed and it differs.
    if (staffId_ == me.StaffID) {
        me.StaffName = text_[NameBox];
        me.LoginName = login;
        if (!digest_.isEmpty() && text_[PasswordBox] != me.StaffPassword)
            me.StaffPassword = text_[PasswordBox];
        RememberChangedLogin(session_);
    }
    if (staffId_ == 0)
        staffId_ = reply.payload.mid(reply.payload.indexOf(Marker::Success) + Marker::Success.size()).toInt();
    // With the new login remembered, saving again without a rename leaves the provider's list
    // alone.
    loadedLogin_ = login;
    DownloadOrganisation(session_);
    session_.progress.CloseProgress();
    return {};
}

bool DeleteStaff(Session& session, int staffId)
{
    // Both refusals happen before the user is asked anything.
    if (staffId == 0) {
        session.prompter.message(u"请先选择要删除的用户！"_s);
        return false;
    }
    if (staffId == session.staff.StaffID) {
        session.prompter.message(u"不能删除自己！"_s);
        return false;
    }
    const Organisation& org = session.organisation;
    const qsizetype entry = FindStaffIndex(org, staffId);
    // The name and login are looked up in the company list, Departments[0]. An unknown ID gives an
    // empty member, so the list is left untouched.
    const MemberRec member = entry >= 0 ? org.Departments[0].Members[entry] : MemberRec{};
    if (!session.prompter.askYesNo(u"您确定要删除用户：("_s + member.MemberName + u")?"_s))
        return false;

    session.progress.ShowProgress(u"正在删除用户..."_s, 0);
    LoginListChange names(session);
    QString error;
    const QString login = Enclosed(member.StaffTag);
    if (!member.StaffTag.isEmpty() && session.company.LoginNames.contains(login))
        error = names.apply(QString(session.company.LoginNames).replace(login, u";"_s));
    if (error.isEmpty()) {
        const AdminReply reply =
            AdminPost(session, CompanyPageURL(session, u"StaffDel.php"_s), u"ID="_s + QString::number(staffId));
        if (!reply.ok())
            error = u"企业数据库添加/修改员工信息失败:"_s + reply.error;
    }
    if (!error.isEmpty()) {
        // revert() resends the old list only if apply() had succeeded, so a failed delete on the
        // company server leaves the login listed again.
        error += names.revert();
        session.progress.CloseProgress();
        session.prompter.message(error);
        return false;
    }
    DownloadOrganisation(session);
    session.progress.CloseProgress();
    return true;
}
