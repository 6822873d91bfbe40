// Saving, locking and deleting tasks against a scripted server: the upload body, what a
// failed save leaves behind, the lock replies and the editor's decision, the renewal rule,
// and deletion of a selection row by row.

#include "SignedInClient.h"
#include "TaskFixture.h"

#include "store/GridModel.h"
#include "tasks/TaskDelete.h"
#include "tasks/TaskLocking.h"
#include "tasks/TaskSave.h"
#include "tasks/TaskSync.h"
#include "wire/Gbk.h"

#include <QFile>
#include <QTest>

namespace {

// OwnTable is user 5's local table, and the tests save as user 5.
const QByteArray Folder = ScriptedFolder;
const QByteArray Modi = Folder + "TaskModi.php";
const QByteArray Lock = Folder + "TaskLock.php";
const QByteArray Del = Folder + "TaskDel.php";
const QString OwnTable = u"000005"_s;

struct Client : SignedInClient {
    Client()
    {
        // Ids 5 and 12 get names, which prompts use when they name a colleague, as in the lock
        // test with editor 12.
        SetStaff(session.organisation, {{5, u"张三"_s}, {12, u"李四"_s}});
    }

    // The form fields of the last save after the credentials and the token.
    QString lastBody() const
    {
        const QString body = QString::fromLatin1(server.last(Modi).body);
        return body.mid(body.indexOf(u"&nID="_s) + 1);
    }

    // A field of the last save, decoded; nothing when it was not sent.
    std::optional<QString> lastField(const QString& key) const
    {
        for (const QString& pair : lastBody().split(u'&'))
            if (pair.section(u'=', 0, 0) == key)
                return FromGbk(QByteArray::fromPercentEncoding(pair.section(u'=', 1).toLatin1()));
        return std::nullopt;
    }
};

// A new task, since nID is unset. Roles 1 and 2 are filled, as a save requires, and the state and
// importance hold menu texts whose leading digits are the codes.
TaskValues NewTask()
{
    TaskValues task;
    task[sSIDColumn] = u"0|5;1|12;2|5;3|5;"_s;
    task[sTCONColumn] = u"第一行\r\n第二行 & 50%"_s;
    task[D1Column] = u"2024-3-1 9:05"_s;
    task[iSTAColumn] = u"1.执行中"_s;
    task[iVIColumn] = u"2.很重要"_s;
    task[sCLSColumn] = u"本职工作"_s;
    task[sR5Column] = EmptyDocumentList;
    return task;
}

}  // namespace

Q_DECLARE_METATYPE(HttpFixture::Reply)

class TaskSaveTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void newTaskBody()
    {
        Client c;
        QVERIFY(c.t.connected);
        // The reply's task number, 41, is what the save writes back into the task.
        c.server.on(Modi, Framed(u"SUCCESS:任务号:41<BR>"_s));
        TaskValues task = NewTask();
        QVERIFY(SaveRec(c.session, 5, task, TaskValues{}));
        // Keys in the editor's box order, values converted by the key's first letter and
        // every byte form-encoded, a line break as "<+>".
        const QStringList pairs = c.lastBody().split(u'&');
        QStringList keys, values;
        for (const QString& pair : pairs) {
            keys << pair.section(u'=', 0, 0);
            values << FromGbk(QByteArray::fromPercentEncoding(pair.section(u'=', 1).toLatin1()));
        }
        QCOMPARE(keys, QStringList{u"nID"_s} + TaskUploadKeys());
        const QString unset = UnsetTaskDate;
        // The new task is sent as nID 0, CRLF travels as "<+>", empty dates are sent as unset, D1
        // is normalized and the menu texts reduce to 1 and 2.
        QCOMPARE(values, (QStringList{u"0"_s, u"第一行<+>第二行 & 50%"_s, QString(), QString(), unset, unset, unset, unset,
                                      u"2024-03-01 09:05:00"_s, u"本职工作"_s, u"1"_s, u"2"_s, u"0|5;1|12;2|5;3|5;"_s,
                                      QString(), EmptyDocumentList}));
        QCOMPARE(task[nIDColumn], u"41"_s);
        QCOMPARE(c.t.prompter.shown, QStringList{u"保存成功！"_s});
        // The local copy gets sR1 "1", keeps the real CRLF in its text and leaves D6 unset because
        // the reply carried no D6.
        QCOMPARE(Column(c.t.db, OwnTable, 41, u"sR1"_s).toString(), u"1"_s);
        QCOMPARE(Column(c.t.db, OwnTable, 41, u"sTCON"_s).toString(), task[sTCONColumn]);
        QCOMPARE(Column(c.t.db, OwnTable, 41, u"D6"_s).toString(), UnsetTaskDate);

        // The next save of the same form sends that number.
        TaskValues changed = task;
        changed[sR4Column] = u"备注"_s;
        QVERIFY(SaveRec(c.session, 5, changed, task));
        // Because 41 was written into the task, the next save sends 41 instead of 0.
        QVERIFY(c.lastBody().startsWith(u"nID=41&"_s));
    }

    // D6 of the local copy is the table's previous highest, so the download watermark
    // never passes the server's stamp of this save.
    void localCopyKeepsTheWatermark()
    {
        Client c;
        // Position 11 gives the stored copy a D6 stamp of 2024-05-01 10:00:00.
        QVERIFY(MergeTaskRecords(c.t.db, OwnTable, Records({WireTask(7).set(11, u"2024-05-01 10:00:00"_s)}), false).ok);
        c.server.on(Modi, Framed(u"SUCCESS:任务号:7<BR>"_s));
        TaskValues task = NewTask();
        task[nIDColumn] = u"7"_s;
        QVERIFY(SaveRec(c.session, 5, task, NewTask()));
        QCOMPARE(TaskIds(c.t.db, OwnTable), QList<int>{7});
        // The save overwrote iSTA and D1 in the local copy but left D6, and with it the sync
        // watermark, at the older stamp.
        QCOMPARE(Column(c.t.db, OwnTable, 7, u"D6"_s).toString(), u"2024-05-01 10:00:00"_s);
        QCOMPARE(Column(c.t.db, OwnTable, 7, u"iSTA"_s).toInt(), 1);
        QCOMPARE(Column(c.t.db, OwnTable, 7, u"D1"_s).toString(), u"2024-03-01 09:05:00"_s);
        QCOMPARE(GetSyncWatermark(c.session, OwnTable).changedAt.toString(u"yyyy-MM-dd HH:mm:ss"_s),
                 u"2024-05-01 10:00:00"_s);
    }

    // The body of a save, byte for byte as the golden file the server's test posts.
    void uploadMatchesTheGoldenBody()
    {
        Client c;
        c.server.on(Modi, Framed(u"SUCCESS:任务号:950001<BR>D6:2024-03-01 10:00:01<BR>"_s));
        TaskValues task;
        task[nIDColumn] = u"950001"_s;
        task[sTCONColumn] = u"整理需求\r\n第二行 & 50%"_s;
        task[sECONColumn] = u"已开始"_s;
        task[D1Column] = u"2024-02-01 08:00"_s;
        task[D2Column] = u"2024-02-02 09:00"_s;
        task[D3Column] = u"2024-03-05 18:00"_s;
        task[D6Column] = u"2024-03-01 10:00:00"_s;
        task[sCLSColumn] = u"本职工作"_s;
        task[iSTAColumn] = TaskStateMenuText(Code(TaskState::InProgress));
        // A colon instead of a dot after the code still gives importance 2, since only the leading
        // digits are used.
        task[iVIColumn] = u"2:非常重要"_s;
        task[sSIDColumn] = u"0|950101;1|950102;2|950101;3|950103;"_s;
        task[sR4Column] = u"备注"_s;
        task[sR5Column] = u"12|13|||950101|950102|||a.txt\r\n说明.doc"_s;
        QVERIFY(SaveRec(c.session, 5, task, TaskValues{}));
        QFile golden(QStringLiteral(ZENTREL_GOLDEN_DIR "/TaskModi.body"));
        QVERIFY(golden.open(QIODevice::ReadOnly));
        // The comparison is byte for byte, so any change in key order, encoding or date form
        // breaks it.
        QCOMPARE(c.lastBody().toLatin1(), golden.readAll());
    }

    // A save says which copy it was made from; the server's answer is the next one's base.
    void saveCarriesItsBaseCopy()
    {
        Client c;
        QVERIFY(MergeTaskRecords(c.t.db, OwnTable, Records({WireTask(7)}), false).ok);
        // Two replies in order: the first accepts and returns a D6 stamp, the second refuses the
        // copy as stale.
        c.server.on(Modi, {Framed(u"SUCCESS:任务号:7<BR>D6:2024-05-02 11:00:00<BR>"_s),
                           Framed(u"ERROR:该任务已被同事修改，请重新打开后再修改<BR>"_s)});
        TaskValues task = NewTask();
        task[nIDColumn] = u"7"_s;
        task[D6Column] = u"2010-05-01 09:00:00"_s;
        // The outcome starts as Refused, so reading Saved proves SaveRec wrote it.
        SaveOutcome outcome = SaveOutcome::Refused;
        QVERIFY(SaveRec(c.session, 5, task, NewTask(), {}, &outcome));
        QCOMPARE(outcome, SaveOutcome::Saved);
        // BaseD6 carries the task's D6 from before the save, and the reply's D6 then replaces the
        // task's D6.
        QCOMPARE(c.lastField(u"BaseD6"_s), u"2010-05-01 09:00:00"_s);
        QCOMPARE(task[D6Column], u"2024-05-02 11:00:00"_s);

        TaskValues again = task;
        again[sR4Column] = u"再改"_s;
        QVERIFY(!SaveRec(c.session, 5, again, task, {}, &outcome));
        // The second save sends the stamp from the first reply as its base. The refusal maps to
        // StaleCopy, and the server's text is shown as sent.
        QCOMPARE(c.lastField(u"BaseD6"_s), u"2024-05-02 11:00:00"_s);
        QCOMPARE(outcome, SaveOutcome::StaleCopy);
        QCOMPARE(c.t.prompter.shown.constLast(), u"该任务已被同事修改，请重新打开后再修改"_s);
        // A new task has no copy to come from.
        TaskValues fresh = NewTask();
        // A task whose D6 was never set sends no BaseD6 at all.
        c.server.on(Modi, Framed(u"SUCCESS:任务号:8<BR>D6:2024-05-02 11:00:01<BR>"_s));
        QVERIFY(SaveRec(c.session, 5, fresh, TaskValues{}));
        QCOMPARE(c.lastField(u"BaseD6"_s), std::nullopt);
    }

    void nothingSent_data()
    {
        QTest::addColumn<QString>("roles");
        QTest::addColumn<bool>("unchanged");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QStringList>("shown");

        // The checks run before any request. A task equal to its original returns true in silence,
        // but only when roles 1 and 2 are present. Role 3 is optional, and a new task also needs a
        // description that is not blank.
        QTest::newRow("unchanged") << u"0|5;1|12;2|5;"_s << true << true << QStringList{};
        QTest::newRow("no executor") << u"0|5;2|5;3|12;"_s << false << false << QStringList{u"执行人不能为空！"_s};
        QTest::newRow("no confirmer") << u"0|5;1|12;3|5;"_s << false << false << QStringList{u"确认人不能为空！"_s};
        QTest::newRow("unchanged without executor") << u"0|5;2|5;"_s << true << false << QStringList{u"执行人不能为空！"_s};
        QTest::newRow("new task without description") << u"0|5;1|12;2|5;"_s << false << false
                                                       << QStringList{u"任务描述不能为空！"_s};
    }

    void nothingSent()
    {
        QFETCH(QString, roles);
        QFETCH(bool, unchanged);
        QFETCH(bool, saved);
        QFETCH(QStringList, shown);

        Client c;
        TaskValues task = NewTask();
        task[sSIDColumn] = roles;
        // Only the description row blanks the text, and whitespace with CRLF counts as blank.
        if (QByteArray(QTest::currentDataTag()).contains("description"))
            task[sTCONColumn] = u" \r\n"_s;
        // An original equal to the task makes the save unchanged, while an empty original marks a
        // new task.
        const TaskValues original = unchanged ? task : TaskValues{};
        QCOMPARE(SaveRec(c.session, 5, task, original), saved);
        QCOMPARE(c.t.prompter.shown, shown);
        QCOMPARE(c.server.requests().size(), 0);
    }

    void editorChecksStopTheSave()
    {
        Client c;
        TaskValues task = NewTask();
        QStringList order;
        // Both editor checks run in order; the second returns false, so nothing is sent.
        SaveRecChecks checks{[&] { order << u"time"_s; return true; }, [&] { order << u"dates"_s; return false; }};
        QVERIFY(!SaveRec(c.session, 5, task, TaskValues{}, checks));
        QCOMPARE(order, (QStringList{u"time"_s, u"dates"_s}));
        QCOMPARE(c.server.requests().size(), 0);
    }

    void failedSaveChangesNothing_data()
    {
        QTest::addColumn<HttpFixture::Reply>("reply");
        QTest::addColumn<QString>("shown");

        // Each reply fails the save: a refusal with its own text, success without a task number,
        // task number 0, and an HTTP 404.
        QTest::newRow("refused") << Framed(u"ERROR:该任务正被编辑者:12编辑，不能保存<BR>"_s)
                                 << u"该任务正被编辑者:12编辑，不能保存"_s;
        QTest::newRow("no task number") << Framed(u"SUCCESS:<BR>"_s) << u"保存失败！"_s;
        QTest::newRow("task number 0") << Framed(u"SUCCESS:任务号:0<BR>"_s) << u"保存失败！"_s;
        QTest::newRow("server down") << HttpFixture::Reply{"Not Found", 404} << QString();
    }

    void failedSaveChangesNothing()
    {
        QFETCH(HttpFixture::Reply, reply);
        QFETCH(QString, shown);

        Client c;
        QVERIFY(MergeTaskRecords(c.t.db, OwnTable, Records({WireTask(7)}), false).ok);
        const QStringList before = Dump(c.t.db, OwnTable);
        c.server.on(Modi, reply);
        TaskValues task = NewTask();
        task[nIDColumn] = u"7"_s;
        QVERIFY(!SaveRec(c.session, 5, task, TaskValues{}));
        // A failed save keeps the task's nID and leaves the local table exactly as dumped.
        QCOMPARE(task[nIDColumn], u"7"_s);
        QCOMPARE(Dump(c.t.db, OwnTable), before);
        QCOMPARE(c.t.prompter.shown.size(), 1);
        // Each failure shows exactly one message. The text of the 404 row is not compared.
        if (!shown.isEmpty())
            QCOMPARE(c.t.prompter.shown.constFirst(), shown);
    }

    void openForEdit_data()
    {
        QTest::addColumn<HttpFixture::Reply>("reply");
        QTest::addColumn<QString>("lock");
        QTest::addColumn<bool>("edit");
        QTest::addColumn<QString>("shown");

        // TaskLock returns empty when the lock is granted, the holder's id when a colleague holds
        // it, and "0" for any other failure. OpenTaskForEdit opens for editing only on a grant and
        // otherwise shows one message for view-only opening.
        QTest::newRow("granted") << Framed(u"SUCCESS:已锁定<BR>"_s) << QString() << true << QString();
        QTest::newRow("held by a colleague") << Framed(u"ERROR:该任务正被编辑者:12编辑<BR>"_s) << u"12"_s << false
                                             << u"该记录正被同事<李四>编辑，请稍后再编辑(现在打开只能查看，不能修改)！"_s;
        QTest::newRow("no longer a participant") << Framed(u"ERROR:您不是该任务的相关人员<BR>"_s) << u"0"_s << false
                                                 << u"锁定失败：您不是该任务的相关人员"_s;
        QTest::newRow("task gone") << Framed(u"ERROR:没找到记录！<BR>"_s) << u"0"_s << false
                                   << u"锁定失败：没找到记录！"_s;
        QTest::newRow("server unreachable") << HttpFixture::Reply{"Not Found", 404} << u"0"_s << false
                                            << u"网络不通或其他原因锁定失败！"_s;
    }

    void openForEdit()
    {
        QFETCH(HttpFixture::Reply, reply);
        QFETCH(QString, lock);
        QFETCH(bool, edit);
        QFETCH(QString, shown);

        Client c;
        c.server.on(Lock, reply);
        QCOMPARE(TaskLock(c.session, 9), lock);
        // The ID parameter may end the query or sit in its middle.
        QVERIFY(c.server.requests().constLast().query.endsWith("&ID=9") || c.server.requests().constLast().query.contains("&ID=9&"));
        QCOMPARE(OpenTaskForEdit(c.session, 9), edit ? TaskOpenMode::Edit : TaskOpenMode::ViewOnly);
        QCOMPARE(c.t.prompter.shown, shown.isEmpty() ? QStringList{} : QStringList{shown});
    }

    void lockOfNoTaskAsksNothing()
    {
        Client c;
        // Task 0 is answered locally with the not-found text, without a request.
        QCOMPARE(TaskLock(c.session, 0), u"没找到记录！"_s);
        QCOMPARE(c.server.requests().size(), 0);
    }

    void renewal_data()
    {
        QTest::addColumn<bool>("editing");
        QTest::addColumn<int>("taskId");
        QTest::addColumn<int>("elapsedMs");
        QTest::addColumn<bool>("due");

        // A renewal is due only while editing a stored task, once 30000 ms have passed. At 29999
        // ms it is not due, and a new task or a view-only open never is.
        QTest::newRow("editing, 30 s") << true << 9 << 30000 << true;
        QTest::newRow("editing, just before") << true << 9 << 29999 << false;
        QTest::newRow("new task") << true << 0 << 60000 << false;
        QTest::newRow("view-only") << false << 9 << 60000 << false;
    }

    void renewal()
    {
        QFETCH(bool, editing);
        QFETCH(int, taskId);
        QFETCH(int, elapsedMs);
        QFETCH(bool, due);

        const QDateTime last(QDate(2024, 3, 1), QTime(10, 0));
        QCOMPARE(LockRenewalDue(editing ? TaskOpenMode::Edit : TaskOpenMode::ViewOnly, taskId, last,
                                last.addMSecs(elapsedMs)),
                 due);
    }

    void deleteSelection_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("selectionEnd");

        // Both selection directions cover rows 2 to 4, counted from zero, which the prompt names
        // as rows 3 to 5.
        QTest::newRow("selected downwards") << 2 << 4;
        QTest::newRow("selected upwards") << 4 << 2;
    }

    // Rows 3 to 5 of six; the server refuses the middle one.
    void deleteSelection()
    {
        QFETCH(int, current);
        QFETCH(int, selectionEnd);

        Client c;
        QVERIFY(MergeTaskRecords(c.t.db, OwnTable, Records({WireTask(11), WireTask(12), WireTask(13), WireTask(14),
                                                             WireTask(15), WireTask(16)}),
                                 false)
                    .ok);
        GridModel grid;
        grid.setColumns({u"nID"_s}, {u"任务号"_s}, 0);
        for (int id = 11; id <= 16; ++id)
            grid.appendRow({QString::number(id)});
        // The tag names the local table that the deleted rows are removed from.
        grid.setTag(OwnTable);
        grid.setSelection(current, selectionEnd);
        // Three replies in order, one per request, with the second one refusing.
        c.server.on(Del, QList<HttpFixture::Reply>{Framed(u"SUCCESS:<BR>"_s),
                                                    Framed(u"ERROR:只有发起人或管理员可以删除任务<BR>"_s),
                                                    Framed(u"SUCCESS:<BR>"_s)});

        DeleteSelectedTasks(c.session, grid);
        QCOMPARE(c.t.prompter.shown,
                 (QStringList{u"您确定要删除第3至5行任务？"_s, u"只有发起人或管理员可以删除任务"_s}));
        QStringList asked;
        for (const HttpFixture::Request& r : c.server.requests())
            asked << QString::fromLatin1(r.query).section(u"&ID="_s, 1).section(u'&', 0, 0);
        // Requests run from the bottom row upwards, 15, 14 and then 13, so each removal leaves the
        // rows still to be deleted where they were.
        QCOMPARE(asked, (QStringList{u"15"_s, u"14"_s, u"13"_s}));
        // Task 14, which the server refused, stays in both the table and the grid, and its message
        // follows the single confirmation.
        QCOMPARE(TaskIds(c.t.db, OwnTable), (QList<int>{11, 12, 14, 16}));
        QStringList rows;
        for (int r = 0; r < grid.rowCount(); ++r)
            rows << grid.text(r, 0);
        QCOMPARE(rows, (QStringList{u"11"_s, u"12"_s, u"14"_s, u"16"_s}));
        // The progress counts all three rows, the refused one too, and is closed once.
        QCOMPARE(c.t.progress.total, 3);
        QCOMPARE(c.t.progress.steps, 3);
        QCOMPARE(c.t.progress.closes, 1);
    }

    void deleteAnswersNo()
    {
        Client c;
        GridModel grid;
        // An empty grid gives the no-selection message without asking for confirmation.
        DeleteSelectedTasks(c.session, grid);
        QCOMPARE(c.t.prompter.shown, QStringList{u"没有选定要删除的任务！"_s});

        grid.setColumns({u"nID"_s}, {u"任务号"_s}, 0);
        grid.appendRow({u"11"_s});
        grid.setSelection(0, 0);
        // The queued No declines the confirmation, so the row stays and no request is made.
        c.t.prompter.yesNo.enqueue(false);
        DeleteSelectedTasks(c.session, grid);
        QCOMPARE(c.t.prompter.shown.constLast(), u"您确定要删除第1至1行任务？"_s);
        QCOMPARE(grid.rowCount(), 1);
        QCOMPARE(c.server.requests().size(), 0);
    }
};

QTEST_GUILESS_MAIN(TaskSaveTest)
#include "TaskSaveTest.moc"
