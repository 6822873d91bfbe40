/*
 * Exercises the editor that reorders departments and staff in two grids and uploads the joined
 * order text through OrdUp.php. Moving a selected row changes the grid at once. Only a successful
 * upload changes the session's order strings, department list and rebuilt tree; a refused one
 * leaves all three as they were.
 */
#include "AdminFixture.h"

#include "org/StaffOrder.h"
#include "org/StaffOrderEditor.h"
#include "store/Grid.h"

#include <QTest>

using namespace AdminFixture;

namespace {

// Reads one column top to bottom, so names and row numbers can be compared after moves.
QStringList Column(const GridModel& grid, int column)
{
    QStringList texts;
    for (int row = 0; row < grid.rowCount(); ++row)
        texts << grid.text(row, column);
    return texts;
}

}  // namespace

class StaffOrderEditorTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void movesRowsAndSaves();
    void failedUploadKeepsTheOldOrder();
};

void StaffOrderEditorTest::movesRowsAndSaves()
{
    Admin c;
    c.server.on(Page("OrdUp.php"), Framed(u"SUCCESS:<BR>"_s));
    StaffOrderEditor editor(c.session);
    QCOMPARE(StaffOrderEditor::hint(), u"点选后按左侧按钮修改顺序"_s);
    GridModel& depts = editor.departments();
    GridModel& staff = editor.staff();
    QCOMPARE(depts.titles(), (QStringList{u"ID"_s, u"序号"_s, u"部门"_s}));
    QCOMPARE(Column(depts, StaffOrderEditor::DeptNameColumn), (QStringList{u"销售部"_s, u"北区"_s}));
    QCOMPARE(Column(staff, StaffOrderEditor::StaffNameColumn), (QStringList{u"张三"_s, u"王五"_s, u"赵六"_s}));

    QVERIFY(!StaffOrderEditor::moveSelected(depts, 1));  // nothing selected
    // Moving 北区 (6) above 销售部 (5) gives the department half 6;5.
    SelectGridRow(depts, 1);
    QVERIFY(StaffOrderEditor::moveSelected(depts, -1));
    QVERIFY(!StaffOrderEditor::moveSelected(depts, -1));  // already at the top
    // 张三 (5) moves from the top to the bottom in two steps. A third step fails, and the row
    // numbers are rewritten as 1, 2, 3 after the moves.
    SelectGridRow(staff, 0);
    QVERIFY(StaffOrderEditor::moveSelected(staff, 1));
    QVERIFY(StaffOrderEditor::moveSelected(staff, 1));
    QVERIFY(!StaffOrderEditor::moveSelected(staff, 1));
    QCOMPARE(staff.currentRow(), 2);
    QCOMPARE(Column(staff, StaffOrderEditor::StaffRowNumberColumn), (QStringList{u"1"_s, u"2"_s, u"3"_s}));
    // The department half and staff half are joined by ||; the staff half 7;9;5 is 张三 moved below
    // 王五 and 赵六.
    QCOMPARE(editor.orderText(), u"6;5||7;9;5"_s);

    QVERIFY(editor.save());
    QCOMPARE(c.keys("OrdUp.php").value(u"Ord"_s), u"6;5||7;9;5"_s);
    QCOMPARE(c.t.prompter.shown, QStringList{u"员工顺序上传成功！"_s});
    QCOMPARE(c.session.organisation.StaffOrder, u"7;9;5"_s);
    // The tree is rebuilt from the new order: inside 销售部, wang and zhao come first in their new
    // order, and 张三 stays directly under the company.
    QCOMPARE(Render(c.session.organisation.Tree),
             (QStringList{u"E0< 公司"_s, u"E5<E0 销售部"_s, u"S7<E5 王五 #wang"_s, u"S9<E5 赵六 #zhao"_s,
                          u"E6<E5 北区"_s, u"E6_2<E6 赵六 #zhao"_s, u"S5<E0 张三 #zhang"_s}));
    // Index 0 stays the company, so index 1 now holds 北区 (6), the first department in the uploaded
    // order.
    QCOMPARE(c.session.organisation.Departments[1].DeptID, 6);
}

// The new order stays with this client only once the server holds it for everybody.
void StaffOrderEditorTest::failedUploadKeepsTheOldOrder()
{
    Admin c;
    c.server.on(Page("OrdUp.php"), Framed(u"ERROR:顺序格式错误<BR>"_s));
    // A known order is set first so the test can show that a refused upload leaves both halves and
    // the rendered tree exactly as they were.
    SetOrderText(c.session.organisation, u"5;6||5;7;9"_s);
    const QStringList tree = Render(c.session.organisation.Tree);
    StaffOrderEditor editor(c.session);
    SelectGridRow(editor.staff(), 2);
    QVERIFY(StaffOrderEditor::moveSelected(editor.staff(), -1));

    QVERIFY(!editor.save());
    QCOMPARE(c.t.prompter.shown, QStringList{u"顺序格式错误"_s});
    QCOMPARE(c.session.organisation.DeptOrder, u"5;6"_s);
    QCOMPARE(c.session.organisation.StaffOrder, u"5;7;9"_s);
    QCOMPARE(Render(c.session.organisation.Tree), tree);
    // Called directly with the same refusing reply, UploadOrder returns false and leaves the
    // stored staff order alone.
    QVERIFY(!UploadOrder(c.session, u"5||5"_s));
    QCOMPARE(c.session.organisation.StaffOrder, u"5;7;9"_s);
}

QTEST_GUILESS_MAIN(StaffOrderEditorTest)
#include "StaffOrderEditorTest.moc"
