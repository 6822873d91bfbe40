// Downloads against a scripted server: deletion sync, the background download and its
// notice, and the blocking downloads of the colleague and department pages.

#include "SignedInClient.h"
#include "TaskFixture.h"

#include "store/GridModel.h"
#include "store/Params.h"
#include "store/TableNames.h"
#include "tasks/TaskDownload.h"
#include "tasks/TaskSync.h"

#include <QSignalSpy>
#include <QTest>

namespace {

const QByteArray Folder = ScriptedFolder;
const QByteArray DelList = Folder + "TaskDelList.php";
const QByteArray View = Folder + "TaskView.php";
const QByteArray ViewDep = Folder + "TaskViewDep.php";
// Own table of the signed-in client, whose requests send staff number 5 (MyID=5, SID=5).
const QString OwnTable = u"000005"_s;

struct Client : SignedInClient {
    Client()
    {
        // Staff 7 and department 4 are added so that refusal messages can name them, as the
        // refused-download tests expect.
        SetStaff(session.organisation, {{5, u"张三"_s}, {7, u"李四"_s}, {8, u"王五"_s}});
        DepartmentRec sales;
        sales.DeptID = 4;
        sales.DeptName = u"销售部"_s;
        session.organisation.Departments << sales;
    }

    // The query of the last request for the path, decoded.
    QString lastQuery(const QByteArray& path) const { return QUrl::fromPercentEncoding(server.last(path).query); }
};

}  // namespace

// Needed so a Reply can be a QTest data column and a QFETCH target.
Q_DECLARE_METATYPE(HttpFixture::Reply)

class TaskSyncTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void deletionSync_data();
    void deletionSync();
    void emptyOrMissingTableAsksNothing();
    void deletedTaskOnDisplay();
    void backgroundReplyMustEndWhole_data();
    void backgroundReplyMustEndWhole();
    void backgroundNotice();
    void malformedRecordsInAHugeReply();
    void backgroundDownloadRequest();
    void staffDownload();
    void refusedDownloadKeepsTheTable_data();
    void refusedDownloadKeepsTheTable();
    void departmentDownload();
};

void TaskSyncTest::deletionSync_data()
{
    QTest::addColumn<HttpFixture::Reply>("reply");
    QTest::addColumn<QList<int>>("remaining");
    QTest::addColumn<QString>("watermark");  // the stored deletion watermark afterwards

    const QString oldest = u"2010-05-01 09:00:00"_s;
    // Tasks 15 and 16 are in the list, so only 17 stays, and the server time at the head of the
    // reply becomes the watermark.
    QTest::newRow("two deleted") << Framed(u"SUCCESS:2024-03-01 10:00:00|15|16|<BR>"_s) << QList<int>{17}
                                 << u"2024-03-01 10:00:00"_s;
    QTest::newRow("none deleted") << Framed(u"SUCCESS:2024-03-01 10:00:00|<BR>"_s) << QList<int>{15, 16, 17}
                                  << u"2024-03-01 10:00:00"_s;
    // On a failed or refused request, or a time that does not parse, every task stays and the
    // watermark holds the time that was asked from. An answer with no time stores none.
    QTest::newRow("request failed") << HttpFixture::Reply{"Not Found", 404} << QList<int>{15, 16, 17} << oldest;
    QTest::newRow("refused") << Framed(u"ERROR:用户验证失败，请重新登录<BR>"_s) << QList<int>{15, 16, 17} << oldest;
    QTest::newRow("empty answer") << Framed(u"SUCCESS:"_s) << QList<int>{15, 16, 17} << QString();
    QTest::newRow("time that is none") << Framed(u"SUCCESS:later|15|<BR>"_s) << QList<int>{15, 16, 17} << oldest;
}

void TaskSyncTest::deletionSync()
{
    QFETCH(HttpFixture::Reply, reply);
    QFETCH(QList<int>, remaining);
    QFETCH(QString, watermark);

    Client c;
    c.t.clock.set(QDateTime(QDate(2024, 3, 5), QTime(8, 0)));
    c.server.on(DelList, reply);
    // Task 16 is changed later than the others, so the oldest change, 2010-05-01 09:00:00, comes
    // from 15 and 17 and is what the first query asks from.
    const QString payload = Records({WireTask(15), WireTask(16).set(11, u"2010-05-03 00:00:00"_s), WireTask(17)});
    QVERIFY(MergeTaskRecords(c.t.db, OwnTable, payload, false).ok);

    const DeletionSync sync = SyncDeletedTasks(c.session, 5);
    QVERIFY(sync.asked);
    // Without a stored watermark the oldest change of the table is asked from, for the
    // table's owner (who may have lost tasks without their being deleted).
    QVERIFY(c.lastQuery(DelList).contains(u"&LD=2010-05-01 09:00:00&SID=5&TimeRnd="_s));
    QCOMPARE(TaskIds(c.t.db, OwnTable), remaining);
    QCOMPARE(GetParam(c.t.db, DeletionWatermarkParam(5)), watermark);

    // The next sync starts from the stored watermark, a server time: a client clock hours
    // behind it changes nothing.
    if (!watermark.isEmpty()) {
        // The client clock moves back before the watermark. The query must still carry the stored
        // value, not anything taken from the clock.
        c.t.clock.set(QDateTime(QDate(2010, 4, 1), QTime(0, 0)));
        QVERIFY(SyncDeletedTasks(c.session, 5).asked);
        QVERIFY(c.lastQuery(DelList).contains(u"&LD="_s + watermark + u'&'));
    }
}

void TaskSyncTest::emptyOrMissingTableAsksNothing()
{
    Client c;
    c.server.on(DelList, Framed(u"SUCCESS:2024-03-01 10:00:00|<BR>"_s));
    // There is no table for staff 5 yet, and then an empty one copied from the TK structure.
    // Neither case asks the server, and no watermark is stored.
    QVERIFY(!SyncDeletedTasks(c.session, 5).asked);
    QVERIFY(c.t.db.CopyTableStructure(u"TK"_s, OwnTable));
    QVERIFY(!SyncDeletedTasks(c.session, 5).asked);
    QCOMPARE(c.server.count(DelList), 0);
    QCOMPARE(GetParam(c.t.db, DeletionWatermarkParam(5)), QString());
}

void TaskSyncTest::deletedTaskOnDisplay()
{
    Client c;
    c.server.on(DelList, Framed(u"SUCCESS:2024-03-01 10:00:00|16|<BR>"_s));
    QVERIFY(MergeTaskRecords(c.t.db, OwnTable, Records({WireTask(15), WireTask(16)}), false).ok);

    GridModel grid;
    grid.setColumns({u"nID"_s, QString()}, {QString(), u"序号"_s}, 1);
    grid.appendRow({u"15"_s, u"1"_s});
    // Only task 15 is on display, so the reply's deletion of 16 leaves shownDeleted false.
    QVERIFY(!SyncDeletedTasks(c.session, 5, &grid).shownDeleted);
    QVERIFY(c.t.db.ExecuteSql(u"DELETE FROM \"参数\""_s));
    grid.appendRow({u"16"_s, u"2"_s});
    // With the 参数 rows cleared, the second sync asks again with the same reply. Now 16 is a
    // displayed row, so shownDeleted is set while deleted lists just 16.
    const DeletionSync sync = SyncDeletedTasks(c.session, 5, &grid);
    QCOMPARE(sync.deleted, QList<int>{16});
    QVERIFY(sync.shownDeleted);
}

void TaskSyncTest::backgroundReplyMustEndWhole_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("merged");

    const QString records = Records({WireTask(1), WireTask(2)});
    // A reply counts only when it ends whole, closed by the end marker near its end. Anything else
    // merges no record and posts no notice.
    QTest::newRow("whole") << FrameReply(records + u"<BR>"_s) << 2;
    QTest::newRow("end marker further than 30 characters from the end")
        << FrameReply(records + u"<BR>"_s) + QByteArray(20, ' ') << 0;
    QTest::newRow("cut off inside a record") << FrameReply(records + u"<BR>"_s).left(120) << 0;
    QTest::newRow("last line not closed") << FrameReply(records) << 0;
    QTest::newRow("refusal") << FrameReply(u"ERROR:用户验证失败，请重新登录<BR>"_s) << 0;
}

void TaskSyncTest::backgroundReplyMustEndWhole()
{
    QFETCH(QByteArray, body);
    QFETCH(int, merged);

    Client c;
    TaskDownloader down(c.session);
    QSignalSpy notices(&down, &TaskDownloader::PostNotice);
    // mergeReply gets the body and the transfer's error text; an empty error lets the body be
    // merged.
    down.mergeReply(body, QString());
    QCOMPARE(c.t.db.CountRecords(OwnTable), merged);
    QCOMPARE(notices.size(), merged ? 1 : 0);
}

void TaskSyncTest::backgroundNotice()
{
    Client c;
    // Task 4 is already listed as updated, so the new ids must be appended after it.
    QVERIFY(SetParam(c.t.db, ParamName::UpdatedTaskIds, u"4"_s));
    QVERIFY(MergeTaskRecords(c.t.db, OwnTable, WireTask(6).text(), false).ok);
    TaskDownloader down(c.session);
    QSignalSpy notices(&down, &TaskDownloader::PostNotice);

    // 6 comes back unchanged; 7, 8 are new and 9 changed on its way in.
    const QString records = Records({WireTask(6), WireTask(7), WireTask(8), WireTask(9)});
    down.mergeReply(FrameReply(records + u"<BR>"_s), QString());
    // One notice covers the whole reply, counting 3. Task 6 came back unchanged, so it is neither
    // counted nor listed.
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices.at(0).at(0).toString(), u"更新任务通知"_s);
    QCOMPARE(notices.at(0).at(1).toString(), u"更新工作任务数：3条"_s);
    QCOMPARE(GetParam(c.t.db, ParamName::UpdatedTaskIds), u"4,7,8,9"_s);

    // A failed transfer merges nothing and announces nothing.
    down.mergeReply(FrameReply(WireTask(10).text() + u"<BR>"_s), u"网络错误！"_s);
    QCOMPARE(notices.size(), 1);
    QCOMPARE(TaskIds(c.t.db, OwnTable), (QList<int>{6, 7, 8, 9}));
}

// Records that cannot be stored are skipped, whatever their size; the others merge.
void TaskSyncTest::malformedRecordsInAHugeReply()
{
    Client c;
    TaskDownloader down(c.session);
    QSignalSpy notices(&down, &TaskDownloader::PostNotice);
    // A record cut to its first nine fields.
    QStringList missingFields = WireTask(3).positions;
    missingFields.resize(9);
    const QString junk(50'000'000, u'x');
    // Task 2 has a non-numeric id and task 4 an impossible date in field 8. Then come the
    // nine-field record, a record of empty fields and 50 million characters of junk. Task 5,
    // carrying a 1000-character field, is the only later record that stores.
    const QString records = Records({WireTask(1), WireTask(2).set(0, u"二"_s), WireTask(4).set(8, u"2010-13-45 25:00"_s)})
                            + missingFields.join(Separator::TaskField) + Separator::TaskRecordEnd
                            + Separator::TaskField + Separator::TaskField + Separator::TaskRecordEnd + junk
                            + Separator::TaskRecordEnd + WireTask(5).set(3, junk.left(1000)).text();

    down.mergeReply(FrameReply(records + u"<BR>"_s), QString());

    // Only tasks 1 and 5 are stored, and the notice counts those two.
    QCOMPARE(TaskIds(c.t.db, OwnTable), (QList<int>{1, 5}));
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices.at(0).at(1).toString(), u"更新工作任务数：2条"_s);
}

void TaskSyncTest::backgroundDownloadRequest()
{
    Client c;
    // The table holds task 12, which the deletion reply removes before the download query is
    // built.
    c.t.clock.set(QDateTime(QDate(2010, 5, 6), QTime(7, 8, 9)));
    QVERIFY(MergeTaskRecords(c.t.db, OwnTable, WireTask(12).set(11, u"2010-05-04 11:00:00"_s).text(), false).ok);
    c.server.on(DelList, Framed(u"SUCCESS:2010-05-06 07:00:00|12|<BR>"_s));
    c.server.on(View, Framed(Records({WireTask(20), WireTask(21)}) + u"<BR>"_s));

    TaskDownloader down(c.session);
    QSignalSpy notices(&down, &TaskDownloader::PostNotice);
    GridModel ownGrid;
    ownGrid.setColumns({u"nID"_s}, {QString()}, 0);
    ownGrid.appendRow({u"12"_s});
    // BackgroundTaskDownload only starts the transfer. The PostNotice signal marks the merge, so
    // the test waits for it.
    QVERIFY(BackgroundTaskDownload(c.session, down, ownGrid));
    QVERIFY(notices.wait(5000));
    QCOMPARE(notices.at(0).at(1).toString(), u"更新工作任务数：2条"_s);
    QCOMPARE(TaskIds(c.t.db, OwnTable), (QList<int>{20, 21}));

    // The watermark was taken after the deletion: the table held nothing, so the floor.
    const QString query = c.lastQuery(View);
    QVERIFY2(query.startsWith(u"MyID=5&PSD="_s), qPrintable(query));
    // With the table emptied, TID is 0 and DD falls back to 2009-11-07 07:08:09, 180 days before
    // the clock's 2010-05-06 07:08:09. Time carries the clock itself.
    QVERIFY2(query.contains(u"&TID=0&SID=5&DD=2009-11-07 07:08:09&TimeRnd="_s), qPrintable(query));
    QVERIFY(query.contains(u"&Time=2010-05-06 07:08:09"_s));
}

void TaskSyncTest::staffDownload()
{
    Client c;
    c.server.on(DelList, Framed(u"SUCCESS:2010-05-06 07:00:00|<BR>"_s));
    c.server.on(View, Framed(Records({WireTask(30), WireTask(31)}) + u"<BR>"_s));
    // Staff 7's table holds task 25, changed 2010-05-05 12:00:00, so the request must ask from
    // that id and that time.
    QVERIFY(MergeTaskRecords(c.t.db, TaskTableName(7), WireTask(25).set(11, u"2010-05-05 12:00:00"_s).text(), false).ok);

    QVERIFY(DownloadStaffTasks(c.session, 7));
    QCOMPARE(TaskIds(c.t.db, TaskTableName(7)), (QList<int>{25, 30, 31}));
    QVERIFY(c.lastQuery(View).contains(u"&SID=7&TID=25&DD=2010-05-05 12:00:00&"_s));
    // The blocking download shows one progress caption and hides it when done, after exactly one
    // deletion request.
    QCOMPARE(c.t.progress.captions, QStringList{u"正在下载任务记录..."_s});
    QVERIFY(!c.t.progress.isShowing());
    QCOMPARE(c.server.count(DelList), 1);
    QVERIFY(c.t.prompter.shown.isEmpty());
    // Staff number 0 is refused and the call returns false.
    QVERIFY(!DownloadStaffTasks(c.session, 0));
}

void TaskSyncTest::refusedDownloadKeepsTheTable_data()
{
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("shown");

    // The no-view-right error becomes a message naming staff 7; other refusals are shown as the
    // server wrote them.
    QTest::newRow("no view right") << u"没有查看权限"_s << u"很抱歉，您没有查看<李四>工作记录的权限！"_s;
    QTest::newRow("other refusal") << u"用户验证失败，请重新登录"_s << u"用户验证失败，请重新登录"_s;
}

void TaskSyncTest::refusedDownloadKeepsTheTable()
{
    QFETCH(QString, error);
    QFETCH(QString, shown);

    Client c;
    c.server.on(View, Framed(u"ERROR:"_s + error + u"<BR>"_s));
    QVERIFY(MergeTaskRecords(c.t.db, TaskTableName(7), WireTask(25).text(), false).ok);
    const QStringList before = Dump(c.t.db, TaskTableName(7));
    QVERIFY(!DownloadStaffTasks(c.session, 7));
    QCOMPARE(c.t.prompter.shown, QStringList{shown});
    // The dumps before and after must match: a refusal leaves staff 7's table untouched and closes
    // the progress display.
    QCOMPARE(Dump(c.t.db, TaskTableName(7)), before);
    QVERIFY(!c.t.progress.isShowing());
}

void TaskSyncTest::departmentDownload()
{
    Client c;
    c.server.on(ViewDep, Framed(WireTask(40).text() + u"<BR>"_s));
    QVERIFY(DownloadDeptTasks(c.session, 4));
    // Department 4's tasks land in table D_3_4.
    QCOMPARE(TaskIds(c.t.db, u"D_3_4"_s), QList<int>{40});
    // Dates only; a new table has nothing to lose, so no deletion request yet.
    QVERIFY(c.lastQuery(ViewDep).contains(u"&DID=4&TID=0&DD=2009-11-07&"_s));
    QCOMPARE(c.server.count(DelList), 0);
    // Merged without noting updates: only the own table's downloads do.
    QCOMPARE(GetParam(c.t.db, ParamName::UpdatedTaskIds), QString());

    // The next download first drops what left the department, with the table's own watermark.
    c.server.on(DelList, Framed(u"SUCCESS:2024-03-01 10:00:00|40|<BR>"_s));
    c.server.on(ViewDep, Framed(u"<BR>"_s));
    QVERIFY(DownloadDeptTasks(c.session, 4));
    // LD is the oldest change of the department table, task 40's 2010-05-01 09:00:00, sent with
    // DID=4 in place of SID.
    QVERIFY(c.lastQuery(DelList).contains(u"&LD=2010-05-01 09:00:00&DID=4&"_s));
    QCOMPARE(TaskIds(c.t.db, u"D_3_4"_s), QList<int>{});
    // The watermark lands under the department's own parameter, while staff 4's stays empty.
    QCOMPARE(GetParam(c.t.db, DeptDeletionWatermarkParam(3, 4)), u"2024-03-01 10:00:00"_s);
    QCOMPARE(GetParam(c.t.db, DeletionWatermarkParam(4)), QString());
    // Task 40 goes back in so that the refused download below can be seen to keep it.
    QVERIFY(MergeTaskRecords(c.t.db, u"D_3_4"_s, WireTask(40).text(), false).ok);
    c.server.on(DelList, Framed(u"SUCCESS:2024-03-01 10:00:00|<BR>"_s));

    c.server.on(ViewDep, Framed(u"ERROR:没有查看权限<BR>"_s));
    QVERIFY(!DownloadDeptTasks(c.session, 4));
    // The no-view-right refusal names the department, and the table still holds task 40.
    QCOMPARE(c.t.prompter.shown, QStringList{u"很抱歉，您没有查看<销售部>工作记录的权限！"_s});
    QCOMPARE(TaskIds(c.t.db, u"D_3_4"_s), QList<int>{40});
}

QTEST_GUILESS_MAIN(TaskSyncTest)
#include "TaskSyncTest.moc"
