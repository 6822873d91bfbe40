// The routine-task list: tab periods on a fixed clock, the fill with its looked-up
// description, the commands and the deletion of entries with their templates.

#include "TaskFixture.h"

#include "store/GridModel.h"
#include "tasks/RoutineTaskList.h"

#include <QTest>

namespace {

// Builds a local date and time, at midnight unless a time is given.
QDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

}  // namespace

class RoutineTaskListTest : public QObject {
    Q_OBJECT

    TestSession* t = nullptr;

    // Schedule table that SignInWithSchedule set up for the session in init.
    QString table;

    // A schedule entry due at nTim with a template of its own; returns the entry's ID.

    static QStringList Titles(const GridModel& grid)
    {
        QStringList titles;
        for (int row = 0; row < grid.rowCount(); ++row)
            titles << grid.text(row, grid.columnOfField(u"Tit"_s));
        return titles;
    }

private Q_SLOTS:
    // Each test gets a new session and schedule table, deleted in cleanup, so entries never carry
    // over.
    void init()
    {
        t = new TestSession;
        QVERIFY(t->connected);
        table = SignInWithSchedule(*t);
        QVERIFY(t->db.TableExists(table));
    }
    void cleanup() { delete t; }

    void tabPeriods_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDateTime>("from");
        QTest::addColumn<QDateTime>("to");

        // 6 May 2010 is a Thursday.
        const QDateTime thursday = At(2010, 5, 6, 7, 8, 9);
        // Each period runs from the start of one unit to the start of the next.
        QTest::newRow("today") << int(RoutineTaskList::TodayTab) << thursday << At(2010, 5, 6) << At(2010, 5, 7);
        QTest::newRow("week from Monday") << int(RoutineTaskList::WeekTab) << thursday << At(2010, 5, 3)
                                          << At(2010, 5, 10);
        // Weeks start on Monday, so Sunday 9 May still falls in the week of 3 May.
        QTest::newRow("Sunday belongs to the week before")
            << int(RoutineTaskList::WeekTab) << At(2010, 5, 9, 23) << At(2010, 5, 3) << At(2010, 5, 10);
        // Friday 31 December 2010 gives a week that ends in the next year.
        QTest::newRow("week across the year") << int(RoutineTaskList::WeekTab) << At(2010, 12, 31) << At(2010, 12, 27)
                                              << At(2011, 1, 3);
        QTest::newRow("month") << int(RoutineTaskList::MonthTab) << thursday << At(2010, 5, 1) << At(2010, 6, 1);
        // Later starts on the first of next month and ends at the fixed bound 2200-01-01.
        QTest::newRow("later") << int(RoutineTaskList::LaterTab) << thursday << At(2010, 6, 1) << At(2200, 1, 1);
        QTest::newRow("later in December") << int(RoutineTaskList::LaterTab) << At(2010, 12, 31, 23, 59)
                                           << At(2011, 1, 1) << At(2200, 1, 1);
        // All gives no period, and so does any unknown tab number.
        QTest::newRow("all") << int(RoutineTaskList::AllTab) << thursday << QDateTime() << QDateTime();
        QTest::newRow("unknown tab lists all") << 9 << thursday << QDateTime() << QDateTime();
    }
    void tabPeriods()
    {
        QFETCH(int, tab);
        QFETCH(QDateTime, now);
        QFETCH(QDateTime, from);
        QFETCH(QDateTime, to);
        const std::optional<RoutineTaskList::Period> period = RoutineTaskList::tabPeriod(tab, now);
        // A valid from in the row means a period is expected.
        QCOMPARE(period.has_value(), from.isValid());
        if (period) {
            QCOMPARE(period->from, from);
            QCOMPARE(period->to, to);
        }
    }

    void fillByTab_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QStringList>("titles");

        // Sorted by due time, latest first. These rows hold only if the session clock is on 6 May
        // 2010, as the today row shows.
        QTest::newRow("all, latest first") << int(RoutineTaskList::AllTab)
                                           << QStringList{u"远期"_s, u"下月"_s, u"下周"_s, u"明天"_s, u"今晚"_s,
                                                          u"昨天"_s};
        QTest::newRow("today") << int(RoutineTaskList::TodayTab) << QStringList{u"今晚"_s};
        // 下周 at 2010-05-10 00:00 is the week's end and is left out, so the upper bound is
        // excluded.
        QTest::newRow("this week, Monday 00:00 of the next week left out")
            << int(RoutineTaskList::WeekTab) << QStringList{u"明天"_s, u"今晚"_s, u"昨天"_s};
        QTest::newRow("this month") << int(RoutineTaskList::MonthTab)
                                    << QStringList{u"下周"_s, u"明天"_s, u"今晚"_s, u"昨天"_s};
        // 下月 at 06-01 00:00 is the first later entry, and 远期 in 2199 still lies before the 2200
        // bound.
        QTest::newRow("later") << int(RoutineTaskList::LaterTab) << QStringList{u"远期"_s, u"下月"_s};
    }
    void fillByTab()
    {
        QFETCH(int, tab);
        QFETCH(QStringList, titles);
        for (const auto& [title, due] : {std::pair{u"昨天"_s, u"2010-05-05 09:00:00"_s},
                                         {u"今晚"_s, u"2010-05-06 23:59:59"_s},
                                         {u"明天"_s, u"2010-05-07 00:00:00"_s},
                                         {u"下周"_s, u"2010-05-10 00:00:00"_s},
                                         {u"下月"_s, u"2010-06-01 00:00:00"_s},
                                         {u"远期"_s, u"2199-12-31 08:00:00"_s}})
            QVERIFY(AddRoutineEntry(*t, title, due) > 0);

        RoutineTaskList list(t->session);
        list.setTab(tab);
        const GridModel& grid = list.grid();
        QCOMPARE(Titles(grid), titles);
        // The description column shows the template text that belongs to the first row's entry.
        QCOMPARE(grid.text(0, grid.columnOfTitle(u"任务描述"_s)), u"描述 "_s + titles.first());
        // Row numbers count from 1, so the last row's number equals the row count.
        QCOMPARE(grid.text(grid.rowCount() - 1, grid.columnOfTitle(u"序号"_s)), QString::number(titles.size()));
        // ID and MID are loaded but hidden.
        QVERIFY(grid.isColumnHidden(grid.columnOfField(u"ID"_s)));
        QVERIFY(grid.isColumnHidden(grid.columnOfField(u"MID"_s)));
        QVERIFY(!grid.isColumnHidden(grid.columnOfTitle(u"主题"_s)));
        // The first row is current after the fill.
        QCOMPARE(grid.currentRow(), 0);
    }

    void commands()
    {
        RoutineTaskList list(t->session);
        list.refill();
        // With no rows there is no entry to modify, so no editor opens.
        QCOMPARE(list.execute(RoutineTaskList::ModifyCommand).openEditor, false);
        // New opens the editor with entry ID 0, since there is no existing entry.
        const RoutineTaskList::CommandResult fresh = list.execute(RoutineTaskList::NewCommand);
        QVERIFY(fresh.openEditor);
        QCOMPARE(fresh.entryId, 0);

        // The title holds %, _ and ', so the search must take them literally.
        const int daily = AddRoutineEntry(*t, u"日报 50%_'"_s, u"2010-05-07 09:00:00"_s);
        const int weekly = AddRoutineEntry(*t, u"周报"_s, u"2010-05-08 09:00:00"_s);
        // Added entries appear only after Refresh.
        QCOMPARE(list.grid().rowCount(), 0);
        list.execute(RoutineTaskList::RefreshCommand);
        QCOMPARE(list.grid().rowCount(), 2);
        const RoutineTaskList::CommandResult modify = list.execute(RoutineTaskList::ModifyCommand);
        QVERIFY(modify.openEditor);
        // The current row 0 is 周报, due a day later, because the list is latest first.
        QCOMPARE(modify.entryId, weekly);

        // Search moves the current row to the match.
        list.execute(RoutineTaskList::SearchCommand, u"50%_'"_s);
        QCOMPARE(list.currentEntry(), daily);
        const RoutineTaskList::CommandResult activated = list.activate(0);
        QCOMPARE(activated.entryId, weekly);
        QCOMPARE(list.currentEntry(), weekly);
        // Row 2 is past the end, so nothing opens.
        QVERIFY(!list.activate(2).openEditor);
        list.execute(RoutineTaskList::SearchCommand, u"50%_'"_s);
        // A search with no match shows a prompt and leaves the current row on the last match.
        list.execute(RoutineTaskList::SearchCommand, u"月报"_s);
        QCOMPARE(t->prompter.shown.last(), u"没找到含有关键词“月报”的记录！"_s);
        QCOMPARE(list.currentEntry(), daily);
    }

    void deleteRemovesEntriesWithTheirTemplates()
    {
        const QList<int> ids{AddRoutineEntry(*t, u"甲"_s, u"2010-05-09 09:00:00"_s), AddRoutineEntry(*t, u"乙"_s, u"2010-05-08 09:00:00"_s),
                             AddRoutineEntry(*t, u"丙"_s, u"2010-05-07 09:00:00"_s)};
        RoutineTaskList list(t->session);
        list.refill();
        // Chosen upwards: the current row below the selection's other end.
        list.grid().setSelection(2, 1);
        // Queues a No answer, so the delete is cancelled and all three rows remain.
        t->prompter.yesNo << false;
        QVERIFY(!list.execute(RoutineTaskList::DeleteCommand).openEditor);
        QCOMPARE(t->prompter.shown.last(), u"您确定要删除第2行-第3行记录？"_s);
        QCOMPARE(t->db.CountRecords(table), 3);

        list.grid().setSelection(2, 1);
        QVERIFY(list.deleteSelected());
        QCOMPARE(Titles(list.grid()), QStringList{u"甲"_s});
        // Only 甲's template is left, so each deleted entry took its template with it.
        QCOMPARE(TaskIds(t->db, u"模板"_s).size(), 1);
        QCOMPARE(t->db.CountRecords(table, u"ID=?"_s, {ids.first()}), 1);
        QCOMPARE(t->db.CountRecords(table), 1);
    }

    void failedDeleteKeepsEverything()
    {
        AddRoutineEntry(*t, u"甲"_s, u"2010-05-09 09:00:00"_s);
        AddRoutineEntry(*t, u"乙"_s, u"2010-05-08 09:00:00"_s);
        RoutineTaskList list(t->session);
        list.refill();
        list.grid().setSelection(0, 1);
        // The second row's template goes, then its entry fails.
        t->db.failStatementAfter(4);
        QVERIFY(!list.deleteSelected());
        QCOMPARE(t->prompter.shown.last(), u"删除失败！"_s);
        // The template removed before the failure is back as well, so the deletion is undone as a
        // whole.
        QCOMPARE(t->db.CountRecords(table), 2);
        QCOMPARE(t->db.CountRecords(u"模板"_s), 2);
        // The grid also keeps both rows.
        QCOMPARE(list.grid().rowCount(), 2);
    }
};

QTEST_GUILESS_MAIN(RoutineTaskListTest)
#include "RoutineTaskListTest.moc"
