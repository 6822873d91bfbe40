/*
 * Drives the staff account editor and staff deletion against one scripted HTTP server that plays
 * both the company server and the provider. The tests check what is posted, what the session ends
 * up holding and which messages the user sees. A save or delete first posts a changed login-name
 * list to the provider's StaffModi.php, then calls the company's StaffModi.php or StaffDel.php. If
 * the company call fails, the old list is posted back to the provider. After a successful save,
 * the list with surrounding semicolons lands in the session and in the UserModi.php upload.
 */
#include "AdminFixture.h"

#include "app/CompanyRecord.h"
#include "net/Requests.h"
#include "org/AccountChanges.h"
#include "org/StaffAccounts.h"
#include "store/Params.h"
#include "wire/CompanyRecord.h"
#include "wire/Md5.h"

#include <QTest>

using namespace AdminFixture;

namespace {

// Provider posts are matched by this full path under the provider address, while company pages are
// matched through Page.
const QByteArray ProviderStaffModi = "/task/taskserver/StaffModi.php";
const QByteArray ProviderCusModi = "/task/taskserver/CusModi.php";
// Generic success reply, reused for provider list posts and for company pages whose answer carries
// no data.
const HttpFixture::Reply Ok = Framed(u"SUCCESS:<BR>"_s);

// An administrator whose provider is the same scripted server, which keeps the login names
// ";zhang;li;zhao;" in its company record.
struct Client : Admin {
    // The constructor points both provider URLs at the scripted server. It also gives the provider
    // a company record whose login names differ from the session's ";zhang;wang;zhao;", so a test
    // can tell which list a step used.
    Client()
    {
        session.providerSite = server.url(u"/"_s);
        session.providerAddress = server.url(u"/task/"_s);
        CompanyRecord record;
        record.info = session.company;
        record.info.LoginNames = u";zhang;li;zhao;"_s;
        // The record's password field is protected with the MD5 of cpw, the same cpw that is the
        // third field of the stored login parameters below.
        server.on(Page("Users.php"),
                  Framed(u"SUCCESS:<<"_s + EncodeCompanyRecord(record, ProtectedPasswordField(MD5Hex(u"cpw"_s)))
                         + u">><BR>"_s));
        server.on(Page("UserModi.php"), Framed(u"SUCCESS:企业信息已同步<BR>"_s));
        server.on(ProviderStaffModi, Ok);
        // A reply of nine fields for record 9. openShowsThePlaceholder reads the name, login,
        // mobile, email and memo from fields 2, 3, 5, 7 and 9.
        server.on(Page("StaffDown.php"),
                  Framed(u"9<BR>赵六<BR>zhao<BR>销售部<BR>13800000000<BR>员工<BR>z@x.cn<BR>2024-01-01 08:00:00<BR>"
                         u"备注一<BR>"_s));
        // The second field, pw, is the session password that newAccount expects untouched and that
        // ownRecordChangesTheSession expects rewritten.
        SetParam(db(), ParamName::LoginPara, u"addr;pw;cpw;3;zhang;1;0"_s);
    }
    LocalDatabase& db() { return t.db; }
    // Gathers the Users field of every provider post, oldest first, so a rollback shows up as a
    // second entry after the change.
    QStringList providerLists() const
    {
        QStringList lists;
        for (const HttpFixture::Request& r : server.requests()) {
            if (r.path == ProviderStaffModi)
                lists << DecodeForm(r.body).value(u"Users"_s);
        }
        return lists;
    }
    QString loginPara() { return GetParam(db(), ParamName::LoginPara); }
};

// Box i gets texts[i], so callers list texts in the order name, login, password, email, mobile,
// memo. Boxes past the end of the list keep their current text.
void Fill(StaffRecordEditor& editor, const QStringList& texts)
{
    for (int box = 0; box < texts.size(); ++box)
        editor.editBox(box, texts.at(box));
}

}  // namespace

class StaffAccountsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void validateStaffField_data();
    void validateStaffField();
    void openShowsThePlaceholder();
    void openFailures_data();
    void openFailures();
    void newAccount();
    void changedLoginReplacesItInTheList();
    void refusedBeforeAnyChange_data();
    void refusedBeforeAnyChange();
    void failedSavePutsTheProviderListBack_data();
    void failedSavePutsTheProviderListBack();
    void ownRecordChangesTheSession();
    void deleteStaff();
    void deleteRefusals_data();
    void deleteRefusals();
    void failedDeletePutsTheProviderListBack();
};

// The rows fix the order of checks. Empty text fails first, and a space comes before '&' (see "a
// &b"). Spaces alone are not treated as empty. The all-digits check runs only when the flag asks
// for it.
void StaffAccountsTest::validateStaffField_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("digitsCheck");
    QTest::addColumn<QString>("error");

    QTest::newRow("empty") << QString() << true << u"内容不能为空！"_s;
    QTest::newRow("a space inside") << u"li lei"_s << true << u"内容含有空格！"_s;
    QTest::newRow("spaces only") << u"   "_s << true << u"内容含有空格！"_s;
    QTest::newRow("ampersand") << u"li&lei"_s << true << u"内容含有‘&’！"_s;
    QTest::newRow("single quote") << u"o'neil"_s << true << u"内容含有单引号！"_s;
    QTest::newRow("space wins over ampersand") << u"a &b"_s << true << u"内容含有空格！"_s;
    QTest::newRow("digits only") << u"12345"_s << true << u"用户姓名和用户名不能全为数字！"_s;
    QTest::newRow("digits only as a password") << u"12345"_s << false << QString();
    // A dot, like any non-digit, keeps the text from counting as all digits.
    QTest::newRow("a dot and digits") << u"wang.2"_s << true << QString();
    QTest::newRow("Chinese") << u"王小明"_s << true << QString();
}

void StaffAccountsTest::validateStaffField()
{
    QFETCH(QString, text);
    QFETCH(bool, digitsCheck);
    QFETCH(QString, error);
    QCOMPARE(ValidateStaffField(text, digitsCheck), error);
}

// The password box shows a fixed placeholder, not anything from the record. The digest stays empty
// until the box is edited, then holds the MD5 hex of the new text.
void StaffAccountsTest::openShowsThePlaceholder()
{
    Client c;
    StaffRecordEditor editor(c.session);
    QVERIFY(editor.OpenStaffRecord(9));
    QCOMPARE(c.keys("StaffDown.php").value(u"ID"_s), u"9"_s);
    QCOMPARE(editor.staffId(), 9);
    QCOMPARE(editor.text(StaffRecordEditor::NameBox), u"赵六"_s);
    QCOMPARE(editor.text(StaffRecordEditor::LoginBox), u"zhao"_s);
    QCOMPARE(editor.text(StaffRecordEditor::PasswordBox), u"638150"_s);
    QCOMPARE(editor.text(StaffRecordEditor::EmailBox), u"z@x.cn"_s);
    QCOMPARE(editor.text(StaffRecordEditor::MobileBox), u"13800000000"_s);
    QCOMPARE(editor.text(StaffRecordEditor::MemoBox), u"备注一"_s);
    QVERIFY(editor.passwordDigest().isEmpty());
    QCOMPARE(c.t.progress.captions, QStringList{u"正在打开用户信息..."_s});
    editor.editBox(StaffRecordEditor::PasswordBox, u"新密码"_s);
    QCOMPARE(editor.passwordDigest(), MD5Hex(u"新密码"_s));
}

// An ERROR reply shows its own text. A reply with fewer than nine fields shows its first field. An
// HTTP failure shows the network error message.
void StaffAccountsTest::openFailures_data()
{
    QTest::addColumn<HttpFixture::Reply>("reply");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown") << Framed(u"ERROR:该员工不存在<BR>"_s) << u"该员工不存在"_s;
    QTest::newRow("too few fields") << Framed(u"9<BR>赵六<BR>zhao<BR>"_s) << u"9"_s;
    QTest::newRow("server gone") << NotFound() << u"网络错误！"_s;
}

// After any failure the editor keeps staff ID 0 and empty boxes, exactly as for a record never
// opened.
void StaffAccountsTest::openFailures()
{
    QFETCH(HttpFixture::Reply, reply);
    QFETCH(QString, message);
    Client c;
    c.server.on(Page("StaffDown.php"), reply);
    StaffRecordEditor editor(c.session);
    QVERIFY(!editor.OpenStaffRecord(9));
    QCOMPARE(c.t.prompter.shown, QStringList{message});
    QCOMPARE(editor.staffId(), 0);
    QVERIFY(editor.text(StaffRecordEditor::NameBox).isEmpty());
}

// The provider list is the provider record's names with the new login appended: zhang;li;zhao plus
// wang.xm. The session and the UserModi upload take that same list with surrounding semicolons.
// The record goes out with ID 0, and the number after SUCCESS becomes the editor's staff ID. The
// password is sent as its MD5 hex and the memo exactly as typed. Saving someone else's record
// leaves the session password alone.
void StaffAccountsTest::newAccount()
{
    Client c;
    c.server.on(Page("StaffModi.php"), Framed(u"SUCCESS:12<BR>"_s));
    StaffRecordEditor editor(c.session);
    editor.newRecord();
    Fill(editor, {u"王.小明"_s, u"wang.xm"_s, u"初始密码"_s, u"w@x.cn"_s, u"139"_s, u"第一行\r\n第二行&"_s});

    QCOMPARE(editor.SaveStaffRecord(), QString());
    QCOMPARE(c.providerLists(), QStringList{u"zhang;li;zhao;wang.xm"_s});
    QCOMPARE(c.session.company.LoginNames, u";zhang;li;zhao;wang.xm;"_s);
    const QString uploaded = DecodeForm(c.last("UserModi.php").body).value(u"UL"_s);
    QVERIFY(uploaded.contains(u"‖;zhang;li;zhao;wang.xm;‖"_s));
    const WireFields keys = c.keys("StaffModi.php");
    QCOMPARE(keys.value(u"ID"_s), u"0"_s);
    QCOMPARE(keys.value(u"Name"_s), u"王.小明"_s);
    QCOMPARE(keys.value(u"LName"_s), u"wang.xm"_s);
    QCOMPARE(keys.value(u"SPSD"_s), MD5Hex(u"初始密码"_s));
    QCOMPARE(keys.value(u"Memo"_s), u"第一行\r\n第二行&"_s);
    QCOMPARE(editor.staffId(), 12);
    QCOMPARE(c.reloads(), 2);
    QCOMPARE(c.session.staff.StaffPassword, u"pw"_s);
    QVERIFY(!c.t.progress.isShowing());
}

// Changing record 9's login from li to lily replaces li in place in the provider list instead of
// appending.
void StaffAccountsTest::changedLoginReplacesItInTheList()
{
    Client c;
    c.server.on(Page("StaffModi.php"), Framed(u"SUCCESS:9<BR>"_s));
    c.server.on(Page("StaffDown.php"), Framed(u"9<BR>李力<BR>li<BR><BR><BR>员工<BR><BR>2024-01-01<BR><BR>"_s));
    StaffRecordEditor editor(c.session);
    QVERIFY(editor.OpenStaffRecord(9));
    editor.editBox(StaffRecordEditor::LoginBox, u"lily"_s);

    QCOMPARE(editor.SaveStaffRecord(), QString());
    QCOMPARE(c.providerLists(), QStringList{u"zhang;lily;zhao"_s});
    // The password box was not touched: no password is sent.
    QCOMPARE(c.keys("StaffModi.php").value(u"SPSD"_s), QString());
    QVERIFY(c.keys("StaffModi.php").contains(u"SPSD"_s));
}

// Every row fails before any request that changes data. Only the duplicate-login row gets as far
// as fetching the provider record, which is why only that row leaves the provider's names in the
// session.
void StaffAccountsTest::refusedBeforeAnyChange_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("providerSite");
    QTest::addColumn<QString>("error");

    const QStringList valid{u"王小明"_s, u"wxm"_s, u"pw1"_s};
    QTest::newRow("a login that exists") << QStringList{u"王小明"_s, u"li"_s, u"pw1"_s} << QString()
                                         << u"用户登录名称已经存在，不能重复！"_s;
    QTest::newRow("digits as the name") << QStringList{u"12345"_s, u"wxm"_s, u"pw1"_s} << QString()
                                        << u"员工姓名错误：用户姓名和用户名不能全为数字！"_s;
    QTest::newRow("a space in the login") << QStringList{u"王小明"_s, u"li lei"_s, u"pw1"_s} << QString()
                                          << u"用户名错误：内容含有空格！"_s;
    // Only two texts are given, so the password box keeps the empty text of an editor that was
    // never opened.
    QTest::newRow("no password") << QStringList{u"王小明"_s, u"wxm"_s} << QString() << u"用户密码错误：内容不能为空！"_s;
    // Port 1 on the local host is expected to refuse the connection, so the provider check fails
    // before anything is sent.
    QTest::newRow("provider unreachable") << valid << u"http://127.0.0.1:1/"_s << u"连接控制服务器失败！"_s;
}

void StaffAccountsTest::refusedBeforeAnyChange()
{
    QFETCH(QStringList, texts);
    QFETCH(QString, providerSite);
    QFETCH(QString, error);
    Client c;
    if (!providerSite.isEmpty())
        c.session.providerSite = providerSite;
    // A success reply is scripted for the company page so that the zero count below shows the call
    // was never made, not that it failed.
    c.server.on(Page("StaffModi.php"), Ok);
    StaffRecordEditor editor(c.session);
    Fill(editor, texts);
    QCOMPARE(editor.SaveStaffRecord(), error);
    QCOMPARE(c.server.count(ProviderStaffModi), 0);
    QCOMPARE(c.count("StaffModi.php"), 0);
    QCOMPARE(c.session.company.LoginNames, error.startsWith(u"用户登录名称"_s) ? u";zhang;li;zhao;"_s
                                                                                : u";zhang;wang;zhao;"_s);
    QVERIFY(!c.t.progress.isShowing());
}

// In each row the provider accepts the new list and the company save then fails, so the editor
// posts the old list back. If that second provider post also fails, its error is appended after a
// newline.
void StaffAccountsTest::failedSavePutsTheProviderListBack_data()
{
    QTest::addColumn<QList<HttpFixture::Reply>>("providerReplies");
    QTest::addColumn<HttpFixture::Reply>("companyReply");
    QTest::addColumn<QString>("error");

    const HttpFixture::Reply refused = Framed(u"ERROR:用户登录名称已经存在，不能重复！<BR>"_s);
    QTest::newRow("company server refuses") << QList<HttpFixture::Reply>{Ok} << refused
                                            << u"企业数据库添加/修改员工信息失败:用户登录名称已经存在，不能重复！"_s;
    QTest::newRow("company server gone") << QList<HttpFixture::Reply>{Ok} << NotFound()
                                         << u"企业数据库添加/修改员工信息失败:网络错误！"_s;
    QTest::newRow("and the list cannot be put back")
        << QList<HttpFixture::Reply>{Ok, Framed(u"ERROR:服务器忙<BR>"_s)} << refused
        << u"企业数据库添加/修改员工信息失败:用户登录名称已经存在，不能重复！\n控制服务器用户列表未能恢复原状："
           u"控制服务器用户列表修改失败:服务器忙"_s;
}

// Provider replies are consumed in order, so the second one answers the restoring post. After a
// rollback that succeeded, the session holds the provider's names; when the rollback fails, the
// session list is left unchecked.
void StaffAccountsTest::failedSavePutsTheProviderListBack()
{
    QFETCH(QList<HttpFixture::Reply>, providerReplies);
    QFETCH(HttpFixture::Reply, companyReply);
    QFETCH(QString, error);
    Client c;
    c.server.on(ProviderStaffModi, providerReplies);
    c.server.on(Page("StaffModi.php"), companyReply);
    StaffRecordEditor editor(c.session);
    Fill(editor, {u"王小明"_s, u"wxm"_s, u"pw1"_s});

    QCOMPARE(editor.SaveStaffRecord(), error);
    QCOMPARE(c.providerLists(), (QStringList{u"zhang;li;zhao;wxm"_s, u"zhang;li;zhao"_s}));
    if (!error.contains(u"未能恢复"_s))
        QCOMPARE(c.session.company.LoginNames, u";zhang;li;zhao;"_s);
    QCOMPARE(c.reloads(), 1);
}

// Saving the signed-in user's own record, 5 with login zhang, copies the new name and the plain
// new password into the session. It also rewrites the password field of the stored login
// parameters, so the reload that follows already signs with the new password.
void StaffAccountsTest::ownRecordChangesTheSession()
{
    Client c;
    c.server.on(Page("StaffModi.php"), Framed(u"SUCCESS:5<BR>"_s));
    c.server.on(Page("StaffDown.php"), Framed(u"5<BR>张三<BR>zhang<BR><BR><BR>管理员<BR><BR>2024-01-01<BR><BR>"_s));
    StaffRecordEditor editor(c.session);
    QVERIFY(editor.OpenStaffRecord(5));
    editor.editBox(StaffRecordEditor::NameBox, u"张三丰"_s);
    editor.editBox(StaffRecordEditor::PasswordBox, u"新密码1"_s);

    QCOMPARE(editor.SaveStaffRecord(), QString());
    QCOMPARE(c.session.staff.StaffName, u"张三丰"_s);
    QCOMPARE(c.session.staff.StaffPassword, u"新密码1"_s);
    QCOMPARE(c.loginPara(), u"addr;新密码1;cpw;3;zhang;1;0"_s);
    // The reload after the save already signs with the new password.
    QVERIFY(c.last("DepAllDown.php").query.contains("PSD=" + MD5Hex(u"新密码1"_s).toLatin1()));
}

// No answer is queued for the confirmation, yet the delete goes ahead. The name in the question
// comes from record 9 fetched through StaffDown.php, and zhao is removed from the session's list,
// not the provider record's.
void StaffAccountsTest::deleteStaff()
{
    Client c;
    c.server.on(Page("StaffDel.php"), Ok);
    QVERIFY(::DeleteStaff(c.session, 9));
    QCOMPARE(c.t.prompter.shown, QStringList{u"您确定要删除用户：(赵六)?"_s});
    QCOMPARE(c.providerLists(), QStringList{u"zhang;wang"_s});
    QCOMPARE(c.session.company.LoginNames, u";zhang;wang;"_s);
    QCOMPARE(c.keys("StaffDel.php").value(u"ID"_s), u"9"_s);
    QCOMPARE(c.t.progress.captions.value(0), u"正在删除用户..."_s);
    QCOMPARE(c.reloads(), 2);
}

void StaffAccountsTest::deleteRefusals_data()
{
    QTest::addColumn<int>("staff");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QStringList>("shown");
    // Staff 0 means nobody is chosen and 5 is the signed-in user; both are refused before any
    // confirmation, so the queued answer is never read.
    QTest::newRow("nobody chosen") << 0 << true << QStringList{u"请先选择要删除的用户！"_s};
    QTest::newRow("oneself") << 5 << true << QStringList{u"不能删除自己！"_s};
    QTest::newRow("answered no") << 7 << false << QStringList{u"您确定要删除用户：(王五)?"_s};
}

void StaffAccountsTest::deleteRefusals()
{
    QFETCH(int, staff);
    QFETCH(bool, yes);
    QFETCH(QStringList, shown);
    Client c;
    c.t.prompter.yesNo.enqueue(yes);
    QVERIFY(!::DeleteStaff(c.session, staff));
    QCOMPARE(c.t.prompter.shown, shown);
    QCOMPARE(c.server.count(ProviderStaffModi), 0);
    QCOMPARE(c.count("StaffDel.php"), 0);
}

// Staff 7 (wang) is removed from the provider list first. When the company refuses, the old list
// is posted back and the session list ends unchanged. The error is the second message shown, after
// the confirmation.
void StaffAccountsTest::failedDeletePutsTheProviderListBack()
{
    Client c;
    c.server.on(Page("StaffDel.php"), Framed(u"ERROR:不能删除最后一个管理员<BR>"_s));
    QVERIFY(!::DeleteStaff(c.session, 7));
    QCOMPARE(c.t.prompter.shown.value(1), u"企业数据库添加/修改员工信息失败:不能删除最后一个管理员"_s);
    QCOMPARE(c.providerLists(), (QStringList{u"zhang;zhao"_s, u"zhang;wang;zhao"_s}));
    QCOMPARE(c.session.company.LoginNames, u";zhang;wang;zhao;"_s);
    QCOMPARE(c.count("UserModi.php"), 2);
    QCOMPARE(c.reloads(), 1);
    QVERIFY(!c.t.progress.isShowing());
}

QTEST_GUILESS_MAIN(StaffAccountsTest)
#include "StaffAccountsTest.moc"
