/*
 * Tests for GridModel and the free helpers that set up, sort, search, mark, swap and colour its
 * rows. SetupSample builds a four-row grid with a hidden ID column, a row-number column, a numeric
 * column, a name column and a mark column, and each test builds its own copy. Searches take a
 * ScriptedPrompter, which records messages in its shown list, so a test can check what would have
 * been displayed. Helpers such as SelectGridRow and SortGridByColumn move the selection model's
 * current row, and later steps rely on that state.
 */
#include "ScriptedPrompter.h"

#include "store/Grid.h"
#include "store/GridModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// ID (hidden) | 序号 | 数量 (numeric) | 名称 | 选择
void SetupSample(GridModel& grid)
{
    // Field names and titles are parallel lists; the row-number title in column 1 makes setup hide
    // the column left of it, and the row-number and mark columns have empty field names.
    QVERIFY(SetupGridColumns(grid, {u"ID"_s, QString(), u"nNum"_s, u"sName"_s, QString()},
                             {u"ID"_s, RowNumberTitle, u"数量"_s, u"名称"_s, MarkColumnTitle}));
    // Cells are given in column order as text; quantity 9 appears twice and "Alpha"/"alpha" differ
    // only in case, so sort stability can be checked.
    grid.appendRow({u"7"_s, u"1"_s, u"10"_s, u"beta"_s, QString()});
    grid.appendRow({u"8"_s, u"2"_s, u"9"_s, u"Alpha"_s, MarkText});
    grid.appendRow({u"9"_s, u"3"_s, u"100"_s, u"gamma 任务"_s, QString()});
    grid.appendRow({u"10"_s, u"4"_s, u"9"_s, u"alpha"_s, MarkText});
    // The numeric column's right alignment is read back through TextAlignmentRole in colours().
    grid.setColumnAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
}

// Collects one column's text from top to bottom, for comparison with an expected list.
QStringList Column(const GridModel& grid, int column)
{
    QStringList texts;
    for (int r = 0; r < grid.rowCount(); ++r)
        texts << grid.text(r, column);
    return texts;
}

}  // namespace

class TestGridModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void modelStaysConsistent();
    void setupHidesColumnsLeftOfRowNumber();
    void sortTogglesMarkerAndRenumbers_data();
    void sortTogglesMarkerAndRenumbers();
    void search_data();
    void search();
    void marks();
    void colours();
};

void TestGridModel::modelStaysConsistent()
{
    GridModel grid;
    // The tester checks the model's signals and structure after every change below and reports any
    // break as a QtTest failure.
    QAbstractItemModelTester tester(&grid, QAbstractItemModelTester::FailureReportingMode::QtTest);
    SetupSample(grid);
    // A persistent index to the gamma name cell must follow that row when the sort moves it.
    QPersistentModelIndex gamma = grid.index(2, 3);
    SelectGridRow(grid, 0);
    // Sorting by name ascending moves gamma from row 2 to row 3, and the current row must still be
    // the beta row selected before.
    SortGridByColumn(grid, 3);
    QCOMPARE(gamma.data().toString(), u"gamma 任务"_s);
    QCOMPARE(gamma.row(), 3);
    QCOMPARE(grid.text(grid.currentRow(), 3), u"beta"_s);
    SwapGridRows(grid, 0, 3);
    grid.setBackground(1, 2, 0xFF112233u);
    grid.setRowForeground(1, 0xFF445566u);
    grid.removeRows(1, 2);
    // A Row with one cell in a five-column grid gives empty text in the columns it leaves out.
    grid.setRows({GridModel::Row{{u"1"_s}, {}, 0}});
    QCOMPARE(grid.text(0, 0), u"1"_s);
    QCOMPARE(grid.text(0, 4), QString());
    grid.clearRows();
    QCOMPARE(grid.rowCount(), 0);
}

void TestGridModel::setupHidesColumnsLeftOfRowNumber()
{
    GridModel grid;
    SetupSample(grid);
    // Only column 0 lies left of the row-number column, so exactly one column is hidden.
    QCOMPARE(grid.hiddenColumnCount(), 1);
    QVERIFY(grid.isColumnHidden(0));
    QVERIFY(!grid.isColumnHidden(1));
    QCOMPARE(grid.headerData(3, Qt::Horizontal).toString(), u"名称"_s);
    QCOMPARE(grid.headerData(3, Qt::Horizontal, GridModel::FieldRole).toString(), u"sName"_s);

    // Lists of unequal length are refused, and the existing five columns and four rows stay as
    // they were.
    QVERIFY(!SetupGridColumns(grid, {u"a"_s, u"b"_s}, {u"A"_s}));
    QCOMPARE(grid.columnCount(), 5);
    QCOMPARE(grid.rowCount(), 4);

    // A setup that succeeds drops all rows, and without a row-number title no column is hidden.
    QVERIFY(SetupGridColumns(grid, {u"a"_s}, {u"A"_s}));
    QCOMPARE(grid.hiddenColumnCount(), 0);
    QCOMPARE(grid.rowCount(), 0);
}

void TestGridModel::sortTogglesMarkerAndRenumbers_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("ascending");
    QTest::addColumn<QStringList>("descending");
    // The quantities compare as numbers (9 < 10 < 100, unlike text), and the two 9s keep their
    // order in both directions.
    QTest::newRow("numeric column, equal keys keep order")
        << 2 << QStringList{u"9"_s, u"9"_s, u"10"_s, u"100"_s}
        << QStringList{u"100"_s, u"10"_s, u"9"_s, u"9"_s};
    // "Alpha" stays before "alpha" in both directions, so case-equal keys keep their order.
    QTest::newRow("text column ignores case")
        << 3 << QStringList{u"Alpha"_s, u"alpha"_s, u"beta"_s, u"gamma 任务"_s}
        << QStringList{u"gamma 任务"_s, u"beta"_s, u"Alpha"_s, u"alpha"_s};
}

void TestGridModel::sortTogglesMarkerAndRenumbers()
{
    QFETCH(int, column);
    QFETCH(QStringList, ascending);
    QFETCH(QStringList, descending);
    GridModel grid;
    SetupSample(grid);
    const QString title = grid.title(column);
    // Another column is given a ▽ marker first, so the test can check that sorting clears markers
    // from every other column.
    const int other = column == 2 ? 3 : 2;
    grid.setTitle(other, grid.title(other) + u"▽"_s);

    SortGridByColumn(grid, column);
    QCOMPARE(Column(grid, column), ascending);
    QCOMPARE(grid.title(column), title + u"△"_s);
    QCOMPARE(grid.title(other), GridModel::bareTitle(grid.title(other)));
    // The row-number column is rewritten as 1 to 4 after the rows move.
    QCOMPARE(Column(grid, 1), (QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s}));

    SortGridByColumn(grid, column);
    QCOMPARE(Column(grid, column), descending);
    QCOMPARE(grid.title(column), title + u"▽"_s);

    // A third sort on the same column flips back to ascending.
    SortGridByColumn(grid, column);
    QCOMPARE(grid.title(column), title + u"△"_s);
}

void TestGridModel::search_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<int>("found");
    // Matching ignores case; with no current row, row 0 ("beta") is passed over and row 1 is
    // found.
    QTest::newRow("no current row starts at the top") << -1 << u"ALPHA"_s << 1;
    QTest::newRow("starts after the current row") << 1 << u"alpha"_s << 3;
    QTest::newRow("wraps round") << 3 << u"alpha"_s << 1;
    // When only the current row matches, the search goes all the way round and stays there, and no
    // currentRowChanged is emitted.
    QTest::newRow("current row is searched last") << 2 << u"任务"_s << 2;
    // "8" appears only in the hidden ID column, so hidden columns are searched too.
    QTest::newRow("hidden ID column is searched too") << -1 << u"8"_s << 1;
}

void TestGridModel::search()
{
    QFETCH(int, current);
    QFETCH(QString, keyword);
    QFETCH(int, found);
    GridModel grid;
    SetupSample(grid);
    if (current >= 0)
        SelectGridRow(grid, current);
    // The spy starts after the selection is set, so it counts only moves made by the search.
    QSignalSpy moved(grid.selectionModel(), &QItemSelectionModel::currentRowChanged);
    ScriptedPrompter prompter;
    QVERIFY(SearchGrid(grid, keyword, prompter));
    QCOMPARE(grid.currentRow(), found);
    QCOMPARE(grid.selectionFirst(), found);
    QCOMPARE(grid.selectionLast(), found);
    QCOMPARE(moved.count(), current == found ? 0 : 1);
    QVERIFY(prompter.shown.isEmpty());
}

void TestGridModel::marks()
{
    GridModel grid;
    SetupSample(grid);
    ScriptedPrompter prompter;
    SelectGridRow(grid, 2);
    // A search with no match shows one message and leaves the current row as it was.
    QVERIFY(!SearchGrid(grid, u"delta"_s, prompter));
    QCOMPARE(prompter.shown, QStringList{u"没找到含有关键词“delta”的记录！"_s});
    QCOMPARE(grid.currentRow(), 2);

    // MarkedValues joins, with ';', column 0 of the rows whose column 4 holds MarkText;
    // FirstMarkedValue returns the first of them as an int.
    QCOMPARE(MarkedValues(grid, 4, 0), u"8;10"_s);
    QCOMPARE(FirstMarkedValue(grid, 4, 0), 8);
    // Toggling a cell outside the mark column is refused and leaves its text unchanged.
    QVERIFY(!ToggleMarkCell(grid, 1, 3));
    QCOMPARE(grid.text(1, 3), u"Alpha"_s);
    QVERIFY(ToggleMarkCell(grid, 1, 4));
    QVERIFY(ToggleMarkCell(grid, 3, 4));
    // With no row marked, the values are the empty string and 0.
    QCOMPARE(MarkedValues(grid, 4, 0), QString());
    QCOMPARE(FirstMarkedValue(grid, 4, 0), 0);
    QVERIFY(ToggleMarkCell(grid, 2, 4));
    QCOMPARE(grid.text(2, 4), MarkText);
    // Column 3 as the value column returns the names of the marked rows.
    QCOMPARE(MarkedValues(grid, 4, 3), u"gamma 任务"_s);
}

void TestGridModel::colours()
{
    GridModel grid;
    SetupSample(grid);
    grid.setBackground(1, 3, 0xFF112233u);
    grid.setRowForeground(1, 0xFF445566u);
    // BackgroundArgbRole returns the stored ARGB for a coloured cell and an invalid variant for a
    // cell never coloured; the row foreground also reaches hidden column 0.
    QCOMPARE(grid.index(1, 3).data(GridModel::BackgroundArgbRole).toUInt(), 0xFF112233u);
    QVERIFY(!grid.index(1, 2).data(GridModel::BackgroundArgbRole).isValid());
    QCOMPARE(grid.index(1, 0).data(GridModel::ForegroundArgbRole).toUInt(), 0xFF445566u);
    QCOMPARE(Qt::Alignment(grid.index(1, 2).data(Qt::TextAlignmentRole).toInt()),
             Qt::AlignRight | Qt::AlignVCenter);

    // Colours travel with their row.
    SwapGridRows(grid, 1, 0);
    // After the swap, the cell colour sits on the Alpha row now at row 0, and row 1 reads 0,
    // meaning no colour.
    QCOMPARE(grid.background(0, 3), 0xFF112233u);
    QCOMPARE(grid.text(0, 3), u"Alpha"_s);
    QCOMPARE(grid.background(1, 3), 0u);
}

QTEST_GUILESS_MAIN(TestGridModel)
#include "GridModelTest.moc"
