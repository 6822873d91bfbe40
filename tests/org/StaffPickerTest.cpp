/*
 * Checks StaffPicker against a small organisation built from text payloads: the grid's titles, its
 * hidden SID column and its cells, which rows a preselected ID list marks, how toggling the mark
 * column changes the marks, and the semicolon list that chosenIds() returns. Each test builds a
 * fresh picker from Company(), so no state carries from one test to the next.
 */
#include "OrgPayload.h"

#include "org/StaffPicker.h"
#include "store/Grid.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Staff 79 and 17 hold the digits of 7 and 9: a text search would mark them too.
Organisation Company()
{
    // Department lines are ID, parent, name; staff lines are ID, name, login; membership lines are
    // department, staff, manager flag. Only staff 7 (in 北区) and staff 9 (managing 销售部) get a
    // department, so staff 79 and 17 have none.
    return OrgFrom(OrgPayload({u"5[+]0[+]销售部[+]x"_s, u"6[+]5[+]北区[+]x"_s},
                              {u"79[+]王五[+]wangwu"_s, u"7[+]李四[+]lisi"_s, u"17[+]赵六[+]zhao"_s, u"9[+]孙七[+]sun"_s},
                              {u"6[+]7[+]0"_s, u"5[+]9[+]1"_s}));
}

// Renders the mark column as one character per row, x where the cell has text and . where it is
// empty, so a whole selection compares as one string such as .x.x.
QString Marks(const StaffPicker& picker)
{
    QString marks;
    for (int row = 0; row < picker.grid().rowCount(); ++row)
        marks += picker.grid().text(row, StaffPicker::MarkColumn).isEmpty() ? u'.' : u'x';
    return marks;
}

}  // namespace

class StaffPickerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rowsFollowTheCompanyList()
    {
        const StaffPicker picker(Company(), QString());
        const GridModel& grid = picker.grid();
        QCOMPARE(grid.titles(), (QStringList{u"SID"_s, u"姓名"_s, u"序号"_s, u"所属部门"_s, u"用户名"_s, u"选择"_s}));
        QVERIFY(grid.isColumnHidden(StaffPicker::SidColumn));
        QVERIFY(!grid.isColumnHidden(StaffPicker::NameColumn));
        QCOMPARE(grid.rowCount(), 4);
        QCOMPARE(grid.text(1, StaffPicker::SidColumn), u"7"_s);
        QCOMPARE(grid.text(1, StaffPicker::NameColumn), u"李四"_s);
        // The row number is one-based, so the second row shows 2.
        QCOMPARE(grid.text(1, StaffPicker::RowNumberColumn), u"2"_s);
        QCOMPARE(grid.text(1, StaffPicker::DepartmentColumn), u"北区"_s);
        QCOMPARE(grid.text(1, StaffPicker::LoginColumn), u"lisi"_s);
        // Staff 17 belongs to no department, so the department cell stays empty.
        QCOMPARE(grid.text(2, StaffPicker::DepartmentColumn), QString());
        // With nothing marked, the result is 0 rather than an empty string.
        QCOMPARE(picker.chosenIds(), u"0"_s);
    }

    void marksAndResult_data()
    {
        QTest::addColumn<QString>("preselected");
        QTest::addColumn<QList<int>>("toggledRows");
        QTest::addColumn<QString>("marks");
        QTest::addColumn<QString>("result");
        // The result lists IDs in row order, not in the given order: 9;7 marks rows 1 and 3 and
        // yields 7;9. The IDs 0, empty and 44 mark nothing. A toggle flips a mark, so toggling
        // rows 1 and 3 after 7;9 clears both marks, and the result falls back to 0.
        QTest::newRow("preselected") << u"9;7"_s << QList<int>() << u".x.x"_s << u"7;9"_s;
        QTest::newRow("unknown and empty ids") << u"0;;44;17"_s << QList<int>() << u"..x."_s << u"17"_s;
        QTest::newRow("toggled on") << u"7"_s << QList<int>{0, 3} << u"xx.x"_s << u"79;7;9"_s;
        QTest::newRow("all unmarked") << u"7;9"_s << QList<int>{1, 3} << u"...."_s << u"0"_s;
    }
    void marksAndResult()
    {
        QFETCH(QString, preselected);
        QFETCH(QList<int>, toggledRows);
        QFETCH(QString, marks);
        QFETCH(QString, result);
        StaffPicker picker(Company(), preselected);
        for (int row : toggledRows)
            QVERIFY(picker.toggle(row, StaffPicker::MarkColumn));
        QCOMPARE(Marks(picker), marks);
        QCOMPARE(picker.chosenIds(), result);
    }

    void onlyTheMarkColumnToggles()
    {
        StaffPicker picker(Company(), QString());
        QVERIFY(!picker.toggle(0, StaffPicker::NameColumn));
        // Row 4 is one past the last of the four rows, so the toggle is refused and nothing gets
        // marked.
        QVERIFY(!picker.toggle(4, StaffPicker::MarkColumn));
        QCOMPARE(Marks(picker), u"...."_s);
    }
};

QTEST_GUILESS_MAIN(StaffPickerTest)
#include "StaffPickerTest.moc"
