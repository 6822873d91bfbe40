/*
 * Drives the department and staff commands (add, rename, delete, move, set manager, move staff)
 * against the AdminFixture's scripted HTTP server, which replies per page. A prompter feeds queued
 * typed text and yes/no answers and records every message shown, and a progress window records its
 * captions. Each test builds a fresh Admin, so pages, queues and counters start empty. The
 * fixture's reload counter already reads one before any command runs, so the tests subtract one,
 * or compare against one, to get the reloads a command caused.
 */
#include "AdminFixture.h"

#include "base/Settings.h"
#include "org/DepartmentAdmin.h"

#include <QTest>

using namespace AdminFixture;

// Registering the reply type lets QTest carry it as a data-table column.
Q_DECLARE_METATYPE(HttpFixture::Reply)

namespace {

// A framed "SUCCESS:" line, the reply the server gives when a change is accepted.
const HttpFixture::Reply Ok = Framed(u"SUCCESS:<BR>"_s);

}  // namespace

class DepartmentAdminTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void addDepartment_data();
    void addDepartment();
    void namesAreEncoded_data();
    void namesAreEncoded();
    void renameIsRefusedLocally_data();
    void renameIsRefusedLocally();
    void deleteDepartment_data();
    void deleteDepartment();
    void moveDepartmentChangesTheModelOnly();
    void failedChangesLeaveTheModel_data();
    void failedChangesLeaveTheModel();
    void managerAndStaffMoveReload();
    void aClosedProgressWindowShowsNothing();
};

// Columns: the text typed at the name prompt, the server's reply, how many DepAdd.php requests go
// out, the message shown after the prompt (empty for none), and the reloads that follow.
void DepartmentAdminTest::addDepartment_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<HttpFixture::Reply>("reply");
    QTest::addColumn<int>("requests");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("reloads");

    QTest::newRow("added, then the organisation reloads") << u"研发部"_s << Ok << 1 << QString() << 1;
    QTest::newRow("spaces only send nothing") << u"   "_s << Ok << 0 << QString() << 0;
    // An "ERROR:" reply is shown without its prefix and trailing <BR>.
    QTest::newRow("the server's refusal") << u"销售部"_s << Framed(u"ERROR:该名称已经存在！<BR>"_s) << 1
                                          << u"该名称已经存在！"_s << 0;
    // Any other reply is reported by its first line, here "busy".
    QTest::newRow("neither success nor error: the first line") << u"x"_s << Framed(u"busy<BR>"_s) << 1 << u"busy"_s
                                                               << 0;
    // A missing page is tried three times before the network-failure message is shown.
    QTest::newRow("server gone") << u"x"_s << NotFound() << 3 << u"部门添加失败，请检查网络状况！"_s << 0;
}

void DepartmentAdminTest::addDepartment()
{
    QFETCH(QString, typed);
    QFETCH(HttpFixture::Reply, reply);
    QFETCH(int, requests);
    QFETCH(QString, message);
    QFETCH(int, reloads);
    Admin c;
    c.server.on(Page("DepAdd.php"), reply);
    c.t.prompter.inputs.enqueue(typed);

    // The command returns the message it showed, so an empty string means success or a silent
    // stop.
    QCOMPARE(AddDepartment(c.session), message);
    QCOMPARE(c.count("DepAdd.php"), requests);
    QCOMPARE(c.reloads() - 1, reloads);
    // The name prompt is always shown first; a message, if any, follows it.
    QCOMPARE(c.t.prompter.shown, message.isEmpty() ? QStringList{u"请输入部门名称："_s}
                                                   : QStringList({u"请输入部门名称："_s, message}));
    // The progress caption is checked only when a request went out, and the window must be closed
    // again once the reply is in.
    if (requests > 0) {
        QCOMPARE(c.t.progress.captions.value(0), u"正在添加部门(关闭进度条可终止本操作)..."_s);
        QVERIFY(!c.t.progress.isShowing());
    }
}

void DepartmentAdminTest::namesAreEncoded_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("ampersand") << u"研发&测试"_s;
    QTest::newRow("hash and percent") << u"A#1 50%"_s;
    QTest::newRow("quotes") << u"\"甲\"'乙'"_s;
    QTest::newRow("100 characters") << QString(100, u'部');
}

// A name sent as typed was cut at its "&" or "#"; encoded, the server reads what was typed
// ("&" becomes the full-width "＆", as in every other value).
void DepartmentAdminTest::namesAreEncoded()
{
    QFETCH(QString, name);
    QString expected = name;
    expected.replace(u'&', u'＆');
    Admin c;
    c.server.on(Page("DepAdd.php"), Ok);
    c.server.on(Page("DepRename.php"), Ok);
    // One queued name answers the add prompt, the other the rename prompt.
    c.t.prompter.inputs << name << name;

    QCOMPARE(AddDepartment(c.session), QString());
    QCOMPARE(c.keys("DepAdd.php").value(u"Name"_s), expected);
    QCOMPARE(RenameDepartment(c.session, 5, u"销售部"_s), QString());
    const WireFields rename = c.keys("DepRename.php");
    QCOMPARE(rename.value(u"ID"_s), u"5"_s);
    QCOMPARE(rename.value(u"NName"_s), expected);
    QCOMPARE(rename.size(), 8);  // MyID, PSD, ID, NName and the token's four: nothing cut off
}

// Renames department 5, currently "销售部", and checks which typed names are settled without asking
// the server.
void DepartmentAdminTest::renameIsRefusedLocally_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("requests");

    // A name already used by another department is refused locally, with the same wording the
    // server uses.
    QTest::newRow("another department's name") << u"北区"_s << u"该名称已经存在！"_s << 0;
    // Surrounding spaces are trimmed, so this equals the current name: nothing is sent or shown.
    QTest::newRow("the current name") << u" 销售部 "_s << QString() << 0;
    QTest::newRow("empty") << u" "_s << QString() << 0;
    // 赵六's second node has the key "E6_2" but is no department.
    QTest::newRow("a staff member's name is free") << u"赵六"_s << QString() << 1;
}

void DepartmentAdminTest::renameIsRefusedLocally()
{
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(int, requests);
    Admin c;
    // Confirms the fixture tree has a staff node keyed E6_2, so the last row proves staff nodes
    // don't count as taken names.
    QVERIFY(Render(c.session.organisation.Tree).contains(u"E6_2<E6 赵六 #zhao"_s));
    c.server.on(Page("DepRename.php"), Ok);
    c.t.prompter.inputs.enqueue(typed);
    QCOMPARE(RenameDepartment(c.session, 5, u"销售部"_s), message);
    QCOMPARE(c.count("DepRename.php"), requests);
}

// Columns: the department ID to delete, the answer to the confirmation, the server's reply, every
// message shown in order, and the reloads caused.
void DepartmentAdminTest::deleteDepartment_data()
{
    QTest::addColumn<int>("dept");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<HttpFixture::Reply>("reply");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<int>("reloads");

    const QString question = u"您确定要删除部门“北区”？"_s;
    QTest::newRow("deleted") << 6 << true << Ok << QStringList{question} << 1;
    // ID 0, the company itself, is turned down before any question or request.
    QTest::newRow("the company: nothing asked") << 0 << true << Ok << QStringList{} << 0;
    // Answering no ends the command with no request.
    QTest::newRow("answered no") << 6 << false << Ok << QStringList{question} << 0;
    QTest::newRow("refused") << 6 << true << Framed(u"ERROR:该部门还有下级部门<BR>"_s)
                             << QStringList{question, u"该部门还有下级部门"_s} << 0;
    QTest::newRow("busy") << 6 << true << Framed(u"busy<BR>"_s) << QStringList{question, u"busy"_s} << 0;
    // Unlike adding, deletion reports a missing page with the short network-error message.
    QTest::newRow("server gone") << 6 << true << NotFound() << QStringList{question, u"网络错误！"_s} << 0;
}

void DepartmentAdminTest::deleteDepartment()
{
    QFETCH(int, dept);
    QFETCH(bool, yes);
    QFETCH(HttpFixture::Reply, reply);
    QFETCH(QStringList, shown);
    QFETCH(int, reloads);
    Admin c;
    c.server.on(Page("DepDel.php"), reply);
    c.t.prompter.yesNo.enqueue(yes);
    DeleteDepartment(c.session, dept);
    QCOMPARE(c.t.prompter.shown, shown);
    QCOMPARE(c.reloads() - 1, reloads);
    // The ID field is only checked when a request went out; the company and "no" rows send none.
    if (c.count("DepDel.php"))
        QCOMPARE(c.keys("DepDel.php").value(u"ID"_s), u"6"_s);
}

void DepartmentAdminTest::moveDepartmentChangesTheModelOnly()
{
    Admin c;
    c.server.on(Page("DepModiParent.php"), Ok);
    // A second entry with the same ID stays as it was.
    c.session.organisation.Departments << DepartmentRec{6, 5, u"北区"_s, {}, {}};

    // Moving 6 under 0 is applied to the local model and tree rather than by reloading, so the
    // reload count stays at its starting one.
    QCOMPARE(MoveDepartment(c.session, 6, 0), QString());
    const WireFields keys = c.keys("DepModiParent.php");
    QCOMPARE(keys.value(u"ID"_s), u"6"_s);
    QCOMPARE(keys.value(u"FID"_s), u"0"_s);
    QCOMPARE(c.reloads(), 1);
    // Only the first entry with ID 6 (index 2) gets the new parent; the appended duplicate at
    // index 3 keeps parent 5.
    QCOMPARE(c.session.organisation.Departments[2].ParentID, 0);
    QCOMPARE(c.session.organisation.Departments[3].ParentID, 5);
    QVERIFY(Render(c.session.organisation.Tree).contains(u"E6<E0 北区"_s));
}

// Columns: the page that fails, its reply, and the message shown. That message is the command's
// own prefix plus the server's error text, "未知错误" when no success line came, or the network-error
// text.
void DepartmentAdminTest::failedChangesLeaveTheModel_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<HttpFixture::Reply>("reply");
    QTest::addColumn<QString>("message");

    const HttpFixture::Reply refused = Framed(u"ERROR:不能移到自己或下级部门之下<BR>"_s);
    QTest::newRow("department under its own descendant") << QByteArray("DepModiParent.php") << refused
                                                         << u"移动部门失败：不能移到自己或下级部门之下"_s;
    QTest::newRow("department, server gone") << QByteArray("DepModiParent.php") << NotFound()
                                             << u"移动部门失败：网络错误！"_s;
    QTest::newRow("staff, refused") << QByteArray("Staff_DepModi.php") << Framed(u"ERROR:员工不存在<BR>"_s)
                                    << u"移动员工失败：员工不存在"_s;
    QTest::newRow("staff, no success") << QByteArray("Staff_DepModi.php") << Framed(u"<BR>"_s)
                                       << u"移动员工失败：未知错误"_s;
    QTest::newRow("manager, refused") << QByteArray("SetManager.php") << Framed(u"ERROR:员工不是该部门成员<BR>"_s)
                                      << u"主管设置失败：员工不是该部门成员"_s;
}

void DepartmentAdminTest::failedChangesLeaveTheModel()
{
    QFETCH(QByteArray, page);
    QFETCH(HttpFixture::Reply, reply);
    QFETCH(QString, message);
    Admin c;
    c.server.on(ScriptedFolder + page, reply);
    // A copy taken before the call, so the model can be compared after the failure.
    const Organisation before = c.session.organisation;

    // Each page is reached through its own command: moving department 5 under 6, moving staff 7
    // from 5 to 6, or making staff 9 manager of 5. SetManager returns only a flag, so its message
    // is checked through the prompter.
    if (page == "DepModiParent.php")
        QCOMPARE(MoveDepartment(c.session, 5, 6), message);
    else if (page == "Staff_DepModi.php")
        QCOMPARE(MoveStaff(c.session, 7, 5, 6), message);
    else
        QVERIFY(!SetManager(c.session, 9, 5, true));
    QCOMPARE(c.t.prompter.shown, QStringList{message});
    // A failure causes no reload and must leave departments and tree exactly as they were.
    QCOMPARE(c.reloads(), 1);
    QCOMPARE(c.session.organisation.Departments, before.Departments);
    QCOMPARE(Render(c.session.organisation.Tree), Render(before.Tree));
}

void DepartmentAdminTest::managerAndStaffMoveReload()
{
    Admin c;
    c.server.on(Page("SetManager.php"), Ok);
    c.server.on(Page("Staff_DepModi.php"), Ok);

    // Making staff 9 manager of department 0 sends Man=-1 for true; clearing a manager below sends
    // 0.
    QVERIFY(SetManager(c.session, 9, 0, true));
    WireFields keys = c.keys("SetManager.php");
    QCOMPARE(keys.value(u"ID"_s), u"9"_s);
    QCOMPARE(keys.value(u"DID"_s), u"0"_s);
    QCOMPARE(keys.value(u"Man"_s), u"-1"_s);
    QVERIFY(SetManager(c.session, 7, 5, false));
    QCOMPARE(c.keys("SetManager.php").value(u"Man"_s), u"0"_s);
    // A department ID of -1 is rejected before sending, so the request count stays at two.
    QVERIFY(!SetManager(c.session, 7, -1, true));
    QCOMPARE(c.count("SetManager.php"), 2);

    QCOMPARE(MoveStaff(c.session, 5, 0, 6), QString());
    keys = c.keys("Staff_DepModi.php");
    QCOMPARE(keys.value(u"ID"_s), u"5"_s);
    QCOMPARE(keys.value(u"OID"_s), u"0"_s);
    QCOMPARE(keys.value(u"NID"_s), u"6"_s);
    // One starting reload plus one for each of the three accepted changes: 1 + 2 + 1 = 4.
    QCOMPARE(c.reloads(), 4);
    QVERIFY(c.t.prompter.shown.isEmpty());
}

void DepartmentAdminTest::aClosedProgressWindowShowsNothing()
{
    Admin c;
    HttpFixture::Reply hang;
    // A reply that never arrives keeps the request open until the progress window is closed.
    hang.never = true;
    c.server.on(Page("DepAdd.php"), hang);
    c.t.prompter.inputs.enqueue(u"研发部"_s);
    // Closing the progress window as soon as the request reaches the server stands in for the user
    // cancelling.
    connect(&c.server, &HttpFixture::requestReceived, &c.t.progress, &FakeProgress::cancelByUser);

    // Cancelling counts as neither success nor failure: nothing is returned or shown, no retry is
    // made and no reload follows.
    QCOMPARE(AddDepartment(c.session), QString());
    QCOMPARE(c.count("DepAdd.php"), 1);
    QCOMPARE(c.reloads(), 1);
    QCOMPARE(c.t.prompter.shown, QStringList{u"请输入部门名称："_s});
}

QTEST_GUILESS_MAIN(DepartmentAdminTest)
#include "DepartmentAdminTest.moc"
