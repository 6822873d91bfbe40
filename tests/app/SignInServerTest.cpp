// The client's sign-in against a running zentrel-server (--demo seed: company 1,
// password demo2024; admin/admin123, liming/123456, ...).

#include "DemoServer.h"
#include "HttpFixture.h"
#include "TestSession.h"

#include "app/CompanyRecord.h"
#include "app/forms/LoginWindow.h"
#include "app/LoginParameters.h"
#include "app/ServerAddress.h"
#include "app/SignIn.h"
#include "store/Params.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Company 1's password in the demo seed; Refused is the message expected whenever the company
// check fails.
const QString DemoPassword = u"demo2024"_s;
const QString Refused = u"企业验证错误：企业ID/密码错误或服务器不畅通！"_s;

// A fresh client whose provider is the server.
struct Client {
    TestSession t;
    Session& session = t.session;

    // Every client looks up its provider first, so providerAddress and the stored default point at
    // the running server.
    explicit Client(const DemoServer& server)
    {
        session.providerSite = server.site();
        LookupProvider(session);
    }

    // Builds fresh company and staff records and signs in with them; the staff cases show an empty
    // address is accepted.
    bool signIn(const QString& address, const QString& login, const QString& password,
                const QString& companyPassword = DemoPassword, int companyId = 1)
    {
        CompanyInfo company;
        company.CompanyID = companyId;
        company.CompanyPassword = companyPassword;
        company.ServerAddress = address;
        StaffInfo staff;
        staff.LoginName = login;
        staff.StaffPassword = password;
        return SignIn(session, company, staff);
    }
};

}  // namespace

class SignInServerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void lookupFindsTheProvider();
    void staffMembers_data();
    void staffMembers();
    void throughTheCompanysServer();
    void throughTheProviderThenStored();
    void companyRefused_data();
    void companyRefused();
    void unregisteredLoginNameIsNotAsked();
    void wrongStaffPassword();
    void companyChangeDiscardsLocalTables();
    void updateCompany();
    void loginWindowSignsIn();
    void deadOrWrongServers_data();
    void deadOrWrongServers();

private:
    // The single server started in initTestCase serves every case.
    DemoServer server_;
};

void SignInServerTest::initTestCase()
{
    // Every later case needs the server, and a failure in initTestCase stops the whole run.
    QVERIFY(server_.start());
}

void SignInServerTest::lookupFindsTheProvider()
{
    Client c(server_);
    // The provider's task folder is the server's site plus task/, and the lookup stores it as the
    // default provider.
    QCOMPARE(c.session.providerAddress, server_.site() + u"task/"_s);
    QCOMPARE(GetParam(c.t.db, ParamName::DefaultProvider), c.session.providerAddress);
}

void SignInServerTest::staffMembers_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("admin");
    QTest::newRow("administrator") << u"admin"_s << u"admin123"_s << u"张建国"_s << true;
    QTest::newRow("staff member") << u"liming"_s << u"123456"_s << u"李明"_s << false;
}

void SignInServerTest::staffMembers()
{
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(QString, name);
    QFETCH(bool, admin);
    Client c(server_);
    QVERIFY(c.signIn(QString(), login, password));
    QCOMPARE(c.t.prompter.shown, QStringList());
    QVERIFY(c.session.staff.StaffID > 0);
    QCOMPARE(c.session.staff.StaffName, name);
    QCOMPARE(c.session.staff.LoginName, login);
    QCOMPARE(c.session.staff.IsAdmin, admin);
    QCOMPARE(c.session.company.CompanyName, u"示范科技有限公司"_s);
    // The login-name list keeps semicolons around each name, as ;liming; shows.
    QVERIFY(c.session.company.LoginNames.contains(u";liming;"_s));
}

void SignInServerTest::throughTheCompanysServer()
{
    Client c(server_);
    // As at a start with the login remembered: the token carries the company, so its
    // server hands out its record.
    c.session.company.CompanyID = 1;
    c.session.company.CompanyPassword = DemoPassword;
    CompanyRecord typed;
    typed.info = c.session.company;
    // Only host and port are typed; verification rewrites them to the full company folder,
    // e000001.
    typed.info.ServerAddress = server_.hostAndPort();

    QCOMPARE(VerifyCompany(c.session, typed, false), VerifiedByCompanyServer);
    QCOMPARE(typed.info.ServerAddress, server_.site() + u"task/e000001/"_s);
    QCOMPARE(typed.info.CompanyPassword, DemoPassword);

    QVERIFY(c.signIn(server_.hostAndPort(), u"liming"_s, u"123456"_s));
    QCOMPARE(c.session.company.ServerAddress, server_.site() + u"task/e000001/"_s);
    QCOMPARE(c.session.company.CompanyName, u"示范科技有限公司"_s);
}

void SignInServerTest::throughTheProviderThenStored()
{
    Client c(server_);
    // A first sign-in on this computer (no company remembered) is verified by the company's
    // own server: the request carries the typed company, and the typed address stays.
    CompanyRecord typed;
    typed.info.CompanyID = 1;
    typed.info.CompanyPassword = DemoPassword;
    typed.info.ServerAddress = server_.hostAndPort();
    QCOMPARE(VerifyCompany(c.session, typed, false), VerifiedByCompanyServer);
    QCOMPARE(typed.info.ServerAddress, server_.site() + u"task/e000001/"_s);

    // When the company's server does not answer, the provider verifies and its address is
    // remembered.
    c.session.company = CompanyInfo();
    // Its first field, the address old, is expected to become the provider's company folder, while
    // the other fields stay as they were.
    SetParam(c.t.db, ParamName::LoginPara, u"old;s;c;1;li;1;0"_s);
    // An address the case expects to go unanswered, so the provider does the verification.
    typed.info.ServerAddress = u"127.0.0.1:1"_s;
    QCOMPARE(VerifyCompany(c.session, typed, false), VerifiedByProvider);
    QCOMPARE(GetParam(c.t.db, ParamName::LoginPara), server_.site() + u"task/e000001/;s;c;1;li;1;0"_s);

    c.session.company = CompanyInfo();
    QVERIFY(c.signIn(u"127.0.0.1:1"_s, u"liming"_s, u"123456"_s));
    // The record the sign-in stored is one the company's server takes, and from now on
    // the company's server verifies.
    QCOMPARE(UploadCompanyRecord(c.session, typed), QString());
    CompanyRecord again;
    again.info = c.session.company;
    QCOMPARE(VerifyCompany(c.session, again, false), VerifiedByCompanyServer);
}

void SignInServerTest::companyRefused_data()
{
    QTest::addColumn<int>("companyId");
    QTest::addColumn<QString>("companyPassword");
    QTest::newRow("wrong company password") << 1 << u"wrong"_s;
    // An ID the seed described above does not include.
    QTest::newRow("unknown company") << 2 << DemoPassword;
}

void SignInServerTest::companyRefused()
{
    QFETCH(int, companyId);
    QFETCH(QString, companyPassword);
    Client c(server_);
    QVERIFY(!c.signIn(QString(), u"liming"_s, u"123456"_s, companyPassword, companyId));
    QCOMPARE(c.t.prompter.shown, QStringList{Refused});
    // A refused company leaves the staff ID at 0 and the progress display closed.
    QCOMPARE(c.session.staff.StaffID, 0);
    QVERIFY(!c.t.progress.isShowing());
}

void SignInServerTest::unregisteredLoginNameIsNotAsked()
{
    Client c(server_);
    // lim is a prefix of liming but not a listed login name, so sign-in stops before the staff
    // check: its caption never appears and the message ends with the typed name.
    QVERIFY(!c.signIn(QString(), u"lim"_s, u"123456"_s));
    QCOMPARE(c.t.prompter.shown.size(), 1);
    QVERIFY(c.t.prompter.shown.first().startsWith(u"错误信息：;"_s));
    QVERIFY(c.t.prompter.shown.first().endsWith(u";|lim"_s));
    QVERIFY(!c.t.progress.captions.contains(u"员工验证：正在验证用户信息..."_s));
}

void SignInServerTest::wrongStaffPassword()
{
    Client c(server_);
    // Answers Yes to the question in the staff-error message, which opens the test page.
    c.t.prompter.yesNo.enqueue(true);
    QVERIFY(!c.signIn(QString(), u"liming"_s, u"654321"_s));
    QCOMPARE(c.t.prompter.shown, QStringList{u"员工验证错误：用户名或密码错误\n需要打开测试页？"_s});
    QCOMPARE(c.t.prompter.opened.size(), 1);
    // The server's test page, which answers without any credential.
    QCOMPARE(c.t.prompter.opened.first(), server_.site() + u"task/e000001/Test.php"_s);
    QCOMPARE(c.session.staff.StaffID, 0);
}

void SignInServerTest::companyChangeDiscardsLocalTables()
{
    Client c(server_);
    // A previous company 5 is stored, with an announcement and two tables copied from the TK
    // structure.
    SetParam(c.t.db, ParamName::CompanyId, u"5"_s);
    SetParam(c.t.db, ParamName::Announcement, u"旧公告"_s);
    QVERIFY(c.t.db.CopyTableStructure(u"TK"_s, u"000003"_s));
    QVERIFY(c.t.db.CopyTableStructure(u"TK"_s, u"D_5_1"_s));

    // Company 1 differs from the stored 5, so both tables and the announcement are removed and the
    // stored ID becomes 1.
    QVERIFY(c.signIn(QString(), u"liming"_s, u"123456"_s));
    QVERIFY(!c.t.db.TableExists(u"000003"_s));
    QVERIFY(!c.t.db.TableExists(u"D_5_1"_s));
    QCOMPARE(GetParam(c.t.db, ParamName::Announcement), QString());
    QCOMPARE(GetParam(c.t.db, ParamName::CompanyId), u"1"_s);

    // Signing in again to the same company keeps the local data.
    QVERIFY(c.t.db.CopyTableStructure(u"TK"_s, u"000009"_s));
    // The stored ID is now 1, so this sign-in keeps table 000009.
    QVERIFY(c.signIn(QString(), u"liming"_s, u"123456"_s));
    QVERIFY(c.t.db.TableExists(u"000009"_s));
}

void SignInServerTest::updateCompany()
{
    Client c(server_);
    QVERIFY(c.signIn(QString(), u"admin"_s, u"admin123"_s));
    // Needs a signed-in administrator; admin is the seed's.
    UpdateCompany(c.session);
    QCOMPARE(c.t.prompter.shown, QStringList{u"更新成功！"_s});
}

void SignInServerTest::loginWindowSignsIn()
{
    Client c(server_);
    // The address field is empty and both flags are 0; only the staff password is typed below.
    SetParam(c.t.db, ParamName::LoginPara, u";;demo2024;1;liming;0;0"_s);
    ReadLoginParameters(c.session);
    auto* window = new LoginWindow(c.session, u"/opt/zentrel"_s);
    // The window deletes itself when it closes after sign-in; the QPointer turns null once that
    // deferred deletion runs, which QTRY_VERIFY waits for.
    window->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<LoginWindow> alive(window);
    QSignalSpy signedIn(window, &LoginWindow::signedIn);
    window->show();
    // TT_2 is the staff password box, and Enter in it starts sign-in.
    auto* staffPassword = window->findChild<QLineEdit*>(u"TT_2"_s);
    QTest::keyClicks(staffPassword, u"123456"_s);
    QTest::keyClick(staffPassword, Qt::Key_Return);

    QCOMPARE(signedIn.count(), 1);
    QTRY_VERIFY(!alive);
    QCOMPARE(c.t.prompter.shown, QStringList());
    QCOMPARE(c.session.staff.StaffName, u"李明"_s);
    // The remembered login gains the company folder, while the staff password stays unsaved
    // because remembering is off.
    QCOMPARE(GetParam(c.t.db, ParamName::LoginPara), server_.site() + u"task/e000001/;;demo2024;1;liming;0;0"_s);
}

void SignInServerTest::deadOrWrongServers_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("stopped server") << u"stopped"_s;
    QTest::newRow("garbage") << u"garbage"_s;
    QTest::newRow("never answers") << u"hanging"_s;
}

void SignInServerTest::deadOrWrongServers()
{
    QFETCH(QString, kind);
    TestSession t;
    Session& s = t.session;
    // A one-second general time-out bounds each attempt in this case.
    SetParam(t.db, QStringLiteral("超时设置"), u"1"_s);
    s.settings = LoadSettings(t.db);
    DemoServer stopped;
    HttpFixture fixture;
    if (kind == u"stopped") {
        // Started and then stopped, so its site no longer serves anything.
        QVERIFY(stopped.start());
        stopped.stop();
        s.providerSite = stopped.site();
    } else {
        HttpFixture::Reply reply;
        // Not a framed reply; with never set, the same handler gives no answer at all.
        reply.body = "<html>garbage</html>";
        reply.never = kind == u"hanging";
        fixture.on("/taskurl.asp", reply);
        fixture.on("/task/taskserver/CusVal.php", reply);
        fixture.on("/task/e000001/Users.php", reply);
        s.providerSite = fixture.url(u"/"_s);
    }
    // The company address is the bare site, with no company folder.
    s.providerAddress = s.providerSite + u"task/"_s;
    CompanyInfo company;
    company.CompanyID = 1;
    company.CompanyPassword = DemoPassword;
    company.ServerAddress = s.providerSite;
    StaffInfo staff;
    staff.LoginName = u"liming"_s;
    staff.StaffPassword = u"123456"_s;

    QElapsedTimer timer;
    timer.start();
    QVERIFY(!SignIn(s, company, staff));
    // Two pages of three attempts of one second each, at most.
    QVERIFY2(timer.elapsed() < 9000, QByteArray::number(timer.elapsed()).constData());
    QCOMPARE(t.prompter.shown, QStringList{Refused});
    QVERIFY(!t.progress.isShowing());
}

QTEST_MAIN(SignInServerTest)
#include "SignInServerTest.moc"
