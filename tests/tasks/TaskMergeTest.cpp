// Merging downloaded records into a local task table, and the download watermark.

#include "TaskFixture.h"

#include "store/Params.h"
#include "tasks/TaskSync.h"

#include <QTest>
#include <QTimer>

#include <functional>
#include <utility>

namespace {

// Merges create this table when it is absent, as the first merge in each test shows.
const QString Table = u"000005"_s;
// For the watermark: 180 days back from 2010-05-06 07:08:09 is 2009-11-07 07:08:09.
const QDateTime Now(QDate(2010, 5, 6), QTime(7, 8, 9));

// Task 7 merged, then opened by the user (read flag "3").
void StoreOpenedTask(LocalDatabase& db)
{
    QVERIFY(MergeTaskRecords(db, Table, WireTask(7).text(), false).ok);
    QVERIFY(db.ExecuteSql(u"UPDATE \"000005\" SET sR1 = '3'"_s));
}

// A progress window as the merge sees it while it parses a reply: each step lets events run,
// here the one the test delivers (a user's write, a close of the window).
class EventfulProgress final : public Progress {
public:
    // Runs only at the first StepProgress: std::exchange clears it before the call, so later steps
    // just count.
    std::function<void()> atFirstStep;
    int steps = 0;
    // Set by a test to stand for the user closing the window, which ProgressCancelled then
    // reports.
    bool closed = false;

    void ShowProgress(const QString&, int) override {}
    void StepProgress(int n) override
    {
        steps += n;
        if (const std::function<void()> event = std::exchange(atFirstStep, nullptr))
            event();
    }
    void CloseProgress() override {}
    bool ProgressCancelled() const override { return closed; }
    bool isShowing() const override { return !closed; }
};

}  // namespace

class TaskMergeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void mergeOfOneRecord_data();
    void mergeOfOneRecord();
    void skipsRecordsItCannotStore();
    void matchesTheNegativeLocalNumber();
    void remindersCountAfreshForANewDeadline_data();
    void remindersCountAfreshForANewDeadline();
    void recordsUpdatedNumbers();
    void failureLeavesTheTableAsItWas();
    void noOtherWriteJoinsTheMerge();
    void userWriteWhileTheReplyIsParsedSurvivesAFailedMerge();
    void closedProgressWindowStopsTheMerge();
    void watermark_data();
    void watermark();
};

// changed counts records whose content differs from the stored copy, and such a change puts the
// read flag back to 0.
void TaskMergeTest::mergeOfOneRecord_data()
{
    QTest::addColumn<bool>("stored");  // task 7 is in the table, opened by the user
    QTest::addColumn<QString>("payload");
    QTest::addColumn<int>("changed");
    QTest::addColumn<QString>("readFlag");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");

    QTest::newRow("new record") << false << WireTask(7).text() << 1 << u"0"_s << u"sTCON"_s << QVariant(u"描述"_s);
    // D6 at position 11 is stored but is not a change, and the read flag from the wire at position
    // 15 is ignored, so the local 3 stays.
    QTest::newRow("only D6 and sR1 differ")
        << true << WireTask(7).set(11, u"2010-05-02 10:00:00"_s).set(15, u"9"_s).text() << 0 << u"3"_s << u"D6"_s
        << QVariant(u"2010-05-02 10:00:00"_s);
    QTest::newRow("changed description") << true << WireTask(7).set(3, u"新描述"_s).text() << 1 << u"0"_s
                                         << u"sTCON"_s << QVariant(u"新描述"_s);
    QTest::newRow("changed state") << true << WireTask(7).set(12, u"2"_s).text() << 1 << u"0"_s << u"iSTA"_s
                                   << QVariant(2);
    QTest::newRow("changed due date") << true << WireTask(7).set(8, u"2010-05-11 18:00:00"_s).text() << 1 << u"0"_s
                                      << u"D3"_s << QVariant(u"2010-05-11 18:00:00"_s);
    // Dates are compared after normalising, so 2010-5-10 18:00 equals the stored value and is
    // written back in the long form.
    QTest::newRow("same due date written differently")
        << true << WireTask(7).set(8, u"2010-5-10 18:00"_s).text() << 0 << u"3"_s << u"D3"_s
        << QVariant(u"2010-05-10 18:00:00"_s);
    // Each <+> on the wire becomes CRLF in the stored remark.
    QTest::newRow("multi-line remark") << true << WireTask(7).set(18, u"一<+>二<+>"_s).text() << 1 << u"0"_s
                                       << u"sR4"_s << QVariant(u"一\r\n二\r\n"_s);
    // The second copy compares with what the first left, so neither counts as a change.
    QTest::newRow("unchanged record twice in one payload")
        << true << WireTask(7).text() + WireTask(7).text() << 0 << u"3"_s << u"sSID"_s
        << QVariant(u"0|5;1|7;2|5;"_s);
}

void TaskMergeTest::mergeOfOneRecord()
{
    QFETCH(bool, stored);
    QFETCH(QString, payload);
    QFETCH(int, changed);
    QFETCH(QString, readFlag);
    QFETCH(QString, column);
    QFETCH(QVariant, value);

    TestSession t;
    if (stored)
        StoreOpenedTask(t.db);
    // The payload ends in <BR> as the server reply in the form test does; merges elsewhere succeed
    // without it.
    const MergeResult result = MergeTaskRecords(t.db, Table, payload + u"<BR>"_s, false);
    QVERIFY(result.ok);
    QCOMPARE(result.changed, changed);
    QCOMPARE(TaskIds(t.db, Table), QList<int>{7});
    QCOMPARE(Column(t.db, Table, 7, u"sR1"_s).toString(), readFlag);
    QCOMPARE(Column(t.db, Table, 7, column).toString(), value.toString());
    // D4, sent as the unset date, reads back as UnsetTaskDate in every row.
    QCOMPARE(Column(t.db, Table, 7, u"D4"_s).toString(), UnsetTaskDate);
}

void TaskMergeTest::skipsRecordsItCannotStore()
{
    TestSession t;
    // A record of 20 fields, one short of WireTask's 21, is skipped, as are ids 0, -4 and the
    // non-number x; only task 9 is stored.
    QStringList shortRecord = WireTask(3).positions.mid(0, 20);
    const QString payload = shortRecord.join(Separator::TaskField) + Separator::TaskRecordEnd
                            + Records({WireTask(0), WireTask(-4), WireTask(8).set(0, u"x"_s), WireTask(9)})
                            + u"<BR>"_s;
    const MergeResult result = MergeTaskRecords(t.db, Table, payload, false);
    QVERIFY(result.ok);
    QCOMPARE(result.changed, 1);
    QCOMPARE(TaskIds(t.db, Table), QList<int>{9});
}

void TaskMergeTest::matchesTheNegativeLocalNumber()
{
    TestSession t;
    QVERIFY(t.db.CopyTableStructure(u"TK"_s, Table));
    // A local copy under the negative of its number, with a read flag and a reminder counter set.
    QVERIFY(t.db.ExecuteSql(u"INSERT INTO \"000005\" (nID, sTCON, sR1, sR2) VALUES (-7, '描述', '3', '2')"_s));
    // Downloaded task 7 takes over row -7: it is renumbered 7 and its description replaced, and no
    // second row is added.
    const MergeResult result = MergeTaskRecords(t.db, Table, WireTask(7).set(3, u"改"_s).text(), false);
    QVERIFY(result.ok);
    QCOMPARE(TaskIds(t.db, Table), QList<int>{7});
    QCOMPARE(Column(t.db, Table, 7, u"sTCON"_s).toString(), u"改"_s);
    // Never on the wire, so never touched by a merge.
    QCOMPARE(Column(t.db, Table, 7, u"sR2"_s).toString(), u"2"_s);
}

// sR2 is set to 2 after storing; it goes back to 0 for a different due date, or for a task leaving
// state 3 or 5 for state 1 or 0, and keeps 2 for a new remark or a move from 0 to 1 on the same
// deadline.
void TaskMergeTest::remindersCountAfreshForANewDeadline_data()
{
    QTest::addColumn<QString>("storedState");
    QTest::addColumn<QString>("payload");
    QTest::addColumn<QString>("counter");

    QTest::newRow("due date moved") << u"0"_s << WireTask(7).set(8, u"2010-05-11 18:00:00"_s).text() << u"0"_s;
    QTest::newRow("same due date written differently") << u"0"_s << WireTask(7).set(8, u"2010-5-10 18:00"_s).text()
                                                       << u"2"_s;
    QTest::newRow("completed task taken up again") << u"3"_s << WireTask(7).set(12, u"1"_s).text() << u"0"_s;
    QTest::newRow("paused task resumed") << u"5"_s << WireTask(7).set(12, u"0"_s).text() << u"0"_s;
    QTest::newRow("work started on the same deadline") << u"0"_s << WireTask(7).set(12, u"1"_s).text() << u"2"_s;
    QTest::newRow("completed task with a new remark")
        << u"3"_s << WireTask(7).set(12, u"3"_s).set(18, u"备注"_s).text() << u"2"_s;
}

void TaskMergeTest::remindersCountAfreshForANewDeadline()
{
    QFETCH(QString, storedState);
    QFETCH(QString, payload);
    QFETCH(QString, counter);

    TestSession t;
    QVERIFY(MergeTaskRecords(t.db, Table, WireTask(7).set(12, storedState).text(), false).ok);
    QVERIFY(t.db.ExecuteSql(u"UPDATE \"000005\" SET sR2 = '2'"_s));
    QVERIFY(MergeTaskRecords(t.db, Table, payload, false).ok);
    QCOMPARE(Column(t.db, Table, 7, u"sR2"_s).toString(), counter);
}

void TaskMergeTest::recordsUpdatedNumbers()
{
    TestSession t;
    StoreOpenedTask(t.db);
    const QString payload = Records({WireTask(7), WireTask(8), WireTask(9)});
    // With the last argument true, ids of changed records are appended to UpdatedTaskIds; task 7
    // matches the opened copy, so only 8 and 9 go in.
    MergeResult result = MergeTaskRecords(t.db, Table, payload, true);
    QCOMPARE(result.changedIds, (QList<int>{8, 9}));
    QCOMPARE(GetParam(t.db, ParamName::UpdatedTaskIds), u"8,9"_s);

    // Task 7's new state is a change, appended after the ids already noted.
    result = MergeTaskRecords(t.db, Table, WireTask(7).set(12, u"1"_s).text(), true);
    QCOMPARE(result.changed, 1);
    QCOMPARE(GetParam(t.db, ParamName::UpdatedTaskIds), u"8,9,7"_s);
    // Without the flag nothing is noted.
    QVERIFY(MergeTaskRecords(t.db, Table, WireTask(10).text(), false).ok);
    QCOMPARE(GetParam(t.db, ParamName::UpdatedTaskIds), u"8,9,7"_s);
}

void TaskMergeTest::failureLeavesTheTableAsItWas()
{
    TestSession t;
    QVERIFY(MergeTaskRecords(t.db, Table, Records({WireTask(1), WireTask(2), WireTask(3)}), true).ok);
    const QStringList before = Dump(t.db, Table);
    const QString updatesBefore = GetParam(t.db, ParamName::UpdatedTaskIds);
    // Task 3 differs only in D6, so a completed merge notes 1, 2, 4 and 5 but not 3.
    const QString payload = Records({WireTask(1).set(3, u"一"_s), WireTask(2).set(12, u"3"_s), WireTask(4),
                                     WireTask(3).set(11, u"2010-05-05 00:00:00"_s), WireTask(5)});

    // Fail each statement of the merge in turn, until one run needs fewer statements.
    int failing = 1;
    for (;; ++failing) {
        t.db.failStatementAfter(failing);
        const MergeResult result = MergeTaskRecords(t.db, Table, payload, true);
        if (result.ok)
            break;
        // Each failing run reports no changes and leaves rows and noted ids as they were: the
        // merge is all or nothing.
        QCOMPARE(result.changed, 0);
        QCOMPARE(Dump(t.db, Table), before);
        QCOMPARE(GetParam(t.db, ParamName::UpdatedTaskIds), updatesBefore);
        QVERIFY2(failing < 100, "the merge never completed");
    }
    t.db.failStatementAfter(0);
    // More than ten runs failed, so the check covered failures at more than ten distinct points of
    // the merge.
    QVERIFY(failing > 10);
    QCOMPARE(TaskIds(t.db, Table), (QList<int>{1, 2, 3, 4, 5}));
    QCOMPARE(GetParam(t.db, ParamName::UpdatedTaskIds), updatesBefore + u",1,2,4,5"_s);
}

void TaskMergeTest::noOtherWriteJoinsTheMerge()
{
    TestSession t;
    QVERIFY(MergeTaskRecords(t.db, Table, WireTask(1).text(), false).ok);
    const QStringList before = Dump(t.db, Table);

    // A save waiting in the event queue while a merge runs and then fails keeps its write.
    bool wrote = false;
    // Queued with zero delay, so it can run only when events are processed.
    QTimer::singleShot(0, this, [&] { wrote = SetParam(t.db, u"测试"_s, u"x"_s); });
    t.db.failStatementAfter(4);
    const MergeResult result =
        MergeTaskRecords(t.db, Table, Records({WireTask(1).set(3, u"一"_s), WireTask(2), WireTask(3)}), false);
    t.db.failStatementAfter(0);
    QVERIFY(!result.ok);
    // The queued save did not run during the merge, so the merge's rollback could not take its
    // write with it.
    QVERIFY(!wrote);
    QCOMPARE(Dump(t.db, Table), before);
    QVERIFY(!t.db.inTransaction());
    // QTRY_VERIFY lets events run until the save has happened, and its value then persists.
    QTRY_VERIFY(wrote);
    QCOMPARE(GetParam(t.db, u"测试"_s), u"x"_s);
}

void TaskMergeTest::userWriteWhileTheReplyIsParsedSurvivesAFailedMerge()
{
    TestSession t;
    QVERIFY(MergeTaskRecords(t.db, Table, WireTask(1).text(), false).ok);

    // While the reply is parsed the window is responsive: the user's events write (a column
    // width, the read mark), and then the merge's own write fails.
    EventfulProgress progress;
    bool wrote = false;
    bool insideTransaction = true;
    // Runs at the first of the three parse steps, outside any transaction, and arms a failure for
    // the merge's later statements.
    progress.atFirstStep = [&] {
        insideTransaction = t.db.inTransaction();
        wrote = SetParam(t.db, u"列宽"_s, u"120"_s) && t.db.ExecuteSql(u"UPDATE \"000005\" SET sR1 = '3' WHERE nID = 1"_s);
        t.db.failStatementAfter(4);
    };
    const MergeResult result = MergeTaskRecords(
        t.db, Table, Records({WireTask(1).set(3, u"一"_s), WireTask(2), WireTask(3)}), true, &progress);
    t.db.failStatementAfter(0);

    // One step per record of the reply.
    QCOMPARE(progress.steps, 3);
    QVERIFY(wrote);
    // Parsing ran before the merge opened its transaction, so the user's writes were committed on
    // their own.
    QVERIFY(!insideTransaction);
    QVERIFY(!result.ok);
    QVERIFY(!t.db.inTransaction());
    // The merge left nothing; what the user wrote meanwhile stays.
    QCOMPARE(TaskIds(t.db, Table), QList<int>{1});
    QCOMPARE(Column(t.db, Table, 1, u"sTCON"_s).toString(), u"描述"_s);
    QCOMPARE(Column(t.db, Table, 1, u"sR1"_s).toString(), u"3"_s);
    QCOMPARE(GetParam(t.db, u"列宽"_s), u"120"_s);
    // The failed merge noted no ids although its flag was true.
    QCOMPARE(GetParam(t.db, ParamName::UpdatedTaskIds), QString());
}

void TaskMergeTest::closedProgressWindowStopsTheMerge()
{
    TestSession t;
    EventfulProgress progress;
    // Closing at the first step stops the merge before it writes: the result is cancelled, not ok,
    // and the table is never created.
    progress.atFirstStep = [&] { progress.closed = true; };
    const MergeResult result =
        MergeTaskRecords(t.db, Table, Records({WireTask(1), WireTask(2), WireTask(3)}), true, &progress);
    QVERIFY(result.cancelled);
    QVERIFY(!result.ok);
    QCOMPARE(progress.steps, 1);
    QVERIFY(!t.db.TableExists(Table));
    QCOMPARE(GetParam(t.db, ParamName::UpdatedTaskIds), QString());
}

void TaskMergeTest::watermark_data()
{
    QTest::addColumn<QString>("payload");
    QTest::addColumn<QString>("maxDays");
    QTest::addColumn<int>("highestId");
    QTest::addColumn<QDateTime>("changedAt");

    // With no positive-numbered row, changedAt is now minus MaxDaysSetting days and highestId is
    // 0.
    QTest::newRow("empty table: the floor") << QString() << u"180"_s << 0 << Now.addDays(-180);
    QTest::newRow("other floor") << QString() << u"30"_s << 0 << Now.addDays(-30);
    // Task 3's D6 of 2010-05-02 10:00 is the latest change and falls after the floor; WireTask(9)
    // keeps the default 2010-05-01 09:00.
    QTest::newRow("latest change inside the floor")
        << Records({WireTask(3).set(11, u"2010-05-02 10:00:00"_s), WireTask(9)}) << u"180"_s << 9
        << QDateTime(QDate(2010, 5, 2), QTime(10, 0));
    // A change on 2009-01-01 is before the floor of 2009-11-07, so the floor is returned while
    // highestId still comes from task 4.
    QTest::newRow("latest change before the floor") << WireTask(4).set(11, u"2009-01-01 00:00:00"_s).text()
                                                    << u"180"_s << 4 << Now.addDays(-180);
}

void TaskMergeTest::watermark()
{
    QFETCH(QString, payload);
    QFETCH(QString, maxDays);
    QFETCH(int, highestId);
    QFETCH(QDateTime, changedAt);

    TestSession t;
    t.clock.set(Now);
    t.session.settings.set(MaxDaysSetting, maxDays);
    QVERIFY(MergeTaskRecords(t.db, Table, payload, false).ok);
    // A local copy not yet saved on the server carries no positive number.
    QVERIFY(t.db.ExecuteSql(u"INSERT INTO \"000005\" (nID, D6) VALUES (-99, '2010-05-05 00:00:00')"_s));
    // Row -99, with its later D6 of May 5, is ignored in every case: the expected values come from
    // positive rows alone.
    const SyncWatermark mark = GetSyncWatermark(t.session, Table);
    QCOMPARE(mark.highestId, highestId);
    QCOMPARE(mark.changedAt, changedAt);
}

QTEST_GUILESS_MAIN(TaskMergeTest)
#include "TaskMergeTest.moc"
