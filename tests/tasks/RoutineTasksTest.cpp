// Periods, the choice of the next entry and the tick decision, on a fixed clock.

#include "TaskFixture.h"

#include "store/SqlText.h"
#include "store/TableNames.h"
#include "tasks/RoutineTasks.h"

#include <QTest>

namespace {

// Builds a local date-time from its parts; leaving out the time gives midnight, so At(2010, 5, 6)
// is 2010-05-06 00:00:00.
QDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

}  // namespace

// The data-driven rows check NextRunTime and RoutineTaskDue without a database. The other tests
// fill a schedule table for one company and staff and check ScheduleNextDue and
// GenerateDueRoutineTask against it.
class RoutineTasksTest : public QObject {
    Q_OBJECT

    QString scheduleTable(TestSession& t)
    {
        // The name is derived from both IDs, so prepare must set them before any call that touches
        // the table.
        return ScheduleTableName(t.session.company.CompanyID, t.session.staff.StaffID);
    }

    void prepare(TestSession& t)
    {
        t.session.company.CompanyID = 1;
        t.session.staff.StaffID = 3;
        QVERIFY(t.connected);
        QVERIFY(t.db.CopyTableStructure(u"定时器"_s, scheduleTable(t)));
    }

    // Stores nTim exactly as given, so null and unreadable text can be tested. Every entry has a
    // one-day period. Returns the highest ID, or 0 when the query gives no row.
    int addEntry(TestSession& t, const QVariant& nTim, int templateId = 0)
    {
        t.db.insertRow(scheduleTable(t), {{u"MID"_s, templateId}, {u"Tit"_s, u"周报"_s}, {u"cTim"_s, 1},
                                          {u"cUnit"_s, u"天"_s}, {u"nTim"_s, nTim}});
        Recordset last = t.db.OpenRecordset(u"SELECT MAX(ID) FROM "_s + QuotedTableName(scheduleTable(t)));
        return last.next() ? last.value(0).toInt() : 0;
    }

private Q_SLOTS:
    void nextRunTime_data()
    {
        QTest::addColumn<QDateTime>("from");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDateTime>("expected");

        // The shared current time is 2010-05-06 07:08:09. Each row gives the last run, the period
        // length and unit, the current time and the expected next run.
        const QDateTime now = At(2010, 5, 6, 7, 8, 9);
        QTest::newRow("yesterday 09:00 daily, today 09:00 ahead")
            << At(2010, 5, 5, 9) << 1 << u"天"_s << now << At(2010, 5, 6, 9);
        // 2010-05-06 09:00 is not later than 10:00, so one more day gives 2010-05-07 09:00.
        QTest::newRow("yesterday 09:00 daily, today 09:00 passed")
            << At(2010, 5, 5, 9) << 1 << u"天"_s << At(2010, 5, 6, 10) << At(2010, 5, 7, 9);
        QTest::newRow("due in the future still moves one period")
            << At(2010, 6, 1, 8) << 1 << u"天"_s << now << At(2010, 6, 2, 8);
        QTest::newRow("cTim 0 counts as 1") << At(2010, 5, 5, 9) << 0 << u"天"_s << now << At(2010, 5, 6, 9);
        // -3 hours counts as 1 hour: 06:30 plus one hour is 07:30, later than 07:08:09.
        QTest::newRow("negative cTim counts as 1") << At(2010, 5, 6, 6, 30) << -3 << u"时"_s << now << At(2010, 5, 6, 7, 30);
        // 06:08:09 plus one hour equals now exactly. The result must be strictly later, so a
        // second hour gives 08:08:09.
        QTest::newRow("hour landing on now is not after it")
            << At(2010, 5, 6, 6, 8, 9) << 1 << u"时"_s << now << At(2010, 5, 6, 8, 8, 9);
        QTest::newRow("unknown unit is weeks") << At(2010, 5, 1, 8) << 1 << u"季"_s << now << At(2010, 5, 8, 8);
        QTest::newRow("empty unit is weeks") << At(2010, 5, 1, 8) << 1 << QString() << now << At(2010, 5, 8, 8);
        // 04-20 plus 14 days is 05-04, not later than now. Another 14 days gives 05-18.
        QTest::newRow("two weeks") << At(2010, 4, 20, 8) << 2 << u"周"_s << now << At(2010, 5, 18, 8);
        QTest::newRow("Jan 31 + 1 month") << At(2010, 1, 31, 9) << 1 << u"月"_s << At(2010, 1, 31, 12)
                                          << At(2010, 2, 28, 9);
        QTest::newRow("Jan 31 + 1 month, leap year") << At(2012, 1, 31, 9) << 1 << u"月"_s << At(2012, 1, 31, 12)
                                                     << At(2012, 2, 29, 9);
        // Each step adds to the already shortened day. Jan 31 gives Feb 28, then Mar 28, which is
        // before Mar 30, then Apr 28.
        QTest::newRow("later months start from the shortened day")
            << At(2010, 1, 31, 9) << 1 << u"月"_s << At(2010, 3, 30) << At(2010, 4, 28, 9);
        QTest::newRow("Feb 29 + 1 year") << At(2008, 2, 29, 9) << 1 << u"年"_s << At(2008, 3, 1) << At(2009, 2, 28, 9);
        QTest::newRow("far past, minutes") << At(2000, 1, 1) << 1 << u"分"_s << now << At(2010, 5, 6, 7, 9);
        // 2010-01-01 to 2010-05-06 is 125 days, or 3000 hours. The first multiple of 5 hours past
        // 3007:08:09 is 3010, so the next run is 05-06 10:00.
        QTest::newRow("far past, 5 hours") << At(2010, 1, 1) << 5 << u"时"_s << now << At(2010, 5, 6, 10);
        QTest::newRow("far past, days") << At(1990, 5, 6, 9) << 1 << u"天"_s << now << At(2010, 5, 6, 9);
        // Every step after February keeps the shortened 28th, so the next run is 2010-05-28, not
        // the 31st.
        QTest::newRow("far past, months") << At(1900, 1, 31) << 1 << u"月"_s << now << At(2010, 5, 28);
        QTest::newRow("unreadable time stays unreadable") << QDateTime() << 1 << u"天"_s << now << QDateTime();
    }

    void nextRunTime()
    {
        QFETCH(QDateTime, from);
        QFETCH(int, n);
        QFETCH(QString, unit);
        QFETCH(QDateTime, now);
        QFETCH(QDateTime, expected);
        QCOMPARE(NextRunTime(from, n, unit, now), expected);
    }

    // A task is generated only when the timer is on, the time is valid and the due time is at or
    // before now.
    void tickDecision_data()
    {
        QTest::addColumn<bool>("timerActive");
        QTest::addColumn<QDateTime>("due");
        QTest::addColumn<bool>("generates");

        const QDateTime now = FixedClock().now();
        QTest::newRow("due in the past") << true << now.addDays(-400) << true;
        QTest::newRow("due now") << true << now << true;
        QTest::newRow("due a second later") << true << now.addSecs(1) << false;
        QTest::newRow("timer off") << false << now.addDays(-1) << false;
        QTest::newRow("no time") << true << QDateTime() << false;
    }

    void tickDecision()
    {
        QFETCH(bool, timerActive);
        QFETCH(QDateTime, due);
        QFETCH(bool, generates);
        // The entry number 7 is the same in every row, so the outcome depends only on the due time
        // and the timer flag.
        QCOMPARE(RoutineTaskDue(RoutineSchedule{due, 7, timerActive}, FixedClock().now()), generates);
    }

    // With an empty table the timer stays off. Null and unparsable times are skipped. The unpadded
    // "2010-5-6 8:00" wins although it sorts last as text, so the choice goes by parsed time and
    // not by string or ID.
    void earliestReadableEntry()
    {
        TestSession t;
        prepare(t);
        QCOMPARE(ScheduleNextDue(t.session).timerActive, false);

        addEntry(t, QVariant());
        addEntry(t, u"不是日期"_s);
        addEntry(t, u"2010-05-07 09:00:00"_s);
        const int earliest = addEntry(t, u"2010-5-6 8:00"_s);
        addEntry(t, u"2010-05-06 09:00:00"_s);
        const RoutineSchedule schedule = ScheduleNextDue(t.session);
        QVERIFY(schedule.timerActive);
        QCOMPARE(schedule.nextDueId, earliest);
        QCOMPARE(schedule.nextDueTime, At(2010, 5, 6, 8));
        QCOMPARE(t.prompter.shown, QStringList());
    }

    // Month 13, day 45 and hour 99 cannot be read, so no entry can come due.
    void onlyUnreadableEntriesStopTheTimer()
    {
        TestSession t;
        prepare(t);
        addEntry(t, QVariant());
        addEntry(t, u"2010-13-45 99:00"_s);
        QCOMPARE(ScheduleNextDue(t.session).timerActive, false);
    }

    void badEntriesWithoutPostOrMessage_data()
    {
        QTest::addColumn<QVariant>("nTim");
        QTest::addColumn<int>("templateId");
        QTest::addColumn<bool>("movesOn");

        // Template 1 exists; 2 was deleted. An entry without a readable time never comes due;
        // one without its template would be retried forever and hold back every later entry,
        // so it moves on to its next period with its reason kept.
        QTest::newRow("null nTim") << QVariant() << 1 << false;
        QTest::newRow("unparsable nTim") << QVariant(u"明天"_s) << 1 << false;
        QTest::newRow("template deleted") << QVariant(u"2010-05-06 07:00:00"_s) << 2 << true;
        QTest::newRow("no template number") << QVariant(u"2010-05-06 07:00:00"_s) << 0 << true;
    }

    void badEntriesWithoutPostOrMessage()
    {
        QFETCH(QVariant, nTim);
        QFETCH(int, templateId);
        QFETCH(bool, movesOn);
        TestSession t;
        prepare(t);
        // No server is configured: a post, if one were made, could not succeed either.
        t.db.insertRow(u"模板"_s, {{u"sSID"_s, u"0|3;1|4;2|3;"_s}, {u"sTCON"_s, u"周报"_s}, {u"D2"_s, 0}, {u"D3"_s, 1}});
        const int id = addEntry(t, nTim, templateId);
        // Snapshot of the schedule table, used to tell whether the entry was moved to its next
        // period.
        const QStringList before = Dump(t.db, scheduleTable(t));

        QString refusal;
        const RoutineSchedule schedule = GenerateDueRoutineTask(t.session, id, &refusal);
        QCOMPARE(Dump(t.db, scheduleTable(t)) != before, movesOn);
        QCOMPARE(t.prompter.shown, QStringList());
        // The refusal reason is both returned through the pointer and kept with the entry, where
        // RoutineRefusal reads it back.
        QCOMPARE(refusal.isEmpty(), !movesOn);
        QCOMPARE(RoutineRefusal(t.session, id).isEmpty(), !movesOn);
        if (movesOn)
            QVERIFY(schedule.nextDueTime > t.clock.now());
        // The timer stays on only in the rows whose entry has a readable time. In the other two
        // rows no readable entry is left.
        QCOMPARE(schedule.timerActive, nTim.toString() == u"2010-05-06 07:00:00"_s);
        // A missing entry or a number below 1 only looks again.
        QCOMPARE(GenerateDueRoutineTask(t.session, 0).nextDueId, schedule.nextDueId);
        QCOMPARE(GenerateDueRoutineTask(t.session, id + 100).nextDueId, schedule.nextDueId);
    }
};

// No window is opened, so no widget application is needed.
QTEST_GUILESS_MAIN(RoutineTasksTest)
#include "RoutineTasksTest.moc"
