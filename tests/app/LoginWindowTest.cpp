/*
 * Exercises the real LoginWindow widget, finding its controls by object name and driving them with
 * QTest mouse and key events. Form puts the remembered login and server choice into the session
 * before the window is constructed, then looks controls up through ControlName with the prefixes
 * TT, CHK and EB and an index. The cases check labels and echo modes, the check-box rules through
 * real clicks, the tall and short layouts, address rewriting as the ID is typed, Enter focus
 * moves, what closing stores, and that the window can be neither used nor closed while a sign-in
 * request is being served.
 */
#include "HttpFixture.h"
#include "TestSession.h"

#include "app/forms/LoginWindow.h"
#include "app/LoginParameters.h"
#include "store/forms/ControlName.h"
#include "store/Params.h"
#include "wire/Framing.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A login window over a fresh client state, the remembered login given.
struct Form {
    TestSession t;
    LoginWindow window;

    // The window is built after the TestSession member in declaration order, and prepared() runs
    // first as its argument, so the parameters are in the session before the window reads them.
    explicit Form(const QString& loginPara = {}) : window(prepared(t, loginPara), u"/opt/zentrel"_s) {}

    static Session& prepared(TestSession& t, const QString& loginPara)
    {
        t.session.providerAddress = u"http://prov/task/"_s;
        SetParam(t.db, ParamName::AutoServerChoice, u"-1"_s);
        if (!loginPara.isEmpty())
            SetParam(t.db, ParamName::LoginPara, loginPara);
        ReadLoginParameters(t.session);
        return t.session;
    }

    template <typename T>
    T* find(const QString& name) const
    {
        return window.findChild<T*>(name);
    }
    // Controls are found by composed object name; the staff password box is looked up elsewhere as
    // TT_2.
    QLineEdit* box(int i) const { return find<QLineEdit>(ControlName(u"TT"_s, i)); }
    QCheckBox* check(int i) const { return find<QCheckBox>(ControlName(u"CHK"_s, i)); }
    QPushButton* button(int i) const { return find<QPushButton>(ControlName(u"EB"_s, i)); }
};

}  // namespace

class LoginWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void controls();
    void emptyFieldsMessage();
    void checkBoxClicks();
    void serverFrameOnlyInTheTallForm();
    void typingTheCompanyId();
    void enterMovesFocus();
    void closeRemembersWithoutStaffPassword();
    void noCloseWhileSigningIn();
};

void LoginWindowTest::controls()
{
    Form f;
    QCOMPARE(f.window.windowTitle(), u"员工登录3.03"_s);
    // Five text boxes, indices 0 to 4.
    for (int i = 0; i < 5; ++i)
        QVERIFY2(f.box(i), qPrintable(QString::number(i)));
    QCOMPARE(f.box(2)->echoMode(), QLineEdit::Password);
    QCOMPARE(f.box(3)->echoMode(), QLineEdit::Password);
    QCOMPARE(f.box(0)->toolTip(), u"员工登录名称：新申请账号为admin"_s);
    QCOMPARE(f.box(3)->toolTip(), u"企业账号登陆密码"_s);

    const QStringList checks = {u"记住密码"_s, u"自动登录"_s, u"高级设置"_s, u"自动选择服务器"_s};
    for (int i = 0; i < checks.size(); ++i)
        QCOMPARE(f.check(i)->text(), checks.at(i));

    // An empty entry marks an index with no button: EB_3 must not exist.
    const QStringList buttons = {u"登录"_s, u"关闭"_s, u"清除用户信息"_s, QString(), u"帮助"_s, u"测试"_s};
    for (int i = 0; i < buttons.size(); ++i) {
        if (buttons.at(i).isEmpty())
            QVERIFY(!f.button(i));
        else
            QCOMPARE(f.button(i)->text(), buttons.at(i));
    }
    QCOMPARE(f.find<QGroupBox>(u"ServerFrame"_s)->title(), u"服务器设置"_s);
}

void LoginWindowTest::emptyFieldsMessage()
{
    Form f;
    QTest::mouseClick(f.button(0), Qt::LeftButton);
    QCOMPARE(f.t.prompter.shown, QStringList{u"企业ID/密码、用户名/密码不能为空！"_s});
}

void LoginWindowTest::checkBoxClicks()
{
    Form f;
    QTest::mouseClick(f.check(1), Qt::LeftButton);
    QVERIFY(f.check(0)->isChecked());
    QVERIFY(f.check(1)->isChecked());
    QTest::mouseClick(f.check(0), Qt::LeftButton);
    QVERIFY(!f.check(0)->isChecked());
    QVERIFY(!f.check(1)->isChecked());
}

void LoginWindowTest::serverFrameOnlyInTheTallForm()
{
    Form f;
    // The window has to be exposed before isVisible and its real height mean anything.
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    auto* frame = f.find<QGroupBox>(u"ServerFrame"_s);
    QVERIFY(!frame->isVisible());
    const int shortHeight = f.window.height();

    QTest::mouseClick(f.check(2), Qt::LeftButton);
    // QTRY waits because the resize may land after the click returns; the short height is the
    // baseline both ways.
    QTRY_VERIFY(f.window.height() > shortHeight);
    QVERIFY(frame->isVisible());

    QTest::mouseClick(f.check(2), Qt::LeftButton);
    QTRY_COMPARE(f.window.height(), shortHeight);
    QVERIFY(!frame->isVisible());
}

void LoginWindowTest::typingTheCompanyId()
{
    Form f;
    f.window.show();
    auto* hint = f.find<QLabel>(u"HintPicture"_s);
    QVERIFY(hint->isVisible());
    // Box 4 is the company ID; typing 12 already gives box 1 the provider folder e000012, and two
    // backspaces empty the ID again so the hint returns.
    f.box(4)->clear();
    QTest::keyClicks(f.box(4), u"12"_s);
    QCOMPARE(f.box(1)->text(), u"http://prov/task/e000012/"_s);
    QVERIFY(!hint->isVisible());
    QTest::keyClick(f.box(4), Qt::Key_Backspace);
    QTest::keyClick(f.box(4), Qt::Key_Backspace);
    QVERIFY(hint->isVisible());
}

void LoginWindowTest::enterMovesFocus()
{
    Form f;
    f.window.show();
    // Focus only moves within an active window, hence activating it and waiting.
    QApplication::setActiveWindow(&f.window);
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    f.box(4)->setFocus();
    // In the short form Enter goes from company ID (4) to company password (3) to staff password
    // (2), skipping the hidden address.
    QTest::keyClick(f.box(4), Qt::Key_Return);
    QTRY_COMPARE(QApplication::focusWidget(), f.box(3));
    QTest::keyClick(f.box(3), Qt::Key_Return);
    QTRY_COMPARE(QApplication::focusWidget(), f.box(2));
}

void LoginWindowTest::closeRemembersWithoutStaffPassword()
{
    Form f(u"http://h/task/e000007/;spw;cpw;7;li;1;0"_s);
    QVERIFY(f.check(0)->isChecked());
    QCOMPARE(f.box(2)->text(), u"spw"_s);
    // Unchecking remember also clears automatic login, so both flags are saved as 0 and the staff
    // password field is saved empty.
    QTest::mouseClick(f.check(0), Qt::LeftButton);

    // close() succeeds here because no sign-in is running.
    QVERIFY(f.window.close());

    QCOMPARE(GetParam(f.t.db, ParamName::LoginPara), u"http://h/task/e000007/;;cpw;7;li;0;0"_s);
    QCOMPARE(GetParam(f.t.db, ParamName::AutoServerChoice), u"-1"_s);
}

void LoginWindowTest::noCloseWhileSigningIn()
{
    Form f(u"http://h/task/e000007/;spw;cpw;7;li;1;0"_s);
    HttpFixture server;
    HttpFixture::Reply refused;
    refused.body = FrameReply(u"ERROR:企业ID或密码错误<BR>"_s);
    server.on("/task/taskserver/CusVal.php", refused);
    f.t.session.providerAddress = server.url(u"/task/"_s);
    f.window.show();
    // With the address emptied, the company check goes to the provider's CusVal page, which
    // refuses.
    f.box(1)->selectAll();
    QTest::keyClick(f.box(1), Qt::Key_Delete);
    QCOMPARE(f.box(1)->text(), QString());
    bool closedWhileAsking = true;
    bool enabledWhileAsking = true;
    // During the request the window is expected to be disabled and to refuse close(); both results
    // are read after the click returns.
    connect(&server, &HttpFixture::requestReceived, this, [&] {
        enabledWhileAsking = f.window.isEnabled();
        closedWhileAsking = f.window.close();
    });

    QTest::mouseClick(f.button(0), Qt::LeftButton);

    QCOMPARE(server.count("/task/taskserver/CusVal.php"), 1);
    QVERIFY(!enabledWhileAsking);
    QVERIFY(!closedWhileAsking);
    QVERIFY(f.window.isVisible());
    QVERIFY(f.window.isEnabled());
    QCOMPARE(f.t.prompter.shown, QStringList{u"企业验证错误：企业ID/密码错误或服务器不畅通！"_s});
}

QTEST_MAIN(LoginWindowTest)
#include "LoginWindowTest.moc"
