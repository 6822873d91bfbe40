/*
 * Checks how the order text splits into a department half and a staff half, and how those halves
 * reorder member lists and departments. Both apply functions walk the listed IDs and swap each
 * known one into the next free front slot. Unlisted entries therefore end up wherever the swaps
 * leave them, and applying twice changes nothing. FillOrganisationTree then shows the result:
 * departments first, then staff under their department or under the company.
 */
#include "OrgPayload.h"

#include "org/StaffOrder.h"

#include <QTest>

namespace {

QList<int> StaffIds(const QList<MemberRec>& members)
{
    QList<int> ids;
    for (const MemberRec& m : members)
        ids << m.StaffID;
    return ids;
}

// Staff lines in the order of `company`, and one department per entry of `departments`
// holding the listed staff in that order.
Organisation WithMembers(const QList<int>& company, const QList<QList<int>>& departments)
{
    QStringList staff;
    for (const int id : company)
        staff << u"%1[+]S%1[+]"_s.arg(id);
    QStringList depts;
    QStringList memberships;
    // Department d gets ID d+1 under the company, so in the built organisation index 0 is the
    // company, holding every staff member in staff-line order.
    for (qsizetype d = 0; d < departments.size(); ++d) {
        depts << u"%1[+]0[+]D%1[+]"_s.arg(d + 1);
        for (const int id : departments[d])
            memberships << u"%1[+]%2[+]0"_s.arg(d + 1).arg(id);
    }
    return OrgFrom(OrgPayload(depts, staff, memberships));
}

}  // namespace

class StaffOrderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void orderTextHalves_data();
    void orderTextHalves();
    void applyStaffOrder_data();
    void applyStaffOrder();
    void everyDepartmentHasItsOwnCounter();
    void applyDeptOrder_data();
    void applyDeptOrder();
    void treeShowsTheOrder();
};

void StaffOrderTest::orderTextHalves_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("departments");
    QTest::addColumn<QString>("staff");

    QTest::newRow("both") << u"3;1;2||1;4;2"_s << u"3;1;2"_s << u"1;4;2"_s;
    QTest::newRow("staff only") << u"||7"_s << QString() << u"7"_s;
    QTest::newRow("no separator") << u"3;1"_s << u"3;1"_s << QString();
    // Only the first || splits, so the staff half keeps any later || in its text.
    QTest::newRow("first separator splits") << u"1||2||3"_s << u"1"_s << u"2||3"_s;
    QTest::newRow("empty") << QString() << QString() << QString();
}

void StaffOrderTest::orderTextHalves()
{
    QFETCH(QString, text);
    QFETCH(QString, departments);
    QFETCH(QString, staff);
    Organisation org;
    SetOrderText(org, text);
    QCOMPARE(org.DeptOrder, departments);
    QCOMPARE(org.StaffOrder, staff);
}

void StaffOrderTest::applyStaffOrder_data()
{
    QTest::addColumn<QList<int>>("members");
    QTest::addColumn<QString>("order");
    QTest::addColumn<QList<int>>("ordered");

    QTest::newRow("listed first, in list order") << QList<int>{3, 4, 7} << u"||7;3"_s << QList<int>{7, 3, 4};
    // With 7;3, 7 swaps with 1 into slot 0, giving 7,3,2,1,4; then 3 is already in slot 1, so
    // nothing else moves.
    QTest::newRow("unlisted follow as the swaps leave them")
        << QList<int>{1, 3, 2, 7, 4} << u"||7;3"_s << QList<int>{7, 3, 2, 1, 4};
    QTest::newRow("unknown IDs skipped") << QList<int>{3, 7} << u"||99;7;3"_s << QList<int>{7, 3};
    // x, 0 and -4 are skipped without taking a slot; 7 then swaps with 3 into slot 0, giving
    // 7,4,3.
    QTest::newRow("non-numbers, 0 and negatives skipped")
        << QList<int>{3, 4, 7} << u"||x;0;-4;7"_s << QList<int>{7, 4, 3};
    QTest::newRow("empty order keeps download order") << QList<int>{3, 4, 7} << QString() << QList<int>{3, 4, 7};
    // With no ||, the whole text is the department half, so the staff order stays as downloaded.
    QTest::newRow("department half only") << QList<int>{3, 4, 7} << u"7;3"_s << QList<int>{3, 4, 7};
}

void StaffOrderTest::applyStaffOrder()
{
    QFETCH(QList<int>, members);
    QFETCH(QString, order);
    QFETCH(QList<int>, ordered);
    // The same list serves as the company's staff order and as the one department's members, so
    // indices 0 and 1 must come out alike.
    Organisation org = WithMembers(members, {members});
    SetOrderText(org, order);
    ApplyStaffOrder(org);
    QCOMPARE(StaffIds(org.Departments[0].Members), ordered);
    QCOMPARE(StaffIds(org.Departments[1].Members), ordered);
    // Applying again changes nothing.
    ApplyStaffOrder(org);
    QCOMPARE(StaffIds(org.Departments[1].Members), ordered);
}

// Each department fills its own front slots. In {3,4}, 7 is absent, so 3 takes slot 0, giving 3,4;
// in {4,7}, 7 swaps with 4, giving 7,4.
void StaffOrderTest::everyDepartmentHasItsOwnCounter()
{
    Organisation org = WithMembers({3, 4, 7}, {{4, 7}, {3, 4}, {4}});
    SetOrderText(org, u"||7;3"_s);
    ApplyStaffOrder(org);
    QCOMPARE(StaffIds(org.Departments[0].Members), (QList<int>{7, 3, 4}));
    QCOMPARE(StaffIds(org.Departments[1].Members), (QList<int>{7, 4}));
    QCOMPARE(StaffIds(org.Departments[2].Members), (QList<int>{3, 4}));
    QCOMPARE(StaffIds(org.Departments[3].Members), (QList<int>{4}));
}

void StaffOrderTest::applyDeptOrder_data()
{
    QTest::addColumn<QString>("order");
    QTest::addColumn<QList<int>>("ordered");

    QTest::newRow("listed first") << u"3;1||"_s << QList<int>{3, 1, 2};
    // 9 is unknown and skipped; 3 swaps with 1 into the first slot after the company, turning
    // 1,2,3 into 3,2,1.
    QTest::newRow("unknown skipped, unlisted as swapped") << u"9;3"_s << QList<int>{3, 2, 1};
    // 0 is skipped, so 2 takes the first slot after the company, giving 2,1,3.
    QTest::newRow("the company is never moved") << u"0;2"_s << QList<int>{2, 1, 3};
    QTest::newRow("empty") << QString() << QList<int>{1, 2, 3};
}

void StaffOrderTest::applyDeptOrder()
{
    QFETCH(QString, order);
    QFETCH(QList<int>, ordered);
    Organisation org = WithMembers({}, {{}, {}, {}});
    SetOrderText(org, order);
    ApplyDeptOrder(org);
    QCOMPARE(org.Departments[0].DeptID, 0);
    QList<int> ids;
    for (const DepartmentRec& d : org.Departments.sliced(1))
        ids << d.DeptID;
    QCOMPARE(ids, ordered);
}

void StaffOrderTest::treeShowsTheOrder()
{
    Organisation org = OrgFrom(OrgPayload({u"5[+]0[+]Sales[+]"_s, u"9[+]0[+]Misc[+]"_s},
                                          {u"3[+]Li[+]"_s, u"4[+]Wu[+]"_s, u"7[+]Wang[+]"_s, u"8[+]Xu[+]"_s,
                                           u"2[+]Ma[+]"_s},
                                          {u"5[+]3[+]0"_s, u"5[+]4[+]0"_s, u"5[+]7[+]0"_s}),
                               u"公司"_s);
    SetOrderText(org, u"9||7;3;2"_s);
    QCOMPARE(Render(FillOrganisationTree(org, u"公司"_s)),
             (QStringList{u"E0< 公司"_s, u"E9<E0 Misc"_s, u"E5<E0 Sales"_s, u"S7<E5 Wang"_s, u"S3<E5 Li"_s,
                          u"S4<E5 Wu"_s, u"S2<E0 Ma"_s, u"S8<E0 Xu"_s}));
}

QTEST_GUILESS_MAIN(StaffOrderTest)
#include "StaffOrderTest.moc"
