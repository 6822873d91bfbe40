/*
 * Tests FillGrid and DeleteGridRows against the database of a TestSession. The fixture copies the
 * structure of 定时器 into a schedule table, adds a colour column, and inserts four rows plus two 模板
 * rows for lookups. It then sets up a grid whose tag names that table. Each fill returns text of
 * the form shown/total. The tests compare that text with the cell texts, backgrounds, alignment,
 * prompts and progress captions recorded by the session's fakes. Deletion tests select rows, queue
 * a yes/no answer, and check both the grid and the table's record count.
 */
#include "TestSession.h"

#include "store/Grid.h"
#include "store/GridModel.h"
#include "store/TableNames.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The schedule table of the routine tasks: ID hidden, a lookup into 模板, a date, a colour.
struct ScheduleGrid {
    // Supplies the database, the settings, and the fake prompter and progress passed to every
    // call.
    TestSession s;
    GridModel grid;
    QString table = ScheduleTableName(5, 42);

    ScheduleGrid()
    {
        QVERIFY(s.connected);
        // Only the structure is copied, so the new table starts empty and holds exactly the rows
        // inserted below.
        QVERIFY(s.db.CopyTableStructure(u"定时器"_s, table));
        QVERIFY(s.db.ExecuteSql(u"ALTER TABLE \"%1\" ADD COLUMN Cor INTEGER"_s.arg(table)));
        // The title with an apostrophe and a percent sign would break SQL if spliced in as text.
        // The 1900-01-01 time shows as empty, the Cor values 255, 0, null and 65280 test the
        // colour mapping, and MID 99 has no template.
        for (const QVariantList& row : QList<QVariantList>{
                 {1, u"O'Brien 50%"_s, 3, u"2010-03-15 09:30:00"_s, 255},
                 {2, u"周报"_s, 12, u"1900-01-01 00:00:00"_s, 0},
                 {1, u"月报"_s, 1, u"2011-12-01 18:05:00"_s, QVariant()},
                 {99, u"no template"_s, 7, u"2012-01-01 00:00:00"_s, 65280}})
            QVERIFY(s.db.ExecuteSql(u"INSERT INTO \"%1\" (MID, Tit, cTim, nTim, Cor) VALUES (?, ?, ?, ?, ?)"_s.arg(table), row));
        // Templates exist only for nID 1 and 2, so the lookup for MID 99 finds nothing.
        QVERIFY(s.db.ExecuteSql(u"INSERT INTO \"模板\" (nID, sTCON) VALUES (1, '日常检查'), (2, '周报汇总')"_s));
        // As the results show, a lookup field names the grid's field, the table, the key column
        // and the column shown, separated by colons; Missing names a column the table lacks.
        QVERIFY(SetupGridColumns(grid,
                                 {u"ID"_s, u"MID"_s, QString(), u"Tit"_s, u"cTim"_s, u"nTim"_s,
                                  u"MID:模板:nID:sTCON"_s, u"Cor"_s, u"Missing"_s},
                                 {u"ID"_s, u"MID"_s, RowNumberTitle, u"主题"_s, u"周期长短"_s,
                                  u"下次生成任务时间"_s, u"任务描述"_s, u"颜色"_s, u"无"_s}));
        grid.setTag(table);
    }

    // Fills in ID order with no limit unless one is given.
    QString fill(const QString& condition = {}, const QVariantList& binds = {}, int limit = 0)
    {
        return FillGrid(grid, s.db, condition, binds, u"ID ASC"_s, false, s.session.settings,
                        s.progress, s.prompter, limit);
    }

    // Collects the text of column c from every grid row.
    QStringList column(int c) const
    {
        QStringList texts;
        for (int r = 0; r < grid.rowCount(); ++r)
            texts << grid.text(r, c);
        return texts;
    }

    int tableRows() { return s.db.CountRecords(table); }
};

}  // namespace

class TestGridFill : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fillsEveryKindOfColumn();
    void brokenLookupFields();
    void conditionIsBound();
    void sqlTagAndMissingTable();
    void capacityCutsWithMessage();
    void cancelKeepsRowsRead();
    void deleteRows_data();
    void deleteRows();
    void deleteIsAllOrNothing();
};

void TestGridFill::fillsEveryKindOfColumn()
{
    ScheduleGrid g;
    // Four of four rows, well under the 101 that bring up the progress window.
    QCOMPARE(g.fill(), u"4/4"_s);
    QCOMPARE(g.column(0), (QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s}));
    QCOMPARE(g.column(2), (QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s}));
    QCOMPARE(g.column(3), (QStringList{u"O'Brien 50%"_s, u"周报"_s, u"月报"_s, u"no template"_s}));
    // Times are cut to minutes, and the 1900-01-01 value shows as an empty cell.
    QCOMPARE(g.column(5), (QStringList{u"2010-03-15 09:30"_s, QString(), u"2011-12-01 18:05"_s,
                                       u"2012-01-01 00:00"_s}));
    // MID 1 appears twice and finds the same template each time; MID 99 finds none.
    QCOMPARE(g.column(6), (QStringList{u"日常检查"_s, u"周报汇总"_s, u"日常检查"_s, QString()}));
    // The colour column holds no text, only a background; Missing has no data, so its cells stay
    // empty.
    QCOMPARE(g.column(7), QStringList(4, QString()));
    QCOMPARE(g.column(8), QStringList(4, QString()));
    // Cor is read with red in the low byte: 255 becomes opaque red 0xFFFF0000 and 65280 (0x00FF00)
    // becomes opaque green. A stored 0 becomes 0xFF010101, distinct from the 0 given to the null
    // colour of the third row.
    QCOMPARE(g.grid.background(0, 7), 0xFFFF0000u);
    QCOMPARE(g.grid.background(1, 7), 0xFF010101u);
    QCOMPARE(g.grid.background(2, 7), 0u);
    QCOMPARE(g.grid.background(3, 7), 0xFF00FF00u);
    // Only the numeric cTim column is right-aligned; the text and date columns are not.
    QVERIFY(g.grid.isRightAligned(4));
    QVERIFY(!g.grid.isRightAligned(3));
    QVERIFY(!g.grid.isRightAligned(5));
    QVERIFY(g.s.prompter.shown.isEmpty());
    QVERIFY(g.s.progress.captions.isEmpty());
}

void TestGridFill::brokenLookupFields()
{
    ScheduleGrid g;
    // A missing value column, a missing table and a field with only two parts.
    QVERIFY(SetupGridColumns(g.grid, {u"ID"_s, u"MID:模板:nID:Nope"_s, u"MID:NoTable:nID:sTCON"_s, u"MID:模板"_s},
                             {u"ID"_s, u"a"_s, u"b"_s, u"c"_s}));
    // Broken lookups neither stop the fill nor raise a message; their columns stay empty.
    QCOMPARE(g.fill(), u"4/4"_s);
    QVERIFY(g.s.prompter.shown.isEmpty());
    for (int c = 1; c < 4; ++c)
        QCOMPARE(g.column(c), QStringList(4, QString()));
}

void TestGridFill::conditionIsBound()
{
    ScheduleGrid g;
    // The title matches the first row and cTim 12 > 10 matches the second, so 2 of 4 rows; the
    // total still counts the whole table.
    QCOMPARE(g.fill(u"Tit=? OR cTim>?"_s, {u"O'Brien 50%"_s, 10}), u"2/4"_s);
    QCOMPARE(g.column(3), (QStringList{u"O'Brien 50%"_s, u"周报"_s}));
    // Row numbers restart at 1 for the filtered rows.
    QCOMPARE(g.column(2), (QStringList{u"1"_s, u"2"_s}));
    // A limit of 3 reads three rows, while the total still counts all four.
    QCOMPARE(g.fill({}, {}, 3), u"3/4"_s);
    QVERIFY(g.s.prompter.shown.isEmpty());
}

void TestGridFill::sqlTagAndMissingTable()
{
    ScheduleGrid g;
    // A full query given as the tag runs with its own order, and the binds fill its placeholder.
    g.grid.setTag(u"SELECT * FROM \"%1\" WHERE cTim<? ORDER BY cTim DESC"_s.arg(g.table));
    // cTim below 10 keeps 3, 1 and 7, listed in descending order; here the total is the query's
    // own count, 3.
    QCOMPARE(g.fill({}, {10}), u"3/3"_s);
    QCOMPARE(g.column(4), (QStringList{u"7"_s, u"3"_s, u"1"_s}));

    g.grid.setTag(u"NoSuchTable"_s);
    // A missing table gives 0/0, an empty grid and no message.
    QCOMPARE(g.fill(), u"0/0"_s);
    QCOMPARE(g.grid.rowCount(), 0);
    QVERIFY(g.s.prompter.shown.isEmpty());
}

void TestGridFill::capacityCutsWithMessage()
{
    TestSession s;
    QVERIFY(s.connected);
    QVERIFY(s.db.ExecuteSql(u"CREATE TABLE big (ID INTEGER, sName TEXT)"_s));
    QVERIFY(s.db.ExecuteSql(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
                            "INSERT INTO big SELECT i, 'row ' || i FROM n"_s));
    GridModel grid;
    // 35 columns: only ID and sName take data, and column 1 holds row numbers.
    QStringList fields(35, QString());
    QStringList titles(35, u"x"_s);
    fields[0] = u"ID"_s;
    fields[2] = u"sName"_s;
    titles[1] = RowNumberTitle;
    QVERIFY(SetupGridColumns(grid, fields, titles));
    grid.setTag(u"big"_s);

    // 10000 rows exceed what the grid holds, so 9998 are read, the total is left blank, and the
    // message gives both counts.
    QCOMPARE(FillGrid(grid, s.db, {}, {}, u"ID"_s, false, s.session.settings, s.progress, s.prompter),
             u"9998/"_s);
    QCOMPARE(s.prompter.shown,
             QStringList{u"数据库里共有10000条记录，表格只能显示9998条记录，因此无法全部显示，请修改筛选条件。"_s});
    QCOMPARE(grid.rowCount(), 9998);
    QCOMPARE(grid.text(9997, 2), u"row 9998"_s);
    QCOMPARE(grid.text(9997, 1), u"9998"_s);
    // One caption, one step per row read, and one close.
    QCOMPARE(s.progress.captions, QStringList{u"正在读取记录……"_s});
    QCOMPARE(s.progress.total, 9998);
    QCOMPARE(s.progress.steps, 9998);
    QCOMPARE(s.progress.closes, 1);

    // 101 rows show the progress, 100 do not.
    QCOMPARE(FillGrid(grid, s.db, u"ID<=?"_s, {101}, {}, false, s.session.settings, s.progress, s.prompter),
             u"101/10000"_s);
    // The caption count rose from 1 to 2, so 101 rows opened the window.
    QCOMPARE(s.progress.captions.size(), 2);
    QCOMPARE(FillGrid(grid, s.db, u"ID<=?"_s, {100}, {}, false, s.session.settings, s.progress, s.prompter),
             u"100/10000"_s);
    // Still 2, so 100 rows did not.
    QCOMPARE(s.progress.captions.size(), 2);
}

void TestGridFill::cancelKeepsRowsRead()
{
    TestSession s;
    QVERIFY(s.connected);
    QVERIFY(s.db.ExecuteSql(u"CREATE TABLE big (ID INTEGER)"_s));
    QVERIFY(s.db.ExecuteSql(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
                            "INSERT INTO big SELECT i FROM n"_s));
    GridModel grid;
    QVERIFY(SetupGridColumns(grid, {u"ID"_s}, {u"ID"_s}));
    grid.setTag(u"big"_s);
    // The user closes the window while row 200 is read.
    class Closing final : public Progress {
    public:
        int steps = 0;
        void ShowProgress(const QString&, int) override {}
        void StepProgress(int n) override { steps += n; }
        void CloseProgress() override {}
        // Cancels once 200 steps are counted and reports the window closed at that same point.
        bool ProgressCancelled() const override { return steps >= 200; }
        bool isShowing() const override { return steps < 200; }
    } closing;
    // The 200 rows read before the cancel stay in the grid, and the total still counts all 500.
    QCOMPARE(FillGrid(grid, s.db, {}, {}, {}, false, s.session.settings, closing, s.prompter), u"200/500"_s);
    QCOMPARE(grid.rowCount(), 200);
}

void TestGridFill::deleteRows_data()
{
    // confirm decides whether the question is asked, answer is the queued reply, and remaining
    // lists the titles left.
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QStringList>("remaining");
    QTest::newRow("confirmed") << true << true << QStringList{u"O'Brien 50%"_s, u"no template"_s};
    QTest::newRow("refused") << true << false
                             << QStringList{u"O'Brien 50%"_s, u"周报"_s, u"月报"_s, u"no template"_s};
    // Without the question, the queued answer goes unused and the rows are deleted.
    QTest::newRow("without asking") << false << false << QStringList{u"O'Brien 50%"_s, u"no template"_s};
}

void TestGridFill::deleteRows()
{
    QFETCH(bool, confirm);
    QFETCH(bool, answer);
    QFETCH(QStringList, remaining);
    ScheduleGrid g;
    g.fill();
    // The selection spans rows 1 and 2 counted from zero, which the question names as rows 2-3.
    g.grid.setSelection(2, 1);
    g.s.prompter.yesNo.enqueue(answer);
    // True only when rows were removed.
    QCOMPARE(DeleteGridRows(g.grid, g.s.db, confirm, g.s.prompter, g.s.progress), remaining.size() == 2);
    QCOMPARE(g.s.prompter.shown, confirm ? QStringList{u"您确定要删除第2-3行数据？"_s} : QStringList());
    QCOMPARE(g.column(3), remaining);
    // Rows are renumbered, so the last number equals the count left.
    QCOMPARE(g.column(2).last(), QString::number(remaining.size()));
    QCOMPARE(g.tableRows(), remaining.size());
    // Refilling from the table shows that the deletion reached the database.
    g.fill();
    QCOMPARE(g.column(3), remaining);
}

void TestGridFill::deleteIsAllOrNothing()
{
    ScheduleGrid g;
    g.fill();
    g.grid.setSelection(0, 3);
    // A statement fails partway through deleting four rows, and neither the grid nor the table
    // loses a row.
    g.s.db.failStatementAfter(3);
    QVERIFY(!DeleteGridRows(g.grid, g.s.db, false, g.s.prompter, g.s.progress));
    QCOMPARE(g.grid.rowCount(), 4);
    QCOMPARE(g.tableRows(), 4);

    // Nothing selected: nothing to delete.
    g.grid.setSelection(-1, -1);
    // Even with confirmation on, an empty selection asks nothing.
    QVERIFY(!DeleteGridRows(g.grid, g.s.db, true, g.s.prompter, g.s.progress));
    QVERIFY(g.s.prompter.shown.isEmpty());
}

QTEST_GUILESS_MAIN(TestGridFill)
#include "GridFillTest.moc"
