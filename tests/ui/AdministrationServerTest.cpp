// An administrator's first day against a running zentrel-server with the demo company: every
// administration step through the client's own operations, then what each new staff member
// sees when he signs in.

#include "DemoServer.h"
#include "SignedInClient.h"
#include "org/OrgPayload.h"

#include "net/Requests.h"
#include "org/AccountChanges.h"
#include "org/DepartmentAdmin.h"
#include "org/Rights.h"
#include "org/RightsEditors.h"
#include "org/StaffAccounts.h"
#include "org/StaffOrder.h"
#include "org/StaffOrderEditor.h"
#include "store/Grid.h"
#include "tasks/TaskDownload.h"
#include "ui/MainWindowLogic.h"
#include "ui/TreeMenus.h"

#include <QTest>

namespace {

int DeptId(const Organisation& org, const QString& name)
{
    for (const DepartmentRec& dept : org.Departments)
        if (dept.DeptName == name && dept.DeptID != 0)
            return dept.DeptID;
    return 0;
}

int StaffId(const Organisation& org, const QString& login)
{
    for (const MemberRec& member : org.Departments.constFirst().Members)
        if (member.StaffTag == login)
            return member.StaffID;
    return 0;
}

QStringList Texts(const QList<OrgBoxItem>& items)
{
    QStringList texts;
    for (const OrgBoxItem& item : items)
        texts << item.text;
    return texts;
}

// Adds an account through the staff record editor; its staff ID, 0 on failure.
int AddStaff(Session& session, const QString& name, const QString& login, const QString& password)
{
    StaffRecordEditor editor(session);
    editor.newRecord();
    editor.editBox(StaffRecordEditor::NameBox, name);
    editor.editBox(StaffRecordEditor::LoginBox, login);
    editor.editBox(StaffRecordEditor::PasswordBox, password);
    const QString error = editor.SaveStaffRecord();
    if (!error.isEmpty())
        qWarning("%s", qPrintable(error));
    return error.isEmpty() ? editor.staffId() : 0;
}

// A staff member signed in as the program does, with the main window's rules for the menus.
struct Member {
    SignedInClient c;
    MainWindowLogic logic{c.session, false};
    TreeMenus menus{c.session, logic};
    bool signedIn = false;
    Member(const QString& site, const QString& login, const QString& password)
    {
        c.session.settings.set(HideRestrictedSetting, u"1"_s);
        signedIn = c.signIn(site, login, password);
    }
    TreeMenus::Item item(const QString& key, const QString& name) const
    {
        for (const TreeMenus::Item& i : menus.popupFor(key).items)
            if (i.name == name)
                return i;
        return {TreeMenus::Command::StaffInfo, {}, {}, false, false};
    }
};

}  // namespace

class AdministrationServerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void firstDay();

private:
    DemoServer server_;
};

void AdministrationServerTest::initTestCase()
{
    QVERIFY(server_.start());
}

void AdministrationServerTest::firstDay()
{
    SignedInClient admin;
    QVERIFY(admin.signIn(server_.site(), u"admin"_s, u"admin123"_s));
    Session& s = admin.session;
    ScriptedPrompter& prompter = admin.t.prompter;

    // Two departments, one nested under the other.
    prompter.inputs << u"研发中心"_s << u"测试部&QA"_s;
    QCOMPARE(AddDepartment(s), QString());
    QCOMPARE(AddDepartment(s), QString());
    const int research = DeptId(s.organisation, u"研发中心"_s);
    const int testing = DeptId(s.organisation, u"测试部＆QA"_s);
    QVERIFY(research > 0 && testing > 0);
    prompter.inputs << u"研发中心"_s;
    QCOMPARE(AddDepartment(s), u"该名称已经存在！"_s);
    QCOMPARE(MoveDepartment(s, testing, research), QString());
    QCOMPARE(MoveDepartment(s, research, testing), u"移动部门失败：不能移到自己或下级部门之下"_s);

    // Three accounts: a Chinese name with a login with a dot, then two more.
    const int wang = AddStaff(s, u"王小明"_s, u"wang.xm"_s, u"pw-wang"_s);
    const int alice = AddStaff(s, u"Alice"_s, u"alice"_s, u"pw-alice"_s);
    const int bob = AddStaff(s, u"Bob"_s, u"bob"_s, u"pw-bob"_s);
    QVERIFY(wang > 0 && alice > 0 && bob > 0);
    QCOMPARE(AddStaff(s, u"另一个"_s, u"alice"_s, u"x1"_s), 0);
    QVERIFY(s.company.LoginNames.contains(u";wang.xm;alice;bob;"_s));

    // Into their departments; Bob moves on from 销售部 to 测试部.
    QCOMPARE(MoveStaff(s, wang, 0, research), QString());
    QCOMPARE(MoveStaff(s, alice, 0, testing), QString());
    QCOMPARE(MoveStaff(s, bob, 0, 4), QString());
    QCOMPARE(MoveStaff(s, bob, 4, testing), QString());
    QVERIFY(SetManager(s, wang, research, true));

    // Alice may view 李明's work; she becomes the second administrator.
    ViewRightsEditor rights(s);
    rights.chooseSubject(rights.staff().rowOf(alice));
    QVERIFY(rights.toggle(rights.staff().rowOf(2), StaffRightsGrid::MarkColumn));
    QVERIFY(rights.UploadViewRights());
    AdministratorsEditor admins(s);
    QVERIFY(admins.DownloadAdmins());
    QCOMPARE(admins.staff().markedIds(), QList<int>{1});
    admins.toggle(admins.staff().rowOf(1), StaffRightsGrid::MarkColumn);
    QVERIFY(!admins.UploadAdmins());
    QCOMPARE(prompter.shown.constLast(), u"错误：不能去掉自己的管理权限！"_s);
    admins.toggle(admins.staff().rowOf(1), StaffRightsGrid::MarkColumn);
    admins.toggle(admins.staff().rowOf(alice), StaffRightsGrid::MarkColumn);
    QVERIFY(admins.UploadAdmins());

    // The new departments first, and 王小明 first of all staff.
    DownloadOrganisation(s);
    StaffOrderEditor order(s);
    const auto toTop = [](GridModel& grid, int row) {
        SelectGridRow(grid, row);
        while (StaffOrderEditor::moveSelected(grid, -1)) {
        }
    };
    toTop(order.departments(), order.departments().rowCount() - 1);
    toTop(order.departments(), order.departments().rowCount() - 1);
    for (int row = 0; row < order.staff().rowCount(); ++row)
        if (order.staff().text(row, StaffOrderEditor::StaffIdColumn) == QString::number(wang))
            toTop(order.staff(), row);
    QVERIFY(order.save());
    QCOMPARE(DownloadOrder(s), s.organisation.StaffOrder);
    QVERIFY(s.organisation.DeptOrder.startsWith(u"%1;%2;"_s.arg(research).arg(testing)));
    QVERIFY(s.organisation.StaffOrder.startsWith(QString::number(wang) + u';'));
    QCOMPARE(Render(s.organisation.Tree).value(1), u"E%1<E0 研发中心"_s.arg(research));
    QVERIFY(!::DeleteStaff(s, 1));
    QCOMPARE(prompter.shown.constLast(), u"不能删除自己！"_s);

    // 王小明 manages 研发中心 and so sees 测试部 below it, and nobody else.
    Member w(server_.site(), u"wang.xm"_s, u"pw-wang"_s);
    QVERIFY(w.signedIn);
    QCOMPARE(w.c.session.staff.StaffName, u"王小明"_s);
    QCOMPARE(Texts(ViewableDepartments(w.c.session)), (QStringList{u"研发中心"_s, u"测试部＆QA"_s}));
    QCOMPARE(Texts(ViewableColleagues(w.c.session)), (QStringList{u"Alice"_s, u"Bob"_s}));
    const QStringList wangTree = Render(w.c.session.organisation.Tree);
    QVERIFY(wangTree.contains(u"E%1<E0 研发中心"_s.arg(research)));
    QVERIFY(wangTree.contains(u"E%1<E%2 测试部＆QA"_s.arg(testing).arg(research)));
    QVERIFY(wangTree.contains(u"S%1<E%2 王小明 #wang.xm"_s.arg(wang).arg(research)));
    QVERIFY(wangTree.contains(u"S%1<E%2 Bob #bob"_s.arg(bob).arg(testing)));
    QCOMPARE(w.item(u"S%1"_s.arg(wang), u"Staff_4"_s).text, u"取消部门主管"_s);
    QVERIFY(!w.item(u"S%1"_s.arg(bob), u"Staff_1"_s).enabled);
    QVERIFY(w.item(u"S%1"_s.arg(bob), u"Staff_3"_s).enabled);
    QVERIFY(!w.item(u"S2"_s, u"Staff_3"_s).enabled);
    QVERIFY(!w.menus.mayDrag());
    QVERIFY(DownloadStaffTasks(w.c.session, bob));
    QVERIFY(!DownloadStaffTasks(w.c.session, 2));
    // His own password, changed: the very next request signs with the new one.
    ArmSignInWatch(w.c.session, this, [](const QString&) {});
    QCOMPARE(ChangePassword(w.c.session, PasswordKind::Staff, u"pw-wang"_s, u"新密码"_s, u"新密码"_s), QString());
    QVERIFY(DownloadOrganisation(w.c.session));
    QVERIFY(w.c.session.signInWatch.refusal.isEmpty());
    DisarmSignInWatch(w.c.session, this);
    QVERIFY(Member(server_.site(), u"wang.xm"_s, u"新密码"_s).signedIn);

    // Alice is an administrator now, and may view 李明 by her right as well.
    Member a(server_.site(), u"alice"_s, u"pw-alice"_s);
    QVERIFY(a.signedIn);
    QVERIFY(a.c.session.staff.IsAdmin);
    QCOMPARE(a.c.session.organisation.ViewRights, u"2"_s);
    QVERIFY(a.item(u"S%1"_s.arg(bob), u"Staff_1"_s).enabled);
    QVERIFY(a.menus.mayDrag());
    QCOMPARE(a.c.session.organisation.StaffOrder, s.organisation.StaffOrder);

    // Bob sees nobody's work but his own, and may change nothing.
    Member b(server_.site(), u"bob"_s, u"pw-bob"_s);
    QVERIFY(b.signedIn);
    QVERIFY(ViewableColleagues(b.c.session).isEmpty());
    QVERIFY(ViewableDepartments(b.c.session).isEmpty());
    QVERIFY(!b.item(u"E0"_s, u"Com_1"_s).enabled);
    QVERIFY(!b.item(u"S%1"_s.arg(wang), u"Staff_3"_s).enabled);
    QVERIFY(b.item(u"S%1"_s.arg(wang), u"Staff_2"_s).enabled);
    QVERIFY(!DownloadStaffTasks(b.c.session, wang));

    // Bob leaves: his login no longer signs in.
    prompter.yesNo << true;
    QVERIFY(::DeleteStaff(s, bob));
    QVERIFY(!s.company.LoginNames.contains(u";bob;"_s));
    QCOMPARE(StaffId(s.organisation, u"bob"_s), 0);
    QVERIFY(!Member(server_.site(), u"bob"_s, u"pw-bob"_s).signedIn);
}

QTEST_GUILESS_MAIN(AdministrationServerTest)
#include "AdministrationServerTest.moc"
