// Role lists and ID lists: encoding, names, exclusion and the role test.

#include "TaskFixture.h"

#include "tasks/RoleList.h"

#include <QTest>

class RoleListTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void encodeRoleList_data();
    void encodeRoleList();
    void roleNamesOf_data();
    void roleNamesOf();
    void excludeIds_data();
    void excludeIds();
    void idListHelpers();

private:
    Organisation org_;
};

void RoleListTest::init()
{
    // Runs before every test function, so each one starts with staff 5, 7, 9 and 11 only; IDs such
    // as 12 and 44 are unknown.
    SetStaff(org_, {{5, u"张三"_s}, {7, u"李四"_s}, {9, u"王五"_s}, {11, u"赵六"_s}});
}

void RoleListTest::encodeRoleList_data()
{
    QTest::addColumn<QString>("ids");
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("list");

    // Each ID that survives becomes a role|id; entry, so "7;;9;0" under role 1 gives 1|7;1|9; with
    // a trailing separator.
    QTest::newRow("empty, zero and blank elements vanish") << u"7;;9;0"_s << u"1"_s << u"1|7;1|9;"_s;
    QTest::newRow("input order kept") << u"9;7;"_s << u"3"_s << u"3|9;3|7;"_s;
    QTest::newRow("negative and text dropped") << u"-4;x;12"_s << u"2"_s << u"2|12;"_s;
    QTest::newRow("large ID in plain decimal") << u"100000"_s << u"0"_s << u"0|100000;"_s;
    // A null ID list gives a null result, not an empty entry.
    QTest::newRow("nothing") << QString() << u"1"_s << QString();
}

void RoleListTest::encodeRoleList()
{
    QFETCH(QString, ids);
    QFETCH(QString, role);
    QFETCH(QString, list);
    QCOMPARE(EncodeRoleList(ids, role), list);
}

void RoleListTest::roleNamesOf_data()
{
    QTest::addColumn<QString>("roleList");
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("names");

    QTest::newRow("executors in list order") << u"1|7;1|9;2|7;"_s << u"1"_s << u"李四;王五"_s;
    QTest::newRow("no informed") << u"1|7;1|9;2|7;"_s << u"3"_s << QString();
    // Roles are matched whole, so the entry 11|5 is not taken as role 1.
    QTest::newRow("11 is not role 1") << u"11|5;1|9;"_s << u"1"_s << u"王五"_s;
    // Unknown IDs are skipped here, unlike IdListToNames below, which keeps them.
    QTest::newRow("staff who left are left out") << u"0|5;0|44;0|11;"_s << u"0"_s << u"张三;赵六"_s;
    // An element with no bar is skipped rather than read as a role or an ID.
    QTest::newRow("element without bar") << u"7;1|5;"_s << u"1"_s << u"张三"_s;
    QTest::newRow("empty role") << u"1|7;"_s << QString() << QString();
}

void RoleListTest::roleNamesOf()
{
    QFETCH(QString, roleList);
    QFETCH(QString, role);
    QFETCH(QString, names);
    QCOMPARE(RoleNamesOf(StaffNames(org_), roleList, role), names);
}

void RoleListTest::excludeIds_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("kept");

    // 5 is the own ID passed in the test; 7 and 11 fall to the other two lists, and the result
    // carries no trailing separator.
    QTest::newRow("own ID and both other lists") << u"5;7;9;11;12"_s << u"7"_s << u"11;"_s << u"9;12"_s;
    QTest::newRow("no empty elements or edge separators") << u";7;;9;"_s << QString() << QString() << u"7;9"_s;
    // 07 equals 7 as a number, so it is removed.
    QTest::newRow("compared by value") << u"07;9"_s << u"7"_s << QString() << u"9"_s;
    QTest::newRow("empty") << QString() << u"7"_s << u"9"_s << QString();
}

void RoleListTest::excludeIds()
{
    QFETCH(QString, list);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, kept);
    QCOMPARE(ExcludeIds(5, list, first, second), kept);
}

void RoleListTest::idListHelpers()
{
    // Only role 1 entries are taken, joined by ';' with no trailing one; a role with no entries
    // gives an empty string.
    QCOMPARE(IdsOfRole(u"0|5;1|7;1|9;2|5;3|11;"_s, u"1"_s), u"7;9"_s);
    QCOMPARE(IdsOfRole(u"0|5;1|7;"_s, u"2"_s), QString());
    // Elements are compared as whole numbers: 09 matches 9, while 19 does not.
    QVERIFY(IdListContains(u"7;09;"_s, 9));
    QVERIFY(!IdListContains(u"7;19;"_s, 9));
    QVERIFY(!IdListContains(QString(), 0));
    // A participant who left is still shown, not dropped.
    QCOMPARE(IdListToNames(StaffNames(org_), u"9;44;5;"_s), u"王五\r\n已离职(44)\r\n张三"_s);
    QCOMPARE(StaffNameById(org_, 11), u"赵六"_s);
    // An ID that is not among the staff gives an empty string.
    QCOMPARE(StaffNameById(org_, 12), QString());
    QCOMPARE(RoleEntryText(2, 100000), u"2|100000;"_s);
}

QTEST_GUILESS_MAIN(RoleListTest)
#include "RoleListTest.moc"
