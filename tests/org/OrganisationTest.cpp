/*
 * Exercises the organisation parser and the tree built from it, using payloads made by OrgPayload.
 * Parsing gives a department list whose entry 0 is the company, holding every staff member,
 * followed by the departments in payload order. FillOrganisationTree then lays out company,
 * department and staff nodes with keys such as "E5", "S7" and "E6_2". The tests pin down how odd
 * input is handled (unknown parents, cycles, short lines, repeated staff), how memberships set
 * manager flags, which payloads fail to parse, and the lookup helpers.
 */
#include "OrgPayload.h"

#include <QTest>

namespace {

// Department 5 under the company and 6 under 5; the fourth field is free text.
const QStringList SalesNorth{u"5[+]0[+]Sales[+]x"_s, u"6[+]5[+]North[+]x"_s};
// Staff 7, "Wang", with tag "i".
const QStringList Wang{u"7[+]Wang[+]i"_s};

}  // namespace

class OrganisationTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tree_data();
    void tree();
    void nodeKinds();
    void managerFlags_data();
    void managerFlags();
    void parseKeepsFieldsAndOrder();
    void malformedPayloads_data();
    void malformedPayloads();
    void addDepartmentNodeReturnsExistingNode();
    void departmentsOfStaff();
};

void OrganisationTest::tree_data()
{
    QTest::addColumn<QStringList>("departments");
    QTest::addColumn<QStringList>("staff");
    QTest::addColumn<QStringList>("memberships");
    QTest::addColumn<QStringList>("nodes");

    // Memberships read "department[+]staff[+]flag".
    QTest::newRow("member of a sub-department")
        << SalesNorth << Wang << QStringList{u"6[+]7[+]1"_s}
        << QStringList{u"E0< 示范公司"_s, u"E5<E0 Sales"_s, u"E6<E5 North"_s, u"S7<E6 Wang #i"_s};
    // Wang's S node goes under Sales because Sales comes first in the departments array, though
    // the North membership is listed first; the second node is keyed E6_2.
    QTest::newRow("second membership: array order decides which node is S")
        << SalesNorth << Wang << QStringList{u"6[+]7[+]1"_s, u"5[+]7[+]0"_s}
        << QStringList{u"E0< 示范公司"_s, u"E5<E0 Sales"_s, u"S7<E5 Wang #i"_s, u"E6<E5 North"_s,
                       u"E6_2<E6 Wang #i"_s};
    // Department 0 is the company, so a membership there puts the staff node under the root.
    QTest::newRow("company manager of no department hangs under the root")
        << SalesNorth << Wang << QStringList{u"0[+]7[+]1"_s}
        << QStringList{u"E0< 示范公司"_s, u"E5<E0 Sales"_s, u"E6<E5 North"_s, u"S7<E0 Wang #i"_s};
    // Parent 99 names no department, so Orphan hangs under the root; Wang, with no memberships,
    // does too.
    QTest::newRow("parent naming no department")
        << QStringList{u"8[+]99[+]Orphan[+]x"_s} << Wang << QStringList{}
        << QStringList{u"E0< 示范公司"_s, u"E8<E0 Orphan"_s, u"S7<E0 Wang #i"_s};
    QTest::newRow("child listed before its parent")
        << QStringList{SalesNorth[1], SalesNorth[0]} << QStringList{} << QStringList{}
        << QStringList{u"E0< 示范公司"_s, u"E5<E0 Sales"_s, u"E6<E5 North"_s};
    // 5 and 6 name each other as parent and 9 names itself. The loops end with 6 under the root, 5
    // under 6, and 9 under the root.
    QTest::newRow("parent cycles end under the root")
        << QStringList{u"5[+]6[+]A[+]"_s, u"6[+]5[+]B[+]"_s, u"9[+]9[+]Self[+]"_s} << QStringList{} << QStringList{}
        << QStringList{u"E0< 示范公司"_s, u"E6<E0 B"_s, u"E5<E6 A"_s, u"E9<E0 Self"_s};
    // Extra nodes are numbered per department: under North, Wang gets E6_2 and Li gets E6_3.
    QTest::newRow("two members of the same two departments keep unique keys")
        << SalesNorth << QStringList{u"7[+]Wang[+]i"_s, u"8[+]Li[+]j"_s}
        << QStringList{u"5[+]7[+]0"_s, u"5[+]8[+]0"_s, u"6[+]7[+]0"_s, u"6[+]8[+]0"_s}
        << QStringList{u"E0< 示范公司"_s, u"E5<E0 Sales"_s, u"S7<E5 Wang #i"_s, u"S8<E5 Li #j"_s,
                       u"E6<E5 North"_s, u"E6_2<E6 Wang #i"_s, u"E6_3<E6 Li #j"_s};
    // "7[+]0[+]Short" and "8[+]Li" have too few fields and are dropped, and "x" becomes staff 0.
    // The second staff 7 is ignored in favour of the first, and the memberships "5[+]7" (too
    // short) and staff 99 (unknown) are dropped, so Wang hangs under the root.
    QTest::newRow("short lines skipped, non-numbers read as 0, repeated staff once")
        << QStringList{u"5[+]0[+]Sales[+]x"_s, u"7[+]0[+]Short"_s}
        << QStringList{u"7[+]Wang[+]i"_s, u"8[+]Li"_s, u"x[+]Zero[+]z"_s, u"7[+]Again[+]j"_s}
        << QStringList{u"5[+]7"_s, u"5[+]99[+]1"_s}
        << QStringList{u"E0< 示范公司"_s, u"E5<E0 Sales"_s, u"S7<E0 Wang #i"_s, u"S0<E0 Zero #z"_s};
}

void OrganisationTest::tree()
{
    QFETCH(QStringList, departments);
    QFETCH(QStringList, staff);
    QFETCH(QStringList, memberships);
    QFETCH(QStringList, nodes);
    Organisation org = OrgFrom(OrgPayload(departments, staff, memberships));
    QCOMPARE(Render(FillOrganisationTree(org, u"示范公司"_s)), nodes);
    // A second fill starts its place counts afresh.
    QCOMPARE(Render(FillOrganisationTree(org, u"示范公司"_s)), nodes);
}

void OrganisationTest::nodeKinds()
{
    Organisation org = OrgFrom(OrgPayload(SalesNorth, Wang, {u"5[+]7[+]0"_s}));
    const OrgTree tree = FillOrganisationTree(org, u"示范公司"_s);
    // Company, Sales, North and Wang: four nodes.
    QCOMPARE(tree.size(), 4);
    QCOMPARE(tree[0].image, OrgImage::Company);
    QVERIFY(tree[0].expanded);
    // Department nodes carry image value 2; company and department nodes start expanded, staff
    // nodes don't.
    QCOMPARE(int(tree[1].image), 2);
    QVERIFY(tree[1].expanded);
    QCOMPARE(tree[2].image, OrgImage::Staff);
    QVERIFY(!tree[2].expanded);
}

// Only Wang is on staff, so member 0 of the company entry is Wang in every row.
void OrganisationTest::managerFlags_data()
{
    QTest::addColumn<QStringList>("memberships");
    QTest::addColumn<bool>("manager");
    QTest::addColumn<bool>("companyManager");
    QTest::addColumn<QStringList>("departmentMembers");  // "dept:staff", "+M" for a manager

    QTest::newRow("department manager") << QStringList{u"6[+]7[+]1"_s} << true << false << QStringList{u"6:7+M"_s};
    QTest::newRow("plain member") << QStringList{u"6[+]7[+]0"_s} << false << false << QStringList{u"6:7"_s};
    // Only the flag 1 makes a manager; -1 doesn't.
    QTest::newRow("other flag values are no manager")
        << QStringList{u"6[+]7[+]-1"_s} << false << false << QStringList{u"6:7"_s};
    // A company-level membership sets both flags on the company entry and adds no department
    // member.
    QTest::newRow("company manager") << QStringList{u"0[+]7[+]1"_s} << true << true << QStringList{};
    // The company entry is marked for flag 1 even when the department is unknown, and no
    // department gains the member.
    QTest::newRow("unknown department still marks the company entry")
        << QStringList{u"99[+]7[+]1"_s} << true << false << QStringList{};
    // A membership naming staff 8, who is not on staff, changes nothing.
    QTest::newRow("unknown staff skipped") << QStringList{u"6[+]8[+]1"_s} << false << false << QStringList{};
}

void OrganisationTest::managerFlags()
{
    QFETCH(QStringList, memberships);
    QFETCH(bool, manager);
    QFETCH(bool, companyManager);
    QFETCH(QStringList, departmentMembers);
    const Organisation org = OrgFrom(OrgPayload(SalesNorth, Wang, memberships));
    const MemberRec& entry = org.Departments[0].Members.at(0);
    QCOMPARE(entry.IsManager, manager);
    QCOMPARE(entry.IsCompanyManager, companyManager);
    QStringList members;
    // sliced(1) skips the company entry, so only real departments are collected.
    for (const DepartmentRec& dept : org.Departments.sliced(1)) {
        for (const MemberRec& m : dept.Members) {
            QCOMPARE(m.MemberName, u"Wang"_s);
            QCOMPARE(m.StaffTag, u"i"_s);
            QVERIFY(!m.IsCompanyManager);
            members << u"%1:%2%3"_s.arg(dept.DeptID).arg(m.StaffID).arg(m.IsManager ? u"+M"_s : QString());
        }
    }
    QCOMPARE(members, departmentMembers);
}

void OrganisationTest::parseKeepsFieldsAndOrder()
{
    // Departments are listed child first and one has an empty fourth field; the view rights keep
    // their trailing ";".
    const Organisation org = OrgFrom(
        OrgPayload({u"6[+]5[+]North[+]2 人"_s, u"5[+]0[+]Sales[+]"_s}, {u"3[+]Li[+]li"_s, u"7[+]Wang[+]wang"_s}, {},
                   u"3;12;"_s),
        u"公司"_s);
    QCOMPARE(org.Departments.size(), 3);
    // The company entry has ID 0, parent 0, the given name, an empty fourth field and every staff
    // member in payload order.
    QCOMPARE(org.Departments[0], (DepartmentRec{0, 0, u"公司"_s, QString(),
                                                {MemberRec{3, u"Li"_s, u"li"_s}, MemberRec{7, u"Wang"_s, u"wang"_s}}}));
    // Departments keep payload order, so North stays ahead of Sales, and the fourth field is kept
    // as written.
    QCOMPARE(org.Departments[1], (DepartmentRec{6, 5, u"North"_s, u"2 人"_s, {}}));
    QCOMPARE(org.Departments[2].DeptID, 5);
    QCOMPARE(org.ViewRights, u"3;12;"_s);
    QCOMPARE(DepartmentName(org, 5), u"Sales"_s);
    // ID 0 gets no name from this lookup, though the company entry holds one.
    QCOMPARE(DepartmentName(org, 0), QString());
    // An unknown department ID yields index 0, the company entry; an unknown staff ID yields -1.
    QCOMPARE(FindDepartmentIndex(org, 99), 0);
    // Staff indexes count into the company entry's members: 7 is second, at 1.
    QCOMPARE(FindStaffIndex(org, 7), 1);
    QCOMPARE(FindStaffIndex(org, 99), -1);
}

void OrganisationTest::malformedPayloads_data()
{
    QTest::addColumn<QString>("payload");
    QTest::addColumn<bool>("parses");

    // A complete payload; each row below breaks it in one way.
    const QString whole = OrgPayload(SalesNorth, Wang, {u"6[+]7[+]1"_s}, u"3"_s);
    QTest::newRow("whole") << whole << true;
    // Empty sections still parse, as long as all four markers come in order.
    QTest::newRow("empty sections") << OrgPayload({}, {}, {}) << true;
    QTest::newRow("nothing") << QString() << false;
    QTest::newRow("a success line") << u"SUCCESS:<BR>"_s << false;
    QTest::newRow("cut before the view rights") << whole.left(whole.indexOf(u"[=VIEWRIGHT=]"_s)) << false;
    QTest::newRow("cut inside the staff section") << whole.left(whole.indexOf(u"Wang"_s)) << false;
    QTest::newRow("staff marker missing") << QString(whole).remove(u"[=STAFF=]<BR>"_s) << false;
    // All markers are present, but the view rights come before the memberships: order matters.
    QTest::newRow("sections out of order")
        << u"[=DEPART=]<BR>[=STAFF=]<BR>[=VIEWRIGHT=]<BR>3<BR>[=DE_STAFF=]<BR>"_s << false;
}

void OrganisationTest::malformedPayloads()
{
    QFETCH(QString, payload);
    QFETCH(bool, parses);
    QCOMPARE(ParseOrganisation(payload, u"公司"_s).has_value(), parses);
}

void OrganisationTest::addDepartmentNodeReturnsExistingNode()
{
    Organisation org = OrgFrom(OrgPayload(SalesNorth, Wang, {u"6[+]7[+]0"_s}));
    OrgTree tree{OrgTreeNode{u"E0"_s, u"公司"_s, {}, {}, OrgImage::Company, true}};
    // The argument is an index into org.Departments. Index 2 is North, so its parent Sales and its
    // member Wang are added with it, and the North node's index comes back.
    const qsizetype north = AddDepartmentNode(org, tree, 2);
    QCOMPARE(Render(tree), (QStringList{u"E0< 公司"_s, u"E5<E0 Sales"_s, u"E6<E5 North"_s, u"S7<E6 Wang #i"_s}));
    QCOMPARE(tree[north].key, u"E6"_s);
    // Adding a department already in the tree returns its existing node: North again, and Sales
    // (index 1) at node 1.
    QCOMPARE(AddDepartmentNode(org, tree, 2), north);
    QCOMPARE(AddDepartmentNode(org, tree, 1), 1);
    // Index 0, the company entry, and index 3, past the end, add nothing and return -1.
    QCOMPARE(AddDepartmentNode(org, tree, 0), -1);
    QCOMPARE(AddDepartmentNode(org, tree, 3), -1);
    QCOMPARE(tree.size(), 4);
}

void OrganisationTest::departmentsOfStaff()
{
    // 1 > 2 > 3 form a chain under the company, 5 and 6 name each other, and 8's parent 77 is
    // unknown. Staff 7 is in 3, 4 and 2; staff 9 is in 5 and 8.
    const Organisation org = OrgFrom(OrgPayload(
        {u"1[+]0[+]A[+]"_s, u"2[+]1[+]B[+]"_s, u"3[+]2[+]C[+]"_s, u"4[+]0[+]D[+]"_s, u"5[+]6[+]X[+]"_s,
         u"6[+]5[+]Y[+]"_s, u"8[+]77[+]Orphan[+]"_s},
        {u"7[+]Wang[+]"_s, u"9[+]Li[+]"_s},
        {u"3[+]7[+]0"_s, u"4[+]7[+]0"_s, u"2[+]7[+]0"_s, u"5[+]9[+]0"_s, u"8[+]9[+]0"_s}));
    // In department-array order, each of the staff member's departments is followed by its
    // ancestors: 2→1, then 3→2→1, then 4; repeats are kept.
    QCOMPARE(DepartmentsOfStaff(org, 7), (QList<int>{2, 1, 3, 2, 1, 4}));
    // For staff 9 the walk from 5 stops after 6 rather than looping, and 8's unknown parent ends
    // its walk at 8.
    QCOMPARE(DepartmentsOfStaff(org, 9), (QList<int>{5, 6, 8}));
    // Staff with no memberships get an empty list.
    QCOMPARE(DepartmentsOfStaff(org, 99), QList<int>{});
}

QTEST_GUILESS_MAIN(OrganisationTest)
#include "OrganisationTest.moc"
