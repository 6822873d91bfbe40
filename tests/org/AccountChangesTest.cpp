/*
 * Checks password changes and company renaming against a scripted company server and provider
 * endpoint. Each test builds a fresh `Client` that starts with staff password pw, company password
 * cpw and a remembered LoginPara. Each test then checks three things: what went over the wire,
 * what changed in the session, and what was written back to LoginPara.
 */
#include "AdminFixture.h"

#include "net/Requests.h"
#include "org/AccountChanges.h"
#include "store/Params.h"
#include "wire/Md5.h"

#include <QTest>

using namespace AdminFixture;

// Registering `PasswordKind` as a metatype is what lets it be a `QTest` data column and be read
// with `QFETCH`.
Q_DECLARE_METATYPE(PasswordKind)

namespace {

// The provider endpoint is matched by its full path, which only lines up because `providerAddress`
// points at the server's /task/ folder.
const QByteArray ProviderCusModi = "/task/taskserver/CusModi.php";
const HttpFixture::Reply Ok = Framed(u"SUCCESS:<BR>"_s);

// The constructor gives every company-side page and the provider endpoint a success reply, so a
// test only overrides the page it wants to fail.
struct Client : Admin {
    Client()
    {
        session.providerAddress = server.url(u"/task/"_s);
        server.on(Page("PSDModi.php"), Ok);
        server.on(Page("UserModi.php"), Framed(u"SUCCESS:企业信息已同步<BR>"_s));
        server.on(ProviderCusModi, Ok);
        // In the LoginPara value, the second field holds the staff password and the third holds
        // the company password; later checks expect exactly those two to change.
        SetParam(t.db, ParamName::LoginPara, u"addr;pw;cpw;3;zhang;1;0"_s);
    }
    // Reads the stored LoginPara back so tests can check what a change persisted.
    QString loginPara() { return GetParam(t.db, ParamName::LoginPara); }
};

}  // namespace

class AccountChangesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void refusedWithoutARequest_data();
    void refusedWithoutARequest();
    void ownPassword();
    void refusedPasswordStays();
    void companyPassword();
    void renameCompany();
};

void AccountChangesTest::refusedWithoutARequest_data()
{
    // Each row supplies the old, new and confirmation entries, in that order.
    QTest::addColumn<PasswordKind>("kind");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("error");

    QTest::newRow("no old password") << PasswordKind::Staff << QStringList{QString(), u"a"_s, u"a"_s}
                                     << u"没有输入原密码！"_s;
    QTest::newRow("no new password") << PasswordKind::Staff << QStringList{u"pw"_s, QString(), QString()}
                                     << u"没有输入新密码！"_s;
    QTest::newRow("the two differ") << PasswordKind::Company << QStringList{u"cpw"_s, u"a"_s, u"b"_s}
                                    << u"两次新密码输入不相符！"_s;
    // The wrong-old rows swap the two stored passwords, so each kind must be checked against its
    // own password and not either one.
    QTest::newRow("wrong old staff password") << PasswordKind::Staff << QStringList{u"cpw"_s, u"a"_s, u"a"_s}
                                              << u"原密码错误！"_s;
    QTest::newRow("wrong old company password") << PasswordKind::Company << QStringList{u"pw"_s, u"a"_s, u"a"_s}
                                                << u"原密码错误！"_s;
}

void AccountChangesTest::refusedWithoutARequest()
{
    QFETCH(PasswordKind, kind);
    QFETCH(QStringList, entries);
    QFETCH(QString, error);
    Client c;
    QCOMPARE(ChangePassword(c.session, kind, entries[0], entries[1], entries[2]), error);
    // A refusal must come from local checks alone: neither the company page nor the provider
    // endpoint may have been hit.
    QCOMPARE(c.count("PSDModi.php") + c.server.count(ProviderCusModi), 0);
    QCOMPARE(c.session.staff.StaffPassword, u"pw"_s);
    QCOMPARE(c.session.company.CompanyPassword, u"cpw"_s);
}

// The client's own watch takes a refused password for a sign-in revoked elsewhere: the
// request after a change must already sign with the new one.
void AccountChangesTest::ownPassword()
{
    Client c;
    ArmSignInWatch(c.session, this, [](const QString&) {});
    // An empty string is the success result; any other text is the message to show.
    QCOMPARE(ChangePassword(c.session, PasswordKind::Staff, u"pw"_s, u"新的"_s, u"新的"_s), QString());
    const WireFields keys = c.keys("PSDModi.php");
    QCOMPARE(keys.value(u"SID"_s), u"5"_s);
    QCOMPARE(keys.value(u"OPSD"_s), MD5Hex(u"pw"_s));
    QCOMPARE(keys.value(u"NPSD"_s), MD5Hex(u"新的"_s));
    // PSD signs the request with the password in force before the change, while NPSD carries the
    // new one.
    QCOMPARE(keys.value(u"PSD"_s), MD5Hex(u"pw"_s));
    QCOMPARE(c.session.staff.StaffPassword, u"新的"_s);
    QCOMPARE(c.loginPara(), u"addr;新的;cpw;3;zhang;1;0"_s);

    // This reload is the request after the change, so its PSD must already be the MD5 of the new
    // password. The watch's refusal must also stay empty.
    QVERIFY(DownloadOrganisation(c.session));
    QCOMPARE(c.keys("DepAllDown.php").value(u"PSD"_s), MD5Hex(u"新的"_s));
    QVERIFY(c.session.signInWatch.refusal.isEmpty());
    DisarmSignInWatch(c.session, this);
}

void AccountChangesTest::refusedPasswordStays()
{
    Client c;
    // Not remembered: the new password must not be written down either.
    SetParam(c.t.db, ParamName::LoginPara, u"addr;;cpw;3;zhang;0;0"_s);
    // The two replies are used in order: the first call gets the error, the second gets success.
    c.server.on(Page("PSDModi.php"), QList<HttpFixture::Reply>{Framed(u"ERROR:原密码错误！<BR>"_s), Ok});
    // The text after "ERROR:" is returned with the trailing <BR> stripped.
    QCOMPARE(ChangePassword(c.session, PasswordKind::Staff, u"pw"_s, u"x1"_s, u"x1"_s), u"原密码错误！"_s);
    QCOMPARE(c.session.staff.StaffPassword, u"pw"_s);
    QCOMPARE(ChangePassword(c.session, PasswordKind::Staff, u"pw"_s, u"x1"_s, u"x1"_s), QString());
    // Even after a successful change, the empty password field and cleared flag mean LoginPara is
    // left exactly as it was.
    QCOMPARE(c.loginPara(), u"addr;;cpw;3;zhang;0;0"_s);
}

void AccountChangesTest::companyPassword()
{
    Client c;
    QCOMPARE(ChangePassword(c.session, PasswordKind::Company, u"cpw"_s, u"新企业密码"_s, u"新企业密码"_s), QString());
    // The provider endpoint is read from the GET query; `keys()` only covers company pages.
    const WireFields keys = DecodeQuery(c.server.last(ProviderCusModi).query);
    // An administrator's credentials; the token still carries the old password.
    QCOMPARE(keys.value(u"MyID"_s), u"5"_s);
    QCOMPARE(keys.value(u"PSD"_s), MD5Hex(u"pw"_s));
    QCOMPARE(keys.value(u"NPSD"_s), MD5Hex(u"新企业密码"_s));
    QCOMPARE(keys.value(u"OPSD"_s), MD5Hex(u"cpw"_s));
    // OPSD and CPSD both carry the old company password, with NPSD the new one.
    QCOMPARE(keys.value(u"CPSD"_s), MD5Hex(u"cpw"_s));
    QCOMPARE(c.session.company.CompanyPassword, u"新企业密码"_s);
    // The record the company's server keeps, signed and protected with the new password.
    QCOMPARE(c.keys("UserModi.php").value(u"CPSD"_s), MD5Hex(u"新企业密码"_s));
    // Only the third field changes; the staff password stays pw.
    QCOMPARE(c.loginPara(), u"addr;pw;新企业密码;3;zhang;1;0"_s);
    QCOMPARE(PasswordDialogCaption(PasswordKind::Company), u"修改企业登录密码"_s);
    QCOMPARE(PasswordDialogCaption(PasswordKind::Staff), u"修改用户登陆密码"_s);
}

void AccountChangesTest::renameCompany()
{
    Client c;
    // Two inputs are queued: one for this rename and one used by the second call below.
    c.t.prompter.inputs << u" 新名称&有限公司 "_s << u"公司"_s;
    QVERIFY(RenameCompany(c.session));
    QCOMPARE(c.t.prompter.shown, QStringList{u"修改企业名称"_s});
    // The input is trimmed, and on the wire its "&" becomes the full-width "＆", while the session
    // keeps the plain "&".
    QCOMPARE(DecodeQuery(c.server.last(ProviderCusModi).query).value(u"NName"_s), u"新名称＆有限公司"_s);
    QCOMPARE(c.session.company.CompanyName, u"新名称&有限公司"_s);
    // The root of the organisation tree is renamed along with the session's company name.
    QCOMPARE(c.session.organisation.Tree.constFirst().text, u"新名称&有限公司"_s);

    c.session.company.CompanyName = u"公司"_s;
    // Entering the current name again returns false without a request, so the provider count stays
    // at 1.
    QVERIFY(!RenameCompany(c.session));
    QCOMPARE(c.server.count(ProviderCusModi), 1);

    c.server.on(ProviderCusModi, Framed(u"ERROR:名称过长<BR>"_s));
    c.t.prompter.inputs << u"另一个"_s;
    QVERIFY(!RenameCompany(c.session));
    // A refused rename shows the server's message through the prompter and leaves the name
    // unchanged.
    QCOMPARE(c.t.prompter.shown.constLast(), u"名称过长"_s);
    QCOMPARE(c.session.company.CompanyName, u"公司"_s);
}

// The guiless main suffices because these tests open no widgets.
QTEST_GUILESS_MAIN(AccountChangesTest)
#include "AccountChangesTest.moc"
