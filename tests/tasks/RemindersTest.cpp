// Reminder moments, due lists, the stored counter and the timer tick, with a set clock.

#include "TaskFixture.h"

#include "base/Settings.h"
#include "store/GridModel.h"
#include "store/TableNames.h"
#include "tasks/Reminders.h"
#include "tasks/TaskSync.h"

#include <QTest>

namespace {

// The fixed clock time every ReminderFixture starts from; the expected moments in dueLists are all
// judged against 08:00 on 10 May 2010.
const QDateTime Now(QDate(2010, 5, 10), QTime(8, 0));

// One task of staff 5's table; counter is stored as given (a null QVariant stores NULL).
struct Task {
    int id;
    // Pairs of "role|staff;"; staff 5 in role 1 makes the task an executor one, and staff 5 in
    // role 2 makes it a confirmer one.
    QString roles;
    // Planned completion time, written to field 8; "0000-00-00 00:00:00" means the task has none.
    QString due;
    // Written to field 12; dueLists shows that a state of 3 or more drops the task out of the
    // reminders.
    int state;
    QVariant counter;
};

struct ReminderFixture {
    TestSession t;
    Session& session = t.session;

    // Stores the tasks in staff 5's table through the same merge a download uses, then overwrites
    // sR2 row by row so each task starts with exactly the counter given, including NULL.
    explicit ReminderFixture(const QList<Task>& tasks)
    {
        session.staff.StaffID = 5;
        t.clock.set(Now);
        QList<WireTask> wire;
        for (const Task& task : tasks)
            wire << WireTask(task.id).set(1, task.roles).set(8, task.due).set(12, QString::number(task.state));
        // Skipped for an empty list, so no task table is created at all; the "no task table" row
        // relies on this.
        if (!tasks.isEmpty())
            MergeTaskRecords(t.db, TaskTableName(5), Records(wire), false);
        for (const Task& task : tasks)
            t.db.ExecuteSql(u"UPDATE \"000005\" SET sR2 = ? WHERE nID = ?"_s, {task.counter, task.id});
    }
};

// A moment in May 2010, given by day, hour and minute.
QDateTime At(int day, int hour, int minute)
{
    return QDateTime(QDate(2010, 5, day), QTime(hour, minute));
}

}  // namespace

// Lets QList<Task> be used as a QTest data column.
Q_DECLARE_METATYPE(QList<Task>)

class RemindersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void dueLists_data();
    void dueLists();
    void emptyCounterStoredAsZero();
    void databaseErrorKeepsState();
    void skippedWhileWindowOpen();
    void tick_data();
    void tick();
    void remindersGiven_data();
    void remindersGiven();
    void remindersGivenFailure();
    void reminderList();
};

// The lead columns are in hours, and count is N, the number of reminders per task; tag is
// "executor ids|confirmer ids"; next is the moment the timer waits for.
void RemindersTest::dueLists_data()
{
    QTest::addColumn<QList<Task>>("tasks");
    QTest::addColumn<QString>("executeLead");
    QTest::addColumn<QString>("confirmLead");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QDateTime>("next");

    const QString executor = u"0|7;1|5;2|7;"_s;
    const QString confirmer = u"0|7;1|7;2|5;"_s;
    const QString d18 = u"2010-05-10 18:00:00"_s;
    const QString five = u"5"_s;
    const QString two = u"2"_s;

    // Counter 0 of N=2: the first reminder comes one lead before D3, so 18:00 - 5 h gives 13:00.
    QTest::newRow("counter 0: lead time before D3") << QList<Task>{{1, executor, d18, 0, u"0"_s}} << five << five
                                                     << two << u"1|"_s << At(10, 13, 0);
    // Counter 1 of 2: the last reminder falls on D3 itself, 18:00.
    QTest::newRow("counter 1: at D3") << QList<Task>{{1, executor, d18, 1, u"1"_s}} << five << five << two
                                      << u"1|"_s << At(10, 18, 0);
    QTest::newRow("counter reached N") << QList<Task>{{1, executor, d18, 1, u"2"_s}} << five << five << two
                                       << QString() << NoReminderTime();
    // N=4 spread over a 6-hour lead gives 12:00, 14:00, 16:00 and 18:00; counter 1 picks the
    // second of these, 14:00.
    QTest::newRow("four reminders over six hours") << QList<Task>{{1, executor, d18, 1, u"1"_s}} << u"6"_s << five
                                                   << u"4"_s << u"1|"_s << At(10, 14, 0);
    // The confirmer's own lead of 3 h gives 18:00 - 3 h = 15:00, and the id goes after the bar.
    QTest::newRow("confirmer with its own lead") << QList<Task>{{1, confirmer, d18, 2, u"0"_s}} << five << u"3"_s
                                                 << two << u"|1"_s << At(10, 15, 0);
    // Staff 5 holds roles 1 and 2, so the task is listed on both sides; both leads are 5 h, so
    // both moments fall at 13:00.
    QTest::newRow("both roles of one task") << QList<Task>{{1, u"0|7;1|5;2|5;"_s, d18, 0, u"0"_s}} << five
                                            << five << two << u"1|1"_s << At(10, 13, 0);
    // The moments are 12:59 (task 4), 13:00, 13:03 and 13:10. The earliest moment opens the window
    // and those within 5 minutes of it join, so task 3 at 13:10 waits for its own moment.
    QTest::newRow("3 minutes apart together, 10 minutes apart not")
        << QList<Task>{{1, executor, d18, 0, u"0"_s},
                       {2, executor, u"2010-05-10 18:03:00"_s, 0, u"0"_s},
                       {3, executor, u"2010-05-10 18:10:00"_s, 0, u"0"_s},
                       {4, confirmer, u"2010-05-10 17:59:00"_s, 0, u"0"_s}}
        << five << five << two << u"1,2|4"_s << At(10, 12, 59);
    // Only task 3, in state 2, is still reminded.
    QTest::newRow("state 3 or more drops out")
        << QList<Task>{{1, executor, d18, 3, u"0"_s}, {2, executor, d18, 4, u"0"_s}, {3, executor, d18, 2, u"0"_s}}
        << five << five << two << u"3|"_s << At(10, 13, 0);
    // Roles 0 and 3 give no reminder, and staff numbers such as 15 and 55 do not match 5 merely by
    // containing the digit.
    QTest::newRow("originator and informed only, other staff IDs")
        << QList<Task>{{1, u"0|5;1|7;2|7;3|5;"_s, d18, 0, u"0"_s}, {2, u"0|7;1|15;2|55;"_s, d18, 0, u"0"_s}}
        << five << five << two << QString() << NoReminderTime();
    // Without any stored task the table is missing; the computation still succeeds and lists
    // nothing.
    QTest::newRow("no task table") << QList<Task>{} << five << five << two << QString() << NoReminderTime();
    // A zero date counts as no planned completion time, so no moment is computed.
    QTest::newRow("no planned completion time") << QList<Task>{{1, executor, u"0000-00-00 00:00:00"_s, 0, u"0"_s}}
                                                << five << five << two << QString() << NoReminderTime();
    // Raised two hours before D3 with a five-hour lead: its moment is already past.
    QTest::newRow("passed moment is due at once") << QList<Task>{{1, executor, u"2010-05-10 10:00:00"_s, 0, u"0"_s}}
                                                  << five << five << two << u"1|"_s << At(10, 5, 0);
    // The window opens now: a later moment waits for its own, unless within 5 minutes.
    QTest::newRow("passed moment with later ones")
        << QList<Task>{{1, executor, u"2010-05-10 10:00:00"_s, 0, u"0"_s},
                       {2, confirmer, d18, 0, u"1"_s},
                       {3, confirmer, u"2010-05-10 13:03:00"_s, 0, u"0"_s}}
        << five << five << two << u"1|3"_s << At(10, 5, 0);
    // With N=1 the only reminder is at D3, and the lead plays no part.
    QTest::newRow("single reminder at D3") << QList<Task>{{1, executor, d18, 0, u"0"_s}} << five << five << u"1"_s
                                           << u"1|"_s << At(10, 18, 0);
    // A due date without a time is stored at midnight: it is due at 17:00 that day, not at
    // the start of it.
    QTest::newRow("date without a time: due at 17:00")
        << QList<Task>{{1, executor, u"2010-05-10 00:00:00"_s, 0, u"0"_s}} << five << five << two << u"1|"_s
        << At(10, 12, 0);
    // A count of 0 turns reminders off whatever the leads are.
    QTest::newRow("no reminders wanted") << QList<Task>{{1, executor, d18, 0, u"0"_s}} << five << five << u"0"_s
                                         << QString() << NoReminderTime();
    // A negative lead time means no reminder, not a reminder after D3.
    QTest::newRow("negative lead reminds nothing")
        << QList<Task>{{1, executor, d18, 0, u"0"_s}, {2, executor, u"2010-05-10 06:00:00"_s, 0, u"1"_s}} << u"-1"_s
        << five << two << QString() << NoReminderTime();
    // An executor lead of -5 switches off only the executor side; the confirmer's 5 h still gives
    // 13:00.
    QTest::newRow("negative executor lead keeps the confirmer's")
        << QList<Task>{{1, u"0|7;1|5;2|5;"_s, d18, 0, u"0"_s}} << u"-5"_s << five << two << u"|1"_s << At(10, 13, 0);
    // A negative count gives nothing, even with a negative stored counter.
    QTest::newRow("negative count") << QList<Task>{{1, executor, d18, 0, u"-3"_s}} << five << five << u"-1"_s
                                    << QString() << NoReminderTime();
}

void RemindersTest::dueLists()
{
    QFETCH(QList<Task>, tasks);
    QFETCH(QString, executeLead);
    QFETCH(QString, confirmLead);
    QFETCH(QString, count);
    QFETCH(QString, tag);
    QFETCH(QDateTime, next);

    ReminderFixture f(tasks);
    f.session.settings.set(ExecuteReminderSetting, executeLead);
    f.session.settings.set(ConfirmReminderSetting, confirmLead);
    f.session.settings.set(ReminderCountSetting, count);
    // Starts from a stale state (1 May, "9|"), so every row proves that the old tag and time are
    // replaced, emptied ones included.
    ReminderState state{At(1, 0, 0), u"9|"_s};
    QVERIFY(ComputeReminders(f.session, state, false, false));
    QCOMPARE(state.tag, tag);
    QCOMPARE(state.nextTime, next);
    // The timer runs only while some task is listed.
    QCOMPARE(state.timerEnabled(), !tag.isEmpty());
    // None of these cases may prompt the user.
    QCOMPARE(f.t.prompter.shown, QStringList());
}

// An empty string and NULL are both written back as "0" and treated as counter 0, so tasks 1 and 2
// share the 13:00 moment. Task 3, at counter 1, waits for 18:00 and stays out of the tag.
void RemindersTest::emptyCounterStoredAsZero()
{
    const QString executor = u"0|7;1|5;2|7;"_s;
    const QString due = u"2010-05-10 18:00:00"_s;
    ReminderFixture f({{1, executor, due, 0, QString(u""_s)}, {2, executor, due, 0, QVariant()},
                       {3, executor, due, 0, u"1"_s}});
    ReminderState state;
    QVERIFY(ComputeReminders(f.session, state, false, false));
    QCOMPARE(Column(f.t.db, TaskTableName(5), 1, u"sR2"_s).toString(), u"0"_s);
    QCOMPARE(Column(f.t.db, TaskTableName(5), 2, u"sR2"_s).toString(), u"0"_s);
    QCOMPARE(Column(f.t.db, TaskTableName(5), 3, u"sR2"_s).toString(), u"1"_s);
    QCOMPARE(state.tag, u"1,2|"_s);
    QCOMPARE(state.nextTime, At(10, 13, 0));
}

void RemindersTest::databaseErrorKeepsState()
{
    // Makes a statement fail at two different points of the computation; in each case the call
    // reports false and leaves the old tag and time untouched.
    for (int failing : {2, 3}) {
        ReminderFixture f({{1, u"0|7;1|5;2|7;"_s, u"2010-05-10 18:00:00"_s, 0, u"0"_s}});
        ReminderState state{At(1, 0, 0), u"9|"_s};
        f.t.db.failStatementAfter(failing);
        QVERIFY(!ComputeReminders(f.session, state, false, false));
        QCOMPARE(state.tag, u"9|"_s);
        QCOMPARE(state.nextTime, At(1, 0, 0));
    }
}

// The last argument true marks the window as open: the plain call is refused, and only the call
// with the third argument true recomputes the reminders.
void RemindersTest::skippedWhileWindowOpen()
{
    ReminderFixture f({{1, u"0|7;1|5;2|7;"_s, u"2010-05-10 18:00:00"_s, 0, u"0"_s}});
    ReminderState state{At(1, 0, 0), u"9|"_s};
    QVERIFY(!ComputeReminders(f.session, state, false, true));
    QCOMPARE(state.tag, u"9|"_s);
    QVERIFY(ComputeReminders(f.session, state, true, true));
    QCOMPARE(state.tag, u"1|"_s);
}

// An empty tag stops the timer. Otherwise ShowWindow comes only once Now (08:00) is strictly past
// the moment, so a moment of exactly 08:00 still waits.
void RemindersTest::tick_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QDateTime>("next");
    QTest::addColumn<ReminderTick>("expected");

    QTest::newRow("nothing due") << QString() << At(10, 7, 0) << ReminderTick::StopTimer;
    QTest::newRow("before the moment") << u"1|"_s << At(10, 9, 0) << ReminderTick::Wait;
    QTest::newRow("at the moment") << u"1|"_s << Now << ReminderTick::Wait;
    QTest::newRow("after the moment") << u"|2"_s << At(10, 7, 59) << ReminderTick::ShowWindow;
}

void RemindersTest::tick()
{
    QFETCH(QString, tag);
    QFETCH(QDateTime, next);
    QFETCH(ReminderTick, expected);
    QCOMPARE(DecideReminderTick(tag, next, Now), expected);
}

// Stored is sR2 after RecordRemindersGiven runs at now: task 1's counter raised to cover the
// moments already passed, at least one more than before, and never above N.
void RemindersTest::remindersGiven_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("counter");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("stored");

    // Task 1 is due at 18:00 with the executor's lead of 5 hours and the confirmer's of 1.
    QTest::newRow("first of two, on time") << At(10, 13, 1) << u"0"_s << u"2"_s << u"1|"_s << u"1"_s;
    // 12:57 is within 5 minutes of 13:00, so it counts as that moment.
    QTest::newRow("grouped before its moment") << At(10, 12, 57) << u"0"_s << u"2"_s << u"1|"_s << u"1"_s;
    // Counter 1 reaches 2 at the 18:00 moment, the last of N=2.
    QTest::newRow("last of two") << At(10, 18, 1) << u"1"_s << u"2"_s << u"1|"_s << u"2"_s;
    // N=3 over a 5-hour lead gives 13:00, 15:30 and 18:00; at 16:01 two of them have passed, so
    // the counter jumps from 0 to 2.
    QTest::newRow("late window skips passed ones") << At(10, 16, 1) << u"0"_s << u"3"_s << u"1|"_s << u"2"_s;
    // All three moments have passed by 19:00, so the counter is raised to N.
    QTest::newRow("after D3 all given") << At(10, 19, 0) << u"0"_s << u"3"_s << u"1|"_s << u"3"_s;
    // The confirmer side uses the 1-hour lead (17:00, 17:30, 18:00). None has passed at 16:01, yet
    // the reminder shown still counts as one.
    QTest::newRow("confirmer lead") << At(10, 16, 1) << u"0"_s << u"3"_s << u"|1"_s << u"1"_s;
    // The task is listed on both sides of the bar but is counted only once.
    QTest::newRow("both lists count once") << At(10, 13, 1) << u"0"_s << u"2"_s << u"1|1"_s << u"1"_s;
    // A counter above N is brought down to N.
    QTest::newRow("never beyond N") << At(10, 13, 1) << u"5"_s << u"2"_s << u"1|"_s << u"2"_s;
    // A tag that names other ids, or a non-number, leaves task 1's counter unchanged.
    QTest::newRow("not listed") << At(10, 13, 1) << u"0"_s << u"2"_s << u"2,x|"_s << u"0"_s;
}

void RemindersTest::remindersGiven()
{
    QFETCH(QDateTime, now);
    QFETCH(QString, counter);
    QFETCH(QString, count);
    QFETCH(QString, tag);
    QFETCH(QString, stored);

    // Staff 5 holds both roles, so either side of the tag can name task 1.
    ReminderFixture f({{1, u"0|7;1|5;2|5;"_s, u"2010-05-10 18:00:00"_s, 0, counter}});
    f.t.clock.set(now);
    f.session.settings.set(ExecuteReminderSetting, u"5"_s);
    f.session.settings.set(ConfirmReminderSetting, u"1"_s);
    f.session.settings.set(ReminderCountSetting, count);
    QVERIFY(RecordRemindersGiven(f.session, tag));
    QCOMPARE(Column(f.t.db, TaskTableName(5), 1, u"sR2"_s).toString(), stored);
}

void RemindersTest::remindersGivenFailure()
{
    const QString due = u"2010-05-10 18:00:00"_s;
    ReminderFixture f({{1, u"0|7;1|5;2|7;"_s, due, 0, u"0"_s}, {2, u"0|7;1|5;2|7;"_s, due, 0, u"0"_s}});
    f.t.clock.set(At(10, 13, 1));
    // The second of the two counter updates fails: neither is kept.
    f.t.db.failStatementAfter(4);
    // Reports false, and task 1's update, made before the failure, is rolled back as well.
    QVERIFY(!RecordRemindersGiven(f.session, u"1,2|"_s));
    QCOMPARE(Column(f.t.db, TaskTableName(5), 1, u"sR2"_s).toString(), u"0"_s);
    QCOMPARE(Column(f.t.db, TaskTableName(5), 2, u"sR2"_s).toString(), u"0"_s);
}

void RemindersTest::reminderList()
{
    const QString roles = u"0|7;1|5;2|7;"_s;
    ReminderFixture f({{1, roles, u"2010-05-10 18:00:00"_s, 0, u"0"_s},
                       {2, roles, u"2010-05-09 08:05:00"_s, 0, u"0"_s},
                       {3, roles, u"2010-05-11 09:00:00"_s, 0, u"0"_s},
                       {4, roles, u"2010-05-12 00:00:00"_s, 0, u"0"_s}});
    // Gives task 3 a date-only D3 far ahead and a non-empty sTCON; its content column then reads
    // 年底.
    f.t.db.ExecuteSql(u"UPDATE \"000005\" SET D3 = '2010-12-01', sTCON = ? WHERE nID = 3"_s, {u"年底"_s});
    GridModel grid;
    // Ids missing from the table (99) or not numeric (x) are skipped. The result counts overdue
    // rows: 0 here, and 1 below once the past-due task 2 is listed.
    QCOMPARE(FillReminderList(f.session, grid, u"3,1,x,99,4"_s), 0);
    QCOMPARE(grid.titles(), (QStringList{u"nID"_s, u"序号"_s, u"计划完成时间"_s, u"任务内容"_s}));
    QVERIFY(grid.isColumnHidden(0));
    QCOMPARE(grid.rowCount(), 3);
    QCOMPARE(grid.text(0, 0), u"1"_s);
    QCOMPARE(grid.text(0, 1), u"1"_s);
    QCOMPARE(grid.text(0, 2), u"05月10日 18:00"_s);
    QCOMPARE(grid.text(0, 3), u"描述"_s);
    // Dates without a time of day, however stored, are due at 17:00.
    QCOMPARE(grid.text(1, 0), u"4"_s);
    QCOMPARE(grid.text(1, 2), u"05月12日 17:00"_s);
    QCOMPARE(grid.text(2, 0), u"3"_s);
    QCOMPARE(grid.text(2, 1), u"3"_s);
    QCOMPARE(grid.text(2, 2), u"12月01日 17:00"_s);
    QCOMPARE(grid.text(2, 3), u"年底"_s);

    // A task past its due time is listed as overdue, not as near.
    QCOMPARE(FillReminderList(f.session, grid, u"1,2"_s), 1);
    // Rows follow due time, so task 2 (9 May) comes before task 1 even though the tag lists it
    // second.
    QCOMPARE(grid.text(0, 0), u"2"_s);
    QCOMPARE(grid.text(0, 2), u"05月09日 08:05"_s + OverdueMark);
    // Overdue rows are drawn in red, with ARGB value 0xFFFF0000.
    QCOMPARE(grid.data(grid.index(0, 3), GridModel::ForegroundArgbRole).value<quint32>(), 0xFFFF0000u);
    QCOMPARE(grid.text(1, 2), u"05月10日 18:00"_s);

    // An empty id list clears the grid.
    FillReminderList(f.session, grid, QString());
    QCOMPARE(grid.rowCount(), 0);
    // None of the calls above prompted the user.
    QCOMPARE(f.t.prompter.shown, QStringList());
}

QTEST_GUILESS_MAIN(RemindersTest)
#include "RemindersTest.moc"
