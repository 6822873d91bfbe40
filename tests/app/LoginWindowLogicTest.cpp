/*
 * Drives LoginWindowLogic without widgets, checking how it fills its text boxes and check boxes
 * from the remembered login, how the check boxes constrain each other, how a company ID rewrites
 * the server address, where Enter moves focus, and how sign-in, unload, clear and help behave.
 * Each case builds a Window over a TestSession, sometimes pointing the provider site or the
 * address box at a local HttpFixture whose canned framed replies answer the client's requests. The
 * cases assert on signal spies, box texts and check states, the stored parameters, and the
 * prompts, opened links and progress recorded by the TestSession.
 */
#include "HttpFixture.h"
#include "TestSession.h"

#include "app/LoginParameters.h"
#include "app/LoginWindowLogic.h"
#include "app/UserGuide.h"
#include "store/Params.h"
#include "wire/CompanyRecord.h"
#include "wire/Framing.h"
#include "wire/Md5.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

using Logic = LoginWindowLogic;

namespace {

const QString Provider = u"http://prov/task/"_s;

// A client state with the given remembered login, and the window's logic loaded from it.
struct Window {
    // Declared first because the session reference and then the logic are initialised from it in
    // declaration order; moving it lower would bind them to an unconstructed object.
    TestSession t;
    Session& session = t.session;
    // The guide the build put beside this test's executable.
    Logic logic{session, QCoreApplication::applicationDirPath()};

    // The remembered login is semicolon-separated: address, staff password, company password,
    // company ID, login name, remember flag, automatic-login flag, as the load rows show. An
    // autoServer of -1 means the user's own server and an empty one means automatic choice; the
    // parameters are read into the session before load() so the logic sees them.
    explicit Window(const QString& loginPara = {}, const QString& autoServer = u"-1"_s)
    {
        session.providerAddress = Provider;
        if (!loginPara.isEmpty())
            SetParam(t.db, ParamName::LoginPara, loginPara);
        SetParam(t.db, ParamName::AutoServerChoice, autoServer);
        ReadLoginParameters(session);
        logic.load();
    }

    // Box texts in index order; for the load rows that is login name, server address, staff
    // password, company password, company ID.
    QStringList texts() const
    {
        QStringList all;
        for (int i = 0; i < Logic::BoxCount; ++i)
            all << logic.text(i);
        return all;
    }

    // One character per check box in index order, 1 for checked; e.g. 1100 is remember and
    // automatic login on, advanced settings and automatic server off.
    QString checks() const
    {
        QString all;
        for (int i = 0; i < Logic::CheckCount; ++i)
            all += logic.checked(i) ? u'1' : u'0';
        return all;
    }

    // Fills every box so sign-in gets past the empty-field check; the address is set last so the
    // company ID set before it cannot rewrite it.
    void fill(const QString& address, const QString& companyId = u"7"_s)
    {
        logic.setText(Logic::CompanyIdBox, companyId);
        logic.setText(Logic::CompanyPasswordBox, u"pw"_s);
        logic.setText(Logic::LoginNameBox, u"wang"_s);
        logic.setText(Logic::StaffPasswordBox, u"spw"_s);
        logic.setText(Logic::ServerAddressBox, address);
    }
};

}  // namespace

class LoginWindowLogicTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void load_data();
    void load();
    void checkBoxRules_data();
    void checkBoxRules();
    void automaticServerChoice();
    void companyIdChangeRule_data();
    void companyIdChangeRule();
    void enterMovesOn_data();
    void enterMovesOn();
    void emptyFieldsAreRefused_data();
    void emptyFieldsAreRefused();
    void companyIdZeroIsRefusedSilently();
    void signInSucceeds();
    void failedSignInAcceptsInputAgain();
    void unloadRemembersTheLogin_data();
    void unloadRemembersTheLogin();
    void clearForgetsTheLogin();
    void help_data();
    void help();
};

void LoginWindowLogicTest::load_data()
{
    QTest::addColumn<QString>("loginPara");
    QTest::addColumn<QString>("autoServer");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("checks");
    QTest::addColumn<bool>("hint");

    QTest::newRow("own server")
        << u"10.0.0.5;spw;cpw;7;li;1;0"_s << u"-1"_s
        << QStringList{u"li"_s, u"http://10.0.0.5/task/e000007/"_s, u"spw"_s, u"cpw"_s, u"7"_s} << u"1000"_s << false;
    QTest::newRow("automatic server: the provider's folder")
        << u"10.0.0.5;spw;cpw;7;li;1;0"_s << QString()
        << QStringList{u"li"_s, u"http://prov/task/e000007/"_s, u"spw"_s, u"cpw"_s, u"7"_s} << u"1001"_s << false;
    // Flags 0;1 still load with remembering on, since automatic login switches remembering on, as
    // checkBoxRules shows.
    QTest::newRow("automatic login implies remembering")
        << u"10.0.0.5;spw;cpw;7;li;0;1"_s << u"-1"_s
        << QStringList{u"li"_s, u"http://10.0.0.5/task/e000007/"_s, u"spw"_s, u"cpw"_s, u"7"_s} << u"1100"_s << false;
    // With nothing remembered the ID box is empty, yet the address still gets the e000000 folder
    // and the hint shows.
    QTest::newRow("nothing remembered: empty boxes, no company 0")
        << QString() << u"-1"_s << QStringList{QString(), u"http://prov/task/e000000/"_s, QString(), QString(), QString()}
        << u"0000"_s << true;
}

void LoginWindowLogicTest::load()
{
    QFETCH(QString, loginPara);
    QFETCH(QString, autoServer);
    QFETCH(QStringList, texts);
    QFETCH(QString, checks);
    QFETCH(bool, hint);

    Window w(loginPara, autoServer);
    QCOMPARE(w.texts(), texts);
    QCOMPARE(w.checks(), checks);
    QCOMPARE(w.logic.hintVisible(), hint);
    // A fresh load is neither tall nor blocked, whatever the row.
    QVERIFY(!w.logic.tall());
    QVERIFY(!w.logic.inputBlocked());
}

void LoginWindowLogicTest::checkBoxRules_data()
{
    QTest::addColumn<QStringList>("clicks");  // check index, then "+" on or "-" off
    QTest::addColumn<QString>("checks");

    // Clicks apply in order; e.g. 1+ then 0- turns automatic login on, which sets remembering,
    // then remembering off clears automatic login, giving 0000.
    QTest::newRow("automatic login switches remembering on") << QStringList{u"1+"_s} << u"1100"_s;
    QTest::newRow("forgetting switches automatic login off") << QStringList{u"1+"_s, u"0-"_s} << u"0000"_s;
    QTest::newRow("automatic login off keeps remembering") << QStringList{u"1+"_s, u"1-"_s} << u"1000"_s;
    QTest::newRow("remembering alone") << QStringList{u"0+"_s} << u"1000"_s;
    QTest::newRow("advanced settings") << QStringList{u"2+"_s} << u"0010"_s;
}

void LoginWindowLogicTest::checkBoxRules()
{
    QFETCH(QStringList, clicks);
    QFETCH(QString, checks);
    Window w;
    for (const QString& click : clicks)
        w.logic.setChecked(click.left(1).toInt(), click.endsWith(u'+'));
    QCOMPARE(w.checks(), checks);
    // The tall layout follows the advanced-settings check alone.
    QCOMPARE(w.logic.tall(), checks.at(Logic::AdvancedCheck) == u'1');
}

void LoginWindowLogicTest::automaticServerChoice()
{
    Window w;
    HttpFixture site;
    // The lookup page answers with an upper-case address, which the logic is expected to store
    // lower-cased.
    site.on("/taskurl.asp", Framed(u"SUCCESS:<<HTTP://Found:8080/task/>><BR>"_s));
    w.session.providerSite = site.url(u"/"_s);
    w.logic.setText(Logic::CompanyIdBox, u"12"_s);
    w.logic.setText(Logic::ServerAddressBox, u"http://10.0.0.5/task/e000012/"_s);
    bool blockedWhileAsking = false;
    // The fixture signals while the request is being served, so this samples inputBlocked at that
    // moment; the lookup finishes inside setChecked, as the count checked right after shows.
    connect(&site, &HttpFixture::requestReceived, this, [&] { blockedWhileAsking = w.logic.inputBlocked(); });

    w.logic.setChecked(Logic::AutoServerCheck, true);

    QCOMPARE(site.count("/taskurl.asp"), 1);
    QVERIFY(blockedWhileAsking);
    QVERIFY(!w.logic.inputBlocked());
    // The found provider replaces the session's, and the typed address is re-based on it while
    // keeping the e000012 folder.
    QCOMPARE(w.session.providerAddress, u"http://found:8080/task/"_s);
    QCOMPARE(w.logic.text(Logic::ServerAddressBox), u"http://found:8080/task/e000012/"_s);

    // Switching it off asks nothing and keeps the address.
    w.logic.setChecked(Logic::AutoServerCheck, false);
    QCOMPARE(site.count("/taskurl.asp"), 1);
    QCOMPARE(w.logic.text(Logic::ServerAddressBox), u"http://found:8080/task/e000012/"_s);
}

void LoginWindowLogicTest::companyIdChangeRule_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("companyId");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("hint");

    // A bare host gets scheme, task folder and company folder.
    QTest::newRow("typed host") << u"10.0.0.5"_s << u"7"_s << u"http://10.0.0.5/task/e000007/"_s << false;
    QTest::newRow("another company's folder")
        << u"http://h/app/task/e000005/"_s << u"12"_s << u"http://h/app/task/e000012/"_s << false;
    QTest::newRow("no address: the provider's folder") << QString() << u"7"_s << u"http://prov/task/e000007/"_s
                                                       << false;
    // An empty, zero or non-numeric ID all give the e000000 folder and show the hint.
    QTest::newRow("emptied ID") << u"http://h/task/e000007/"_s << QString() << u"http://h/task/e000000/"_s << true;
    QTest::newRow("ID 0") << u"http://h/task/e000007/"_s << u"0"_s << u"http://h/task/e000000/"_s << true;
    // An address with no company folder gets one appended.
    QTest::newRow("not a number") << u"http://h/task/"_s << u"abc"_s << u"http://h/task/e000000/"_s << true;
}

void LoginWindowLogicTest::companyIdChangeRule()
{
    QFETCH(QString, address);
    QFETCH(QString, companyId);
    QFETCH(QString, expected);
    QFETCH(bool, hint);
    Window w;
    // Starting from ID 99 makes each row's ID a real change, so exactly one changed signal is
    // expected.
    w.logic.setText(Logic::CompanyIdBox, u"99"_s);
    w.logic.setText(Logic::ServerAddressBox, address);
    QSignalSpy changed(&w.logic, &Logic::changed);

    w.logic.setText(Logic::CompanyIdBox, companyId);

    QCOMPARE(w.logic.text(Logic::ServerAddressBox), expected);
    QCOMPARE(w.logic.hintVisible(), hint);
    QCOMPARE(changed.count(), 1);
}

void LoginWindowLogicTest::enterMovesOn_data()
{
    QTest::addColumn<int>("box");
    QTest::addColumn<bool>("tall");
    QTest::addColumn<int>("next");  // -1: no move

    QTest::newRow("company ID") << int(Logic::CompanyIdBox) << false << int(Logic::CompanyPasswordBox);
    QTest::newRow("company password, tall") << int(Logic::CompanyPasswordBox) << true << int(Logic::ServerAddressBox);
    // In the short form the address box is hidden, so Enter skips it and goes to the staff
    // password.
    QTest::newRow("company password, short: the address is hidden")
        << int(Logic::CompanyPasswordBox) << false << int(Logic::StaffPasswordBox);
    QTest::newRow("server address") << int(Logic::ServerAddressBox) << true << int(Logic::StaffPasswordBox);
    // -1 means Enter in the login name requests no focus change.
    QTest::newRow("login name") << int(Logic::LoginNameBox) << false << -1;
}

void LoginWindowLogicTest::enterMovesOn()
{
    QFETCH(int, box);
    QFETCH(bool, tall);
    QFETCH(int, next);
    Window w;
    w.logic.setChecked(Logic::AdvancedCheck, tall);
    QSignalSpy focus(&w.logic, &Logic::focusRequested);
    w.logic.enterPressed(box);
    QCOMPARE(focus.count(), next < 0 ? 0 : 1);
    if (next >= 0)
        QCOMPARE(focus.first().first().toInt(), next);
    // In every row Enter only moves focus: no message is shown although most boxes are empty.
    QVERIFY(w.t.prompter.shown.isEmpty());
}

void LoginWindowLogicTest::emptyFieldsAreRefused_data()
{
    QTest::addColumn<int>("emptied");
    QTest::addColumn<bool>("byEnter");
    QTest::newRow("company ID") << int(Logic::CompanyIdBox) << false;
    QTest::newRow("company password") << int(Logic::CompanyPasswordBox) << false;
    QTest::newRow("login name") << int(Logic::LoginNameBox) << false;
    // Enter in the staff password box starts sign-in, so it meets the same empty-field check as
    // the button.
    QTest::newRow("staff password, by Enter in it") << int(Logic::StaffPasswordBox) << true;
}

void LoginWindowLogicTest::emptyFieldsAreRefused()
{
    QFETCH(int, emptied);
    QFETCH(bool, byEnter);
    Window w;
    HttpFixture server;
    w.fill(server.url(u"/task/e000007/"_s));
    // Each row empties one box after fill() has set them all.
    w.logic.setText(emptied, QString());
    QSignalSpy closing(&w.logic, &Logic::closeRequested);

    if (byEnter)
        w.logic.enterPressed(Logic::StaffPasswordBox);
    else
        w.logic.signInClicked();

    QCOMPARE(w.t.prompter.shown, QStringList{u"企业ID/密码、用户名/密码不能为空！"_s});
    // The refusal comes before any request reaches the server, and input is left open.
    QVERIFY(server.requests().isEmpty());
    QCOMPARE(closing.count(), 0);
    QVERIFY(!w.logic.inputBlocked());
}

void LoginWindowLogicTest::companyIdZeroIsRefusedSilently()
{
    Window w;
    HttpFixture server;
    // ID 0 gets past the empty check but is refused without a message; the progress display is
    // still closed at least once.
    w.fill(server.url(u"/task/"_s), u"0"_s);
    QSignalSpy closing(&w.logic, &Logic::closeRequested);

    w.logic.signInClicked();

    QVERIFY(w.t.prompter.shown.isEmpty());
    QVERIFY(server.requests().isEmpty());
    QCOMPARE(closing.count(), 0);
    QVERIFY(!w.logic.inputBlocked());
    QVERIFY(w.t.progress.closes >= 1);
}

void LoginWindowLogicTest::signInSucceeds()
{
    Window w;
    HttpFixture server;
    // The company reply carries the MD5 digest of the company password pw and the login-name list
    // ;wang;, matching what fill() types.
    const QString digest = u"MD5:"_s + MD5Hex(u"pw"_s);
    server.on("/task/e000007/Users.php",
              Framed(u"SUCCESS:<<7‖示范‖x‖1‖;wang;‖2024-05-01 09:00:00‖"_s + digest + u"‖zentrel>><BR>"_s));
    // Fields of the staff reply are separated by |+|; the first, 5, is expected as the StaffID.
    server.on("/task/e000007/StaffVal.php",
              Framed(u"SUCCESS:<BR>5|+|Wang|+|wang|+|a|+|b|+|c|+|d|+|True|+|2010-1-1|+|2010-1-1|+|1<BR>"_s));
    // The session already holds company 7 with password pw, the same as the boxes, and handlers
    // exist only under the company's own folder.
    w.session.company.CompanyID = 7;
    w.session.company.CompanyPassword = u"pw"_s;
    w.fill(server.url(u"/task/e000007/"_s));
    w.logic.setChecked(Logic::AutoLoginCheck, true);
    QSignalSpy signedIn(&w.logic, &Logic::signedIn);
    QSignalSpy closing(&w.logic, &Logic::closeRequested);
    // blockedWhileAsking starts true and is ANDed, closableWhileAsking starts false and is ORed,
    // so any single request seen unblocked or closable fails the case.
    bool blockedWhileAsking = true;
    bool closableWhileAsking = false;
    connect(&server, &HttpFixture::requestReceived, this, [&] {
        blockedWhileAsking = blockedWhileAsking && w.logic.inputBlocked();
        closableWhileAsking = closableWhileAsking || w.logic.canClose();
    });

    w.logic.signInClicked();

    QCOMPARE(w.t.prompter.shown, QStringList());
    QCOMPARE(signedIn.count(), 1);
    QCOMPARE(closing.count(), 1);
    QVERIFY(blockedWhileAsking);
    QVERIFY(!closableWhileAsking);
    QVERIFY(!w.logic.inputBlocked());
    QCOMPARE(w.session.company.CompanyName, u"示范"_s);
    QCOMPARE(w.session.staff.StaffID, 5);
    QCOMPARE(w.session.staff.StaffPassword, u"spw"_s);
    // Automatic login was checked, and that also turns remembering on.
    QVERIFY(w.session.staff.RememberPassword);
    QVERIFY(w.session.staff.AutoLogin);
}

void LoginWindowLogicTest::failedSignInAcceptsInputAgain()
{
    Window w;
    HttpFixture server;
    // Only the provider's CusVal page is served, and it refuses the company.
    server.on("/task/taskserver/CusVal.php", Framed(u"ERROR:企业ID或密码错误<BR>"_s));
    w.session.providerAddress = server.url(u"/task/"_s);
    w.fill(u"http://10.0.0.5/task/e000007/"_s);
    // With the address emptied after fill(), the company check goes to the provider folder set
    // just above.
    w.logic.setText(Logic::ServerAddressBox, QString());
    QSignalSpy closing(&w.logic, &Logic::closeRequested);

    w.logic.signInClicked();

    QCOMPARE(w.t.prompter.shown, QStringList{u"企业验证错误：企业ID/密码错误或服务器不畅通！"_s});
    QCOMPARE(closing.count(), 0);
    QVERIFY(!w.logic.inputBlocked());
    // After the refusal the progress display is no longer shown.
    QVERIFY(!w.t.progress.isShowing());
    // The typed address became the session's at once.
    QCOMPARE(w.session.company.ServerAddress, w.logic.text(Logic::ServerAddressBox));
}

void LoginWindowLogicTest::unloadRemembersTheLogin_data()
{
    QTest::addColumn<bool>("remember");
    QTest::addColumn<bool>("autoServer");
    QTest::addColumn<QString>("loginPara");
    QTest::addColumn<QString>("autoServerParam");

    // Unchecking remember drops the staff password field and both flags; the own-server choice
    // keeps the address and saves -1.
    QTest::newRow("password not remembered")
        << false << false << u"http://h/task/e000007/;;cpw;7;li;0;0"_s << u"-1"_s;
    QTest::newRow("password remembered, automatic server")
        << true << true << u"http://prov/task/e000007/;spw;cpw;7;li;1;0"_s << QString();
}

void LoginWindowLogicTest::unloadRemembersTheLogin()
{
    QFETCH(bool, remember);
    QFETCH(bool, autoServer);
    QFETCH(QString, loginPara);
    QFETCH(QString, autoServerParam);
    // Every row starts from the same remembered login, with staff password spw and remembering on.
    Window w(u"http://h/task/e000007/;spw;cpw;7;li;1;0"_s);
    HttpFixture site;
    site.on("/taskurl.asp", Framed(u"SUCCESS:<<http://prov/task/>><BR>"_s));
    w.session.providerSite = site.url(u"/"_s);
    w.logic.setChecked(Logic::RememberPasswordCheck, remember);
    w.logic.setChecked(Logic::AutoServerCheck, autoServer);

    w.logic.unload();

    QCOMPARE(GetParam(w.t.db, ParamName::LoginPara), loginPara);
    QCOMPARE(GetParam(w.t.db, ParamName::AutoServerChoice), autoServerParam);
}

void LoginWindowLogicTest::clearForgetsTheLogin()
{
    Window w(u"http://h/task/e000007/;spw;cpw;7;li;1;0"_s);
    w.logic.clearClicked();
    // The default comes back only when the parameter is absent, so this proves clear removed the
    // remembered login.
    QCOMPARE(GetParam(w.t.db, ParamName::LoginPara, u"gone"_s), u"gone"_s);
    // Unlike a load with nothing remembered, clear leaves even the address box empty, yet the hint
    // still shows.
    QCOMPARE(w.texts(), QStringList(Logic::BoxCount, QString()));
    QVERIFY(w.logic.hintVisible());
}

void LoginWindowLogicTest::help_data()
{
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QStringList>("opened");
    const QString guide = UserGuidePath(QCoreApplication::applicationDirPath());
    // Yes opens the support page under the provider site, then the guide beside the executable.
    QTest::newRow("Yes: support, then the user guide")
        << true << QStringList{u"http://site.example/support.htm"_s, guide};
    QTest::newRow("No: the user guide") << false << QStringList{guide};
}

void LoginWindowLogicTest::help()
{
    QFETCH(bool, yes);
    QFETCH(QStringList, opened);
    Window w;
    w.session.providerSite = u"http://site.example/"_s;
    // The queued answer is taken by the yes/no question that helpClicked asks.
    w.t.prompter.yesNo.enqueue(yes);
    w.logic.helpClicked();
    QCOMPARE(w.t.prompter.shown,
             QStringList{u"需要连线客服QQ吗？（点‘是’连线客服，点‘否’直接打开帮助文档）"_s});
    QCOMPARE(w.t.prompter.opened, opened);
    QVERIFY(!w.logic.inputBlocked());
}

QTEST_GUILESS_MAIN(LoginWindowLogicTest)
#include "LoginWindowLogicTest.moc"
