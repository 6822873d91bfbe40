/*
 * Table-driven checks of whose tasks the signed-in user may see, and of which departments and
 * colleagues the selectors offer, all against the one company that Company builds. Each test
 * function overwrites the shared session's staff ID with Me, and sets its admin flag and
 * organisation from the row before calling CanViewTasksOf or ViewableDepartments and
 * ViewableColleagues. Membership lines read department, staff, flag. A flag of 1 marks a manager,
 * and department 0 is the whole company, as the company-manager rows show. The view rights are a
 * semicolon-separated list of staff IDs the user may see whatever the departments say.
 */
#include "OrgPayload.h"
#include "TestSession.h"

#include "org/Rights.h"

#include <QTest>

namespace {

// Matches the first generated staff line, so the signed-in user is staff S10. The expected
// colleague lists never contain 10, even for the administrator.
constexpr int Me = 10;

// A(1) > B(2); C(3); D(4) under an unknown parent; X(5) and Y(6) each other's parent.
// Staff: 20 in A, 30 in B, 40 in C, 50 in none, 60 in B and C, 70 in D, 80 in X.
Organisation Company(const QStringList& myMemberships, const QString& viewRights)
{
    // The flag is 0 on every fixed line, so only the caller's lines can make anyone a manager.
    // Staff 60 is listed twice so that it sits in both B and C.
    QStringList memberships{u"1[+]20[+]0"_s, u"2[+]30[+]0"_s, u"3[+]40[+]0"_s, u"2[+]60[+]0"_s,
                            u"3[+]60[+]0"_s, u"4[+]70[+]0"_s, u"5[+]80[+]0"_s};
    memberships += myMemberships;
    QStringList staff;
    // Yields IDs 10, 20, …, 80, each named S plus its ID, which selectorLists relies on when it
    // checks item texts.
    for (int id = Me; id <= 80; id += 10)
        staff << u"%1[+]S%1[+]"_s.arg(id);
    // Department lines are ID, parent, name. D's parent 77 exists nowhere, and X and Y are each
    // other's parent, so the rows below expect any walk up the parents to end on these without
    // looping.
    return OrgFrom(OrgPayload({u"1[+]0[+]A[+]"_s, u"2[+]1[+]B[+]"_s, u"3[+]0[+]C[+]"_s, u"4[+]77[+]D[+]"_s,
                               u"5[+]6[+]X[+]"_s, u"6[+]5[+]Y[+]"_s},
                              staff, memberships, viewRights));
}

// Keeps the returned order, so the comparisons also check the order of the selector lists, not
// just their contents.
QList<int> Ids(const QList<OrgBoxItem>& items)
{
    QList<int> ids;
    for (const OrgBoxItem& item : items)
        ids << item.id;
    return ids;
}

}  // namespace

class RightsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void canViewTasksOf_data();
    void canViewTasksOf();
    void selectorLists_data();
    void selectorLists();

private:
    // Shared by every row of a test function; each row overwrites the staff ID, admin flag and
    // organisation before use, so nothing carries over between rows.
    TestSession t_;
};

void RightsTest::canViewTasksOf_data()
{
    QTest::addColumn<bool>("admin");
    QTest::addColumn<QStringList>("mine");  // the signed-in user's membership lines
    QTest::addColumn<QString>("viewRights");
    QTest::addColumn<int>("target");
    QTest::addColumn<bool>("allowed");

    const QStringList none;
    const QStringList managesA{u"1[+]10[+]1"_s};
    QTest::newRow("administrator") << true << none << QString() << 40 << true;
    QTest::newRow("explicit right") << false << none << u"30;40"_s << 40 << true;
    // Neither 4 nor 400 matches 40, and x is not a number, so the rights list is matched as whole
    // numbers and not as substrings.
    QTest::newRow("explicit rights compare numbers") << false << none << u"4;400;x"_s << 40 << false;
    QTest::newRow("company manager") << false << QStringList{u"0[+]10[+]1"_s} << QString() << 40 << true;
    QTest::newRow("manager, own department") << false << managesA << QString() << 20 << true;
    QTest::newRow("manager, sub-department") << false << managesA << QString() << 30 << true;
    // Managing B (2) gives no sight of its parent A (1): rights reach down the tree, never up.
    QTest::newRow("manager of a sub-department, parent department")
        << false << QStringList{u"2[+]10[+]1"_s} << QString() << 20 << false;
    QTest::newRow("plain member") << false << QStringList{u"1[+]10[+]0"_s} << QString() << 20 << false;
    QTest::newRow("manager, other branch") << false << managesA << QString() << 40 << false;
    // Staff 60 is in B and C; managing either department is enough, as the next row shows for C.
    QTest::newRow("member of two departments, manager of the first") << false << managesA << QString() << 60 << true;
    QTest::newRow("member of two departments, manager of the second")
        << false << QStringList{u"3[+]10[+]1"_s} << QString() << 60 << true;
    QTest::newRow("target in no department") << false << managesA << QString() << 50 << false;
    // A membership in department 99, which the company does not hold, grants nothing over 70,
    // whose department D hangs under the unknown parent 77.
    QTest::newRow("unknown parent ends the walk, whatever the company list says")
        << false << QStringList{u"99[+]10[+]1"_s} << QString() << 70 << false;
    QTest::newRow("parent cycle, not a manager") << false << none << QString() << 80 << false;
    // Managing Y (6) covers 80 in X (5) because X's parent is Y, and the cycle back to X must
    // still end.
    QTest::newRow("parent cycle, manager of the parent")
        << false << QStringList{u"6[+]10[+]1"_s} << QString() << 80 << true;
}

void RightsTest::canViewTasksOf()
{
    QFETCH(bool, admin);
    QFETCH(QStringList, mine);
    QFETCH(QString, viewRights);
    QFETCH(int, target);
    QFETCH(bool, allowed);
    Session& session = t_.session;
    session.staff.StaffID = Me;
    session.staff.IsAdmin = admin;
    session.organisation = Company(mine, viewRights);
    QCOMPARE(CanViewTasksOf(session, target), allowed);
}

// Departments come in company order, without the company itself (0), and colleagues leave out the
// signed-in user 10.
void RightsTest::selectorLists_data()
{
    QTest::addColumn<bool>("admin");
    QTest::addColumn<QStringList>("mine");
    QTest::addColumn<QString>("viewRights");
    QTest::addColumn<QList<int>>("departments");
    QTest::addColumn<QList<int>>("colleagues");

    const QList<int> all{1, 2, 3, 4, 5, 6};
    const QList<int> everybody{20, 30, 40, 50, 60, 70, 80};
    QTest::newRow("administrator") << true << QStringList{} << QString() << all << everybody;
    QTest::newRow("company manager") << false << QStringList{u"0[+]10[+]1"_s} << QString() << all << everybody;
    QTest::newRow("manager of A") << false << QStringList{u"1[+]10[+]1"_s} << QString() << QList<int>{1, 2}
                                  << QList<int>{20, 30, 60};
    // Managing Y reaches X through the cycle, giving departments 5 and 6 and X's only member 80.
    QTest::newRow("manager inside a parent cycle") << false << QStringList{u"6[+]10[+]1"_s} << QString()
                                                   << QList<int>{5, 6} << QList<int>{80};
    // With no managed department the department list is empty, yet the explicitly granted staff 50
    // still appears as a colleague.
    QTest::newRow("plain member with a right") << false << QStringList{u"1[+]10[+]0"_s} << u"50"_s << QList<int>{}
                                               << QList<int>{50};
}

// Besides the IDs, each department item must carry the text DepartmentName gives for its ID, and
// each colleague the S-plus-ID name that Company generated.
void RightsTest::selectorLists()
{
    QFETCH(bool, admin);
    QFETCH(QStringList, mine);
    QFETCH(QString, viewRights);
    QFETCH(QList<int>, departments);
    QFETCH(QList<int>, colleagues);
    Session& session = t_.session;
    session.staff.StaffID = Me;
    session.staff.IsAdmin = admin;
    session.organisation = Company(mine, viewRights);
    QCOMPARE(Ids(ViewableDepartments(session)), departments);
    QCOMPARE(Ids(ViewableColleagues(session)), colleagues);
    for (const OrgBoxItem& item : ViewableDepartments(session))
        QCOMPARE(item.text, DepartmentName(session.organisation, item.id));
    for (const OrgBoxItem& item : ViewableColleagues(session))
        QCOMPARE(item.text, u"S"_s + QString::number(item.id));
}

QTEST_GUILESS_MAIN(RightsTest)
#include "RightsTest.moc"
