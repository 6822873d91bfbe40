// The task lists: filters, readable texts, colours, counts and hints.

#include "TaskFixture.h"

#include "store/ColumnSettings.h"
#include "store/GridModel.h"
#include "store/Params.h"
#include "store/TableNames.h"
#include "tasks/TaskList.h"
#include "tasks/TaskSync.h"

#include <QTest>

namespace {

// The period rows count from this day: May1.addDays(5) is May 6 and addDays(4) is May 5, the two
// sides of task 5 being raised at 23:00 on May 6.
const QDate May1(2010, 5, 1);

// Tasks of staff 5 (own table) and of department 5 (company 3).
QString Fixture()
{
    // Position 1 holds role|staff pairs (0 raised, 1 executes, 3 informed, as the role filters
    // below read them), 6 the raising time, 8 the due date, 12 the state, 14 the importance and 19
    // the documents; so 5 raised tasks 1 and 4, executes 2 and 4, and is informed of 3 and 5.
    return Records({
        WireTask(1).set(1, u"0|5;1|7;2|5;"_s).set(6, u"2010-04-01 09:00:00"_s).set(8, u"2010-04-10 18:00:00"_s)
            .set(12, u"3"_s).set(14, u"0"_s),
        WireTask(2).set(1, u"0|7;1|5;2|7;3|8;"_s).set(6, u"2010-04-20 09:00:00"_s).set(8, u"2010-05-03 18:00:00"_s)
            .set(12, u"0"_s).set(14, u"3"_s).set(19, u"31|32|||7|5|||需求.doc\r\n图.png"_s),
        // Staff 15 executes: not a task that 5 executes.
        WireTask(3).set(1, u"0|7;1|15;2|7;3|5;"_s).set(6, u"2010-05-02 09:00:00"_s).set(8, u"2010-05-20 18:00:00"_s)
            .set(12, u"1"_s),
        WireTask(4).set(1, u"0|5;1|5;2|5;"_s).set(6, u"2010-03-01 09:00:00"_s).set(8, u"0000-00-00 00:00:00"_s)
            .set(12, u"4"_s),
        WireTask(5).set(1, u"0|8;1|8;2|8;3|5;"_s).set(6, u"2010-05-06 23:00:00"_s).set(8, u"2010-06-01 18:00:00"_s)
            .set(12, u"5"_s).set(14, u"2"_s),
    });
}

// Signs in staff 5 of company 3 with three named colleagues and merges the same five tasks into
// both the own table and department 5's table; only the own table gets the read marks.
struct ListFixture {
    TestSession t;
    Session& session = t.session;
    GridModel grid;

    ListFixture()
    {
        session.company.CompanyID = 3;
        session.staff.StaffID = 5;
        SetStaff(session.organisation, {{5, u"张三"_s}, {7, u"李四"_s}, {8, u"王五"_s}});
        for (const QString& table : {TaskTableName(5), DeptTaskTableName(3, 5)})
            MergeTaskRecords(t.db, table, Fixture(), false);
        // Tasks 1 and 4 were opened since they last changed.
        t.db.ExecuteSql(u"UPDATE \"000005\" SET sR1 = '3' WHERE nID IN (1, 4)"_s);
    }

    // Task numbers in row order, read from the untitled column 0.
    QList<int> shown() const
    {
        QList<int> ids;
        for (int r = 0; r < grid.rowCount(); ++r)
            ids << grid.text(r, 0).toInt();
        return ids;
    }
    // Finds the column by its title, so the checks hold whatever the column order.
    QString cell(int row, const QString& title) const { return grid.text(row, grid.columnOfTitle(title)); }
};

}  // namespace

class TaskListTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void filters_data();
    void filters();
    void readableTexts();
    void colours();
    void hints();
    void storedColumns();
    void updatedTasks();
};

// A period keeps a task due on or after from and raised by the end of to: May 1 to 6 keeps 2 (due
// May 3), 3, and 5 (raised May 6 23:00), and ending on May 5 drops 5. Rows come in descending task
// number, and -1 in state or role sets no condition.
void TaskListTest::filters_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("role");
    QTest::addColumn<bool>("unread");
    QTest::addColumn<QList<int>>("shown");

    QTest::newRow("everything, newest first") << 0 << QDate() << QDate() << -1 << -1 << false << QList<int>{5, 4, 3, 2, 1};
    QTest::newRow("due in or after, raised before the end")
        << 0 << May1 << May1.addDays(5) << -1 << -1 << false << QList<int>{5, 3, 2};
    QTest::newRow("raised after the last day") << 0 << May1 << May1.addDays(4) << -1 << -1 << false << QList<int>{3, 2};
    QTest::newRow("unset due date is never in a period")
        << 0 << QDate(1990, 1, 1) << QDate(2011, 1, 1) << -1 << -1 << false << QList<int>{5, 3, 2, 1};
    QTest::newRow("state") << 0 << QDate() << QDate() << 0 << -1 << false << QList<int>{2};
    QTest::newRow("I execute") << 0 << QDate() << QDate() << -1 << 1 << false << QList<int>{4, 2};
    QTest::newRow("I raised") << 0 << QDate() << QDate() << -1 << 0 << false << QList<int>{4, 1};
    QTest::newRow("I am informed") << 0 << QDate() << QDate() << -1 << 3 << false << QList<int>{5, 3};
    // Unread means a read flag other than 3, so tasks 1 and 4 drop out.
    QTest::newRow("not yet opened") << 0 << QDate() << QDate() << -1 << -1 << true << QList<int>{5, 3, 2};
    QTest::newRow("all conditions") << 0 << May1 << May1.addDays(5) << 1 << 3 << true << QList<int>{3};
    // The colleague page applies the role but not the unread flag: task 4, marked read, is still
    // listed.
    QTest::newRow("colleague page: role, no unread") << 1 << QDate() << QDate() << -1 << 1 << true << QList<int>{4, 2};
    // The department page reads department 5's table, where state 5 keeps only task 5; role 1 and
    // unread do not narrow it.
    QTest::newRow("department page: no role, no unread")
        << 2 << QDate() << QDate() << 5 << 1 << true << QList<int>{5};
}

void TaskListTest::filters()
{
    QFETCH(int, page);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(int, state);
    QFETCH(int, role);
    QFETCH(bool, unread);
    QFETCH(QList<int>, shown);

    ListFixture f;
    // The number 5 picks the table read: tag 000005 on the own and colleague pages, D_3_5 for
    // company 3 on the department page.
    const TaskListFill fill =
        FillTaskGrid(f.session, f.grid, TaskPage(page), 5, TaskListFilter{from, to, state, role, unread});
    QCOMPARE(f.shown(), shown);
    // The total counts every row of the table, not the filtered ones, so it is 5 in each data row.
    QCOMPARE(fill.countText, u"显示任务数/总任务数：%1/5"_s.arg(shown.size()));
    QCOMPARE(f.grid.tag(), page == 2 ? u"D_3_5"_s : u"000005"_s);
}

void TaskListTest::readableTexts()
{
    ListFixture f;
    FillTaskGrid(f.session, f.grid, OwnTasksPage, 5, {});
    // Column 0 carries the task number with no title, then the role columns in role order 0 to 3.
    QCOMPARE(f.grid.titles().mid(0, 6),
             (QStringList{QString(), u"序号"_s, u"发起人"_s, u"执行人"_s, u"确认人"_s, u"知情人"_s}));
    // Task 2 has raiser 7, executor 5 and informed 8, shown by their SetStaff names; importance 3
    // and state 0 read as words, and the due date loses its year and seconds.
    const int row = int(f.shown().indexOf(2));
    QCOMPARE(f.cell(row, u"发起人"_s), u"李四"_s);
    QCOMPARE(f.cell(row, u"执行人"_s), u"张三"_s);
    QCOMPARE(f.cell(row, u"知情人"_s), u"王五"_s);
    QCOMPARE(f.cell(row, u"重要度"_s), u"至关重要"_s);
    QCOMPARE(f.cell(row, u"执行状态"_s), u"待执行"_s);
    QCOMPARE(f.cell(row, u"文档"_s), u"需求.doc\r\n图.png"_s);
    QCOMPARE(f.cell(row, u"计划完成日期"_s), u"05-03 18:00"_s);
    // Staff 15 left the organisation: the executor column of task 3 is empty.
    QCOMPARE(f.cell(int(f.shown().indexOf(3)), u"执行人"_s), QString());
    // Task 4's due date is the unset 0000 date, shown as an empty cell.
    QCOMPARE(f.cell(int(f.shown().indexOf(4)), u"计划完成日期"_s), QString());
    // These columns show words, so they stay left-aligned although the stored values are numbers.
    for (const QString& title : {u"重要度"_s, u"执行状态"_s})
        QVERIFY(!f.grid.isRightAligned(f.grid.columnOfTitle(title)));
}

void TaskListTest::colours()
{
    ListFixture f;
    FillTaskGrid(f.session, f.grid, OwnTasksPage, 5, {});
    QList<quint32> expected;
    // Each row expects the colour at its stored iSTA, so task 5 in state 5 expects 0xFF6D85FF.
    for (const int id : f.shown()) {
        static const QList<quint32> byState{0xFFFF0000, 0xFFFF03D8, 0xFF032DFF, 0xFF505050, 0xFFB3B3B3, 0xFF6D85FF};
        expected << byState.at(Column(f.t.db, u"000005"_s, id, u"iSTA"_s).toInt());
    }
    QList<quint32> foreground;
    for (int r = 0; r < f.grid.rowCount(); ++r)
        foreground << f.grid.data(f.grid.index(r, 3), GridModel::ForegroundArgbRole).value<quint32>();
    QCOMPARE(foreground, expected);
    // A state text the map does not know gets opaque black.
    QCOMPARE(TaskStateColour(u"未知"_s), 0xFF000000u);

    // With this setting the column carries no foreground colour, read back as 0.
    f.session.settings.set(NoGridColoursSetting, u"1"_s);
    FillTaskGrid(f.session, f.grid, OwnTasksPage, 5, {});
    for (int r = 0; r < f.grid.rowCount(); ++r)
        QCOMPARE(f.grid.data(f.grid.index(r, 3), GridModel::ForegroundArgbRole).value<quint32>(), 0u);
}

void TaskListTest::hints()
{
    ListFixture f;
    // Every task was raised after 2000-01-02, so this period hides all 5 rows and the own-page
    // hint names that count.
    const TaskListFilter nothing{QDate(2000, 1, 1), QDate(2000, 1, 2), -1, -1, false};
    TaskListFill fill = FillTaskGrid(f.session, f.grid, OwnTasksPage, 5, nothing);
    QCOMPARE(fill.emptyHint,
             u"Zentrel提示：\r\n\r\n您共有5条工作任务信息，但由于查询条件设置原因，没有显示工作任务，请修改查询条件设置！"_s);
    // A filter result is never a message box: a background download refills lists too.
    QVERIFY(f.t.prompter.shown.isEmpty());

    // The other pages hint only at a period that ends before it starts.
    QCOMPARE(FillTaskGrid(f.session, f.grid, ColleagueTasksPage, 5, nothing).emptyHint, QString());
    const TaskListFilter reversed{QDate(2000, 1, 2), QDate(2000, 1, 1), -1, -1, false};
    QCOMPARE(FillTaskGrid(f.session, f.grid, ColleagueTasksPage, 5, reversed).emptyHint, ReversedPeriodHint());
    QCOMPARE(FillTaskGrid(f.session, f.grid, OwnTasksPage, 5, reversed).emptyHint, ReversedPeriodHint());

    // With 6 the table read has no rows, so the hint is the one for having no tasks at all and the
    // counts are 0/0.
    fill = FillTaskGrid(f.session, f.grid, OwnTasksPage, 6, {});
    QCOMPARE(fill.emptyHint, EmptyTaskListHint());
    QCOMPARE(fill.countText, u"显示任务数/总任务数：0/0"_s);
    QVERIFY(f.t.prompter.shown.isEmpty());
    QVERIFY(EmptyTaskListHint().startsWith(u"Zentrel提示：\r\n\r\n您还没有任何工作任务信息"_s));

    // A list that shows rows carries no hint.
    QCOMPARE(FillTaskGrid(f.session, f.grid, OwnTasksPage, 5, {}).emptyHint, QString());
}

void TaskListTest::storedColumns()
{
    ListFixture f;
    // Saved columns replace the default set: the grid gets nID and an untitled column, then the
    // saved fields under their saved titles, still shown as words.
    QVERIFY(SaveColumnSettings(f.t.db, MyMissionKey, {{u"iSTA"_s, u"状态"_s}, {u"sSID"_s, u"执行人"_s}}));
    FillTaskGrid(f.session, f.grid, OwnTasksPage, 5, {});
    QCOMPARE(f.grid.fields(), (QStringList{u"nID"_s, QString(), u"iSTA"_s, u"sSID"_s}));
    QCOMPARE(f.cell(int(f.shown().indexOf(5)), u"状态"_s), u"暂停中"_s);
    QCOMPARE(f.cell(int(f.shown().indexOf(2)), u"执行人"_s), u"张三"_s);
}

void TaskListTest::updatedTasks()
{
    ListFixture f;
    // x is not a number and task 99 is in no table, so 2 of the 4 entries are listed, higher
    // number first, and the parameter is cleared once read.
    SetParam(f.t.db, ParamName::UpdatedTaskIds, u"2,x,4,99"_s);
    QList<qint64> shown;
    QCOMPARE(FillUpdatedTaskGrid(f.session, f.grid, shown), 2);
    QCOMPARE(f.shown(), (QList<int>{4, 2}));
    // Row 1 is task 2, and its numbers read as words as on the other pages.
    QCOMPARE(f.cell(1, u"执行状态"_s), u"待执行"_s);
    QCOMPARE(f.cell(1, u"重要度"_s), u"至关重要"_s);
    QCOMPARE(f.cell(1, u"执行人"_s), u"张三"_s);
    QCOMPARE(GetParam(f.t.db, ParamName::UpdatedTaskIds), QString());

    // A refresh keeps the tasks shown and adds those changed since.
    SetParam(f.t.db, ParamName::UpdatedTaskIds, u"1,4"_s);
    // The shown list passed back keeps 4 and 2 and adds task 1; task 4, noted again, is not listed
    // twice.
    QCOMPARE(FillUpdatedTaskGrid(f.session, f.grid, shown), 3);
    QCOMPARE(f.shown(), (QList<int>{4, 2, 1}));

    // Announced once: the next window lists nothing.
    QList<qint64> nextWindow;
    // A new shown list with the parameter already cleared yields no rows, yet the grid still has
    // its titles.
    QCOMPARE(FillUpdatedTaskGrid(f.session, f.grid, nextWindow), 0);
    QCOMPARE(f.grid.titles().mid(1, 3), (QStringList{u"序号"_s, u"发起人"_s, u"执行人"_s}));
    QCOMPARE(f.t.prompter.shown, QStringList());
}

QTEST_GUILESS_MAIN(TaskListTest)
#include "TaskListTest.moc"
