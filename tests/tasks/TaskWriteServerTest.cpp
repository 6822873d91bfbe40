// Saving, locking and deleting against a running zentrel-server with the demo company, two
// clients with their own data folders: 王芳 (3) raises a task for 赵磊 (4).

#include "DemoClient.h"

#include "store/GridModel.h"
#include "tasks/TaskDelete.h"
#include "tasks/TaskDownload.h"
#include "tasks/TaskList.h"
#include "tasks/TaskLocking.h"
#include "tasks/TaskSave.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

namespace {

TaskValues TaskFor(int originator, int executor)
{
    TaskValues task;
    task[sSIDColumn] = u"0|%1;1|%2;2|%1;"_s.arg(originator).arg(executor);
    task[sTCONColumn] = u"整理需求\r\n第二行\r\n第三行"_s;
    task[D3Column] = u"2030-1-2 18:00"_s;
    task[iSTAColumn] = u"0.待执行"_s;
    task[iVIColumn] = u"1.重要任务"_s;
    task[sCLSColumn] = u"本职工作"_s;
    task[sR5Column] = EmptyDocumentList;
    return task;
}

}  // namespace

class TaskWriteServerTest : public QObject {
    Q_OBJECT

    DemoServer server_;
    DemoClient wang_;  // 3, originator and confirmer
    DemoClient zhao_;  // 4, executor

    void expireLocks()
    {
        QSqlQuery(QSqlDatabase::database(u"server"_s)).exec(u"UPDATE task_lock SET expires_at = 0"_s);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(server_.start());
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"server"_s);
        db.setDatabaseName(server_.dataDir() + u"/zentrel.db"_s);
        db.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT=5000"_s);
        QVERIFY(db.open());
        QVERIFY(wang_.signIn(server_, u"wangfang"_s));
        QVERIFY(zhao_.signIn(server_, u"zhaolei"_s));
    }

    void cleanupTestCase()
    {
        QSqlDatabase::database(u"server"_s).close();
        QSqlDatabase::removeDatabase(u"server"_s);
        server_.stop();
    }

    void saveLockAndDelete()
    {
        // 王芳 raises the task: it gets its number and is listed at once as read.
        TaskValues task = TaskFor(3, 4);
        QVERIFY(SaveRec(wang_.session, 3, task, TaskValues{}));
        const int id = task[nIDColumn].toInt();
        QVERIFY(id > 0);
        QCOMPARE(wang_.t.prompter.shown, QStringList{u"保存成功！"_s});
        QCOMPARE(Column(wang_.t.db, TaskTableName(3), id, u"sR1"_s).toString(), u"1"_s);

        // 赵磊 downloads it with its line breaks.
        QVERIFY(DownloadStaffTasks(zhao_.session, 4));
        QCOMPARE(Column(zhao_.t.db, TaskTableName(4), id, u"sTCON"_s).toString(), task[sTCONColumn]);
        QCOMPARE(Column(zhao_.t.db, TaskTableName(4), id, u"D3"_s).toString(), u"2030-01-02 18:00:00"_s);

        // 赵磊 edits it: 王芳 may only view it and cannot save meanwhile.
        QCOMPARE(OpenTaskForEdit(zhao_.session, id), TaskOpenMode::Edit);
        wang_.t.prompter.shown.clear();
        QCOMPARE(OpenTaskForEdit(wang_.session, id), TaskOpenMode::ViewOnly);
        QCOMPARE(wang_.t.prompter.shown,
                 QStringList{u"该记录正被同事<赵磊>编辑，请稍后再编辑(现在打开只能查看，不能修改)！"_s});
        const QStringList before = Dump(wang_.t.db, TaskTableName(3));
        TaskValues changed = task;
        changed[sCLSColumn] = u"临时任务"_s;
        QVERIFY(!SaveRec(wang_.session, 3, changed, task));
        QCOMPARE(wang_.t.prompter.shown.constLast(), u"该任务正被编辑者:4编辑，不能保存"_s);
        QCOMPARE(Dump(wang_.t.db, TaskTableName(3)), before);
        QVERIFY(!TaskUnlock(wang_.session, id));

        // Without renewal the lock runs out; then 王芳's turn.
        expireLocks();
        QCOMPARE(OpenTaskForEdit(wang_.session, id), TaskOpenMode::Edit);
        QCOMPARE(TaskLock(zhao_.session, id), u"3"_s);
        wang_.t.prompter.shown.clear();
        QVERIFY(SaveRec(wang_.session, 3, changed, task));
        QVERIFY(SaveRec(wang_.session, 3, changed, changed));
        QCOMPARE(wang_.t.prompter.shown, QStringList{u"保存成功！"_s});
        QVERIFY(TaskUnlock(wang_.session, id));

        // 赵磊's save reaches 王芳 with her next background download and is counted once.
        QVERIFY(wang_.backgroundDownload() >= 0);
        QCOMPARE(OpenTaskForEdit(zhao_.session, id), TaskOpenMode::Edit);
        TaskValues started = changed;
        started[sECONColumn] = u"已开始处理"_s;
        started[iSTAColumn] = u"1.执行中"_s;
        QVERIFY(SaveRec(zhao_.session, 4, started, changed));
        QVERIFY(TaskUnlock(zhao_.session, id));
        QCOMPARE(wang_.backgroundDownload(), 1);
        QCOMPARE(Column(wang_.t.db, TaskTableName(3), id, u"sECON"_s).toString(), u"已开始处理"_s);
        QCOMPARE(Column(wang_.t.db, TaskTableName(3), id, u"sR1"_s).toString(), u"0"_s);
        QCOMPARE(wang_.backgroundDownload(), 0);

        // The executor may not delete it; the originator may.
        GridModel zhaoGrid;
        zhao_.selectOwnTask(zhaoGrid, id);
        DeleteSelectedTasks(zhao_.session, zhaoGrid);
        QCOMPARE(zhao_.t.prompter.shown.constLast(), u"只有发起人或管理员可以删除任务"_s);
        QVERIFY(Column(zhao_.t.db, TaskTableName(4), id, u"nID"_s).isValid());

        GridModel wangGrid;
        wang_.selectOwnTask(wangGrid, id);
        const int rows = wangGrid.rowCount();
        DeleteSelectedTasks(wang_.session, wangGrid);
        QCOMPARE(wangGrid.rowCount(), rows - 1);
        QVERIFY(!Column(wang_.t.db, TaskTableName(3), id, u"nID"_s).isValid());
        QCOMPARE(TaskLock(wang_.session, id), u"0"_s);
    }

    void unreachableServer()
    {
        DemoClient lost;
        lost.session.company.CompanyID = 1;
        lost.session.company.ServerAddress = u"http://127.0.0.1:1/task/e000001/"_s;
        QCOMPARE(OpenTaskForEdit(lost.session, 1), TaskOpenMode::ViewOnly);
        QCOMPARE(lost.t.prompter.shown, QStringList{u"网络不通或其他原因锁定失败！"_s});
    }
};

QTEST_GUILESS_MAIN(TaskWriteServerTest)
#include "TaskWriteServerTest.moc"
