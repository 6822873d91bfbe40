/*
 * Exercises the tree's popup menus, menu commands and drag-and-drop against the admin fixture's
 * organisation and a fake server. Each test builds a Menus harness, which wires a MainWindowLogic
 * and a TreeMenus to one session and gives success replies to the three pages that change the
 * tree. A test resolves a node key with targetOf and reads the popup built by popupFor, or it runs
 * a command or a drop. It then checks the fields posted to the server, the treeChanged signal and
 * the logic's page state. Rights come from the session's administrator flag and the
 * hide-restricted setting, both set in the harness constructor.
 */
#include "org/AdminFixture.h"

#include "ui/MainWindowLogic.h"
#include "ui/TreeMenus.h"

#include <QSignalSpy>
#include <QTest>

using namespace AdminFixture;

// Lets TreeMenus::Menu serve as a QTest data column in menuOfEachNode_data and be read back with
// QFETCH.
Q_DECLARE_METATYPE(TreeMenus::Menu)

namespace {

// Success reply shared by every page that changes the tree, so commands and drops get a success
// answer.
const HttpFixture::Reply Ok = Framed(u"SUCCESS:<BR>"_s);

// The tree's menus over the fixture's organisation: 王五 (S7) manages 销售部 (E5), 赵六 is in
// 销售部 (S9) and 北区 (E6_2), 张三 (S5, the user) is at the company level.
struct Menus {
    // Declared first because members are built in declaration order, and logic and menus both take
    // c.session when they are constructed.
    Admin c;
    MainWindowLogic logic{c.session, false};
    TreeMenus menus{c.session, logic};

    // The defaults give an administrator with setting "1"; passing admin=false checks what
    // ordinary staff may do.
    explicit Menus(bool admin = true, const QString& hideSetting = u"1"_s)
    {
        c.session.staff.IsAdmin = admin;
        c.session.settings.set(HideRestrictedSetting, hideSetting);
        // These are exactly the pages that changes() counts, so a test can tell whether any change
        // went out.
        for (const char* page : {"SetManager.php", "DepModiParent.php", "Staff_DepModi.php"})
            c.server.on(Page(page), Ok);
    }
    // Returns the item with the given name from the popup of node key. When no item has that name,
    // it returns a StaffInfo placeholder with empty fields and false flags, so any check that
    // expects true fails.
    TreeMenus::Item item(const QString& key, const QString& name) const
    {
        for (const TreeMenus::Item& i : menus.popupFor(key).items)
            if (i.name == name)
                return i;
        return {TreeMenus::Command::StaffInfo, {}, {}, false, false};
    }
    // Total requests to the three change pages: 0 means nothing was sent, and 1 means exactly one
    // change.
    int changes() const { return c.count("SetManager.php") + c.count("DepModiParent.php") + c.count("Staff_DepModi.php"); }
};

// Flattens items to "name text" strings, for example Com_0 followed by a space and its caption, so
// one comparison checks names, captions and order together.
QStringList Texts(const QList<TreeMenus::Item>& items)
{
    QStringList texts;
    for (const TreeMenus::Item& item : items)
        texts << item.name + u' ' + item.text;
    return texts;
}

}  // namespace

class TreeMenusTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void menuOfEachNode_data();
    void menuOfEachNode();
    void managerCaptions_data();
    void managerCaptions();
    void rights_data();
    void rights();
    void managerCommandsToggle();
    void staffTasksOpenTheColleaguePage();
    void drops_data();
    void drops();
};

// E0 is the company, other E keys are departments and S keys are staff. E6_2 is a further node of
// staff 9 inside department 6, so it opens the staff menu with deptId 6. deptId is the department
// holding the staff node: 5 for S7, and 0 for S5 at the company level. An unknown key such as E99
// gives Menu::None with both ids zero.
void TreeMenusTest::menuOfEachNode_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<TreeMenus::Menu>("menu");
    QTest::addColumn<int>("staffId");
    QTest::addColumn<int>("deptId");
    QTest::newRow("company") << u"E0"_s << TreeMenus::Menu::Company << 0 << 0;
    QTest::newRow("department") << u"E6"_s << TreeMenus::Menu::Department << 0 << 6;
    QTest::newRow("staff") << u"S7"_s << TreeMenus::Menu::Staff << 7 << 5;
    QTest::newRow("a staff member's further node") << u"E6_2"_s << TreeMenus::Menu::Staff << 9 << 6;
    QTest::newRow("staff at the company level") << u"S5"_s << TreeMenus::Menu::Staff << 5 << 0;
    QTest::newRow("no node") << u"E99"_s << TreeMenus::Menu::None << 0 << 0;
}

// Checks the resolved target, then that the popup uses the menu's caption and has one item per
// design item. For Company and Department it also pins the exact names, captions and order.
void TreeMenusTest::menuOfEachNode()
{
    QFETCH(QString, key);
    QFETCH(TreeMenus::Menu, menu);
    QFETCH(int, staffId);
    QFETCH(int, deptId);
    Menus m;
    const TreeMenus::Target target = m.menus.targetOf(key);
    QCOMPARE(target.menu, menu);
    QCOMPARE(target.staffId, staffId);
    QCOMPARE(target.deptId, deptId);
    const TreeMenus::Popup popup = m.menus.popupFor(key);
    QCOMPARE(popup.caption, TreeMenus::menuCaption(menu));
    QCOMPARE(popup.items.size(), TreeMenus::designItems(menu).size());
    if (menu == TreeMenus::Menu::Company)
        QCOMPARE(Texts(popup.items), (QStringList{u"Com_0 新增员工"_s, u"Com_1 新增部门"_s, u"Com_2 修改名称"_s}));
    if (menu == TreeMenus::Menu::Department)
        QCOMPARE(Texts(popup.items), (QStringList{u"DNode_0 部门更名"_s, u"DNode_1 部门任务"_s, u"DNode_2 删除本部门"_s}));
}

// Staff_4 is the department-manager item and Staff_5 the company-manager item, and each caption
// switches between its set and cancel form with the member's current role. S7 manages department
// 5, so its first caption is the cancel form. S5 has no department, so Staff_4 is disabled there.
void TreeMenusTest::managerCaptions_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("companyManager");
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<bool>("departmentItemEnabled");

    QTest::newRow("manages the department") << u"S7"_s << false << QStringList{u"取消部门主管"_s, u"设置公司主管"_s} << true;
    QTest::newRow("member, not manager") << u"E6_2"_s << false << QStringList{u"设为部门主管"_s, u"设置公司主管"_s}
                                         << true;
    QTest::newRow("company manager") << u"S9"_s << true << QStringList{u"设为部门主管"_s, u"取消公司主管"_s} << true;
    QTest::newRow("at the company level") << u"S5"_s << false << QStringList{u"设为部门主管"_s, u"设置公司主管"_s}
                                          << false;
}

void TreeMenusTest::managerCaptions()
{
    QFETCH(QString, key);
    QFETCH(bool, companyManager);
    QFETCH(QStringList, captions);
    QFETCH(bool, departmentItemEnabled);
    Menus m;
    // Only the S9 row sets this flag to true, and only that row expects the company caption to
    // flip, so this member entry is the one S9 resolves to. The flag is changed after the harness
    // is built and before any popup is read.
    m.c.session.organisation.Departments[0].Members[2].IsCompanyManager = companyManager;
    QCOMPARE((QStringList{m.item(key, u"Staff_4"_s).text, m.item(key, u"Staff_5"_s).text}), captions);
    QCOMPARE(m.item(key, u"Staff_4"_s).enabled, departmentItemEnabled);
}

// An ordinary user with setting "0" has the restricted Staff_1 hidden, and with setting "1" sees
// the restricted Com_1 shown but disabled. Staff_2 is open to everyone. Staff_3 and DNode_1 are
// enabled only for the administrator, and Staff_3 stays disabled on S5, the user's own node.
void TreeMenusTest::rights_data()
{
    QTest::addColumn<bool>("admin");
    QTest::addColumn<QString>("hideSetting");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("item");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("enabled");

    QTest::newRow("administrator edits") << true << u"0"_s << u"S7"_s << u"Staff_0"_s << true << true;
    QTest::newRow("others: hidden") << false << u"0"_s << u"S7"_s << u"Staff_1"_s << false << false;
    QTest::newRow("others: shown disabled") << false << u"1"_s << u"E0"_s << u"Com_1"_s << true << false;
    QTest::newRow("information for everybody") << false << u"0"_s << u"S7"_s << u"Staff_2"_s << true << true;
    QTest::newRow("tasks of a colleague one may not view") << false << u"0"_s << u"S7"_s << u"Staff_3"_s << true
                                                           << false;
    QTest::newRow("tasks of a colleague the administrator views") << true << u"0"_s << u"S7"_s << u"Staff_3"_s << true
                                                                  << true;
    QTest::newRow("own tasks are on the own page") << true << u"0"_s << u"S5"_s << u"Staff_3"_s << true << false;
    QTest::newRow("a department one may not view") << false << u"0"_s << u"E5"_s << u"DNode_1"_s << true << false;
    QTest::newRow("a department the administrator views") << true << u"0"_s << u"E5"_s << u"DNode_1"_s << true
                                                          << true;
}

void TreeMenusTest::rights()
{
    QFETCH(bool, admin);
    QFETCH(QString, hideSetting);
    QFETCH(QString, key);
    QFETCH(QString, item);
    QFETCH(bool, visible);
    QFETCH(bool, enabled);
    Menus m(admin, hideSetting);
    QCOMPARE(m.item(key, item).visible, visible);
    QCOMPARE(m.item(key, item).enabled, enabled);
    // For every row, dragging in the tree is allowed exactly when the session is an administrator.
    QCOMPARE(m.menus.mayDrag(), admin);
}

// Runs both manager commands and checks the fields posted to SetManager.php: ID is the staff
// member, DID the department and Man the new role. For S7 in department 5 the toggle sends Man 0.
// For staff 9 at the company level it sends DID 0 and Man -1.
void TreeMenusTest::managerCommandsToggle()
{
    Menus m;
    QSignalSpy treeChanged(&m.logic, &MainWindowLogic::treeChanged);
    // The reload brings 王五 no longer managing.
    m.c.server.on(Page("DepAllDown.php"),
                  Framed(QString(Payload).replace(u"5[+]7[+]1"_s, u"5[+]7[+]0"_s)));
    m.menus.run(TreeMenus::Command::DepartmentManager, m.menus.targetOf(u"S7"_s));
    WireFields keys = m.c.keys("SetManager.php");
    QCOMPARE(keys.value(u"ID"_s), u"7"_s);
    QCOMPARE(keys.value(u"DID"_s), u"5"_s);
    QCOMPARE(keys.value(u"Man"_s), u"0"_s);
    // The post is followed by a reload and a single treeChanged. S7's caption then shows the set
    // form again, which shows the popup is rebuilt from the reloaded data.
    QCOMPARE(treeChanged.size(), 1);
    QCOMPARE(m.item(u"S7"_s, u"Staff_4"_s).text, u"设为部门主管"_s);

    // The further node E6_2 resolves to staff 9, so the command acts on that member.
    m.menus.run(TreeMenus::Command::CompanyManager, m.menus.targetOf(u"E6_2"_s));
    keys = m.c.keys("SetManager.php");
    QCOMPARE(keys.value(u"ID"_s), u"9"_s);
    QCOMPARE(keys.value(u"DID"_s), u"0"_s);
    QCOMPARE(keys.value(u"Man"_s), u"-1"_s);

    // A fresh non-administrator harness: the command is refused and no change page is requested.
    Menus other(false);
    other.menus.run(TreeMenus::Command::CompanyManager, other.menus.targetOf(u"S7"_s));
    QCOMPARE(other.changes(), 0);
}

// Running StaffTasks on the further node E6_2 switches the logic to the colleague page, filtered
// on staff 9. TaskView.php is given a success reply for any request the switch makes.
void TreeMenusTest::staffTasksOpenTheColleaguePage()
{
    Menus m;
    m.c.server.on(Page("TaskView.php"), Framed(u"SUCCESS:<BR>"_s));
    m.menus.run(TreeMenus::Command::StaffTasks, m.menus.targetOf(u"E6_2"_s));
    QCOMPARE(m.logic.currentPage(), int(MainWindowLogic::ColleaguePage));
    QCOMPARE(m.logic.filter(MainWindowLogic::ColleaguePage).subjectId, 9);
}

// page names the single request an accepted drop sends, and keys lists its field values in the
// order drops() reads them; an empty page means the drop is refused. E6 sits under E5, so dropping
// E5 onto E6 would create a cycle. Dropping E6 onto E5, or S7 onto E5, changes nothing.
void TreeMenusTest::drops_data()
{
    QTest::addColumn<bool>("admin");
    QTest::addColumn<QString>("dragged");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QStringList>("keys");

    QTest::newRow("department to the company") << true << u"E6"_s << u"E0"_s << QByteArray("DepModiParent.php")
                                               << QStringList{u"6"_s, u"0"_s};
    QTest::newRow("staff between departments") << true << u"S7"_s << u"E6"_s << QByteArray("Staff_DepModi.php")
                                               << QStringList{u"7"_s, u"5"_s, u"6"_s};
    // The old department sent is 6, the department of the dragged further node.
    QTest::newRow("a further node from its own department") << true << u"E6_2"_s << u"E0"_s
                                                            << QByteArray("Staff_DepModi.php")
                                                            << QStringList{u"9"_s, u"6"_s, u"0"_s};
    QTest::newRow("onto itself") << true << u"E5"_s << u"E5"_s << QByteArray() << QStringList{};
    QTest::newRow("under its own descendant") << true << u"E5"_s << u"E6"_s << QByteArray() << QStringList{};
    QTest::newRow("onto a staff node") << true << u"E6"_s << u"S7"_s << QByteArray() << QStringList{};
    QTest::newRow("onto a further staff node") << true << u"S7"_s << u"E6_2"_s << QByteArray() << QStringList{};
    QTest::newRow("where it already is") << true << u"E6"_s << u"E5"_s << QByteArray() << QStringList{};
    QTest::newRow("staff into its own department") << true << u"S7"_s << u"E5"_s << QByteArray() << QStringList{};
    QTest::newRow("not an administrator") << false << u"S7"_s << u"E6"_s << QByteArray() << QStringList{};
}

// An accepted drop must post exactly one change and emit treeChanged once; a refused drop posts
// nothing and emits nothing.
void TreeMenusTest::drops()
{
    QFETCH(bool, admin);
    QFETCH(QString, dragged);
    QFETCH(QString, target);
    QFETCH(QByteArray, page);
    QFETCH(QStringList, keys);
    Menus m(admin);
    QSignalSpy treeChanged(&m.logic, &MainWindowLogic::treeChanged);
    m.menus.dropped(dragged, target);
    QCOMPARE(m.changes(), page.isEmpty() ? 0 : 1);
    QCOMPARE(treeChanged.size(), page.isEmpty() ? 0 : 1);
    if (page.isEmpty())
        return;
    const WireFields sent = m.c.keys(page.constData());
    // DepModiParent.php carries the department ID and its new parent FID. Staff_DepModi.php
    // carries the staff ID, the old department OID and the new department NID.
    const QStringList names = page == "DepModiParent.php" ? QStringList{u"ID"_s, u"FID"_s}
                                                          : QStringList{u"ID"_s, u"OID"_s, u"NID"_s};
    for (qsizetype i = 0; i < names.size(); ++i)
        QCOMPARE(sent.value(names[i]), keys[i]);
}

QTEST_GUILESS_MAIN(TreeMenusTest)
#include "TreeMenusTest.moc"
