// Saving, locking and deleting against a running zentrel-server with the demo company, clients
// with their own data folders: 王芳 (3) raises tasks for 赵磊 (4); 李明 (2) manages 技术部,
// above 开发组 (3), where both of them work.

#include "DemoServer.h"
#include "TaskDownloadSteps.h"
#include "TaskFixture.h"

#include "store/GridModel.h"
#include "store/TableNames.h"
#include "tasks/TaskDelete.h"
#include "tasks/TaskDownload.h"
#include "tasks/TaskEditor.h"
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
    task[D2Column] = u"2030-1-1 9:00"_s;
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
    SignedInClient wang_;  // 3, originator and confirmer
    SignedInClient zhao_;  // 4, executor
    SignedInClient li_;    // 2, manager above 开发组

    void expireLocks()
    {
        QSqlQuery(QSqlDatabase::database(u"server"_s)).exec(u"UPDATE task_lock SET expires_at = 0"_s);
    }

    // A column of the server's copy of a task.
    static QString ServerColumn(int id, const QString& column)
    {
        QSqlQuery query(QSqlDatabase::database(u"server"_s));
        query.prepare(u"SELECT "_s + column + u" FROM task WHERE id = ?"_s);
        query.addBindValue(id);
        return query.exec() && query.next() ? query.value(0).toString() : QString();
    }

    // 王芳 raises a task for 赵磊 (confirmer: confirmer) and both bring their tables up to date.
    int raise(int confirmer = 3)
    {
        TaskValues task = TaskFor(3, 4);
        task[sSIDColumn] = u"0|3;1|4;2|%1;"_s.arg(confirmer);
        if (!SaveRec(wang_.session, 3, task, TaskValues{}))
            return 0;
        DownloadOwnTasks(wang_.session, false);
        DownloadOwnTasks(zhao_.session, false);
        return task[nIDColumn].toInt();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(server_.start());
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"server"_s);
        db.setDatabaseName(server_.dataDir() + u"/zentrel.db"_s);
        db.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT=5000"_s);
        QVERIFY(db.open());
        QVERIFY(wang_.signIn(server_.site(), u"wangfang"_s));
        QVERIFY(zhao_.signIn(server_.site(), u"zhaolei"_s));
        QVERIFY(li_.signIn(server_.site(), u"liming"_s));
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
        QVERIFY(BackgroundDownload(wang_) >= 0);
        QCOMPARE(OpenTaskForEdit(zhao_.session, id), TaskOpenMode::Edit);
        TaskValues started = changed;
        started[sECONColumn] = u"已开始处理"_s;
        started[iSTAColumn] = u"1.执行中"_s;
        QVERIFY(SaveRec(zhao_.session, 4, started, changed));
        QVERIFY(TaskUnlock(zhao_.session, id));
        QCOMPARE(BackgroundDownload(wang_), 1);
        QCOMPARE(Column(wang_.t.db, TaskTableName(3), id, u"sECON"_s).toString(), u"已开始处理"_s);
        QCOMPARE(Column(wang_.t.db, TaskTableName(3), id, u"sR1"_s).toString(), u"0"_s);
        QCOMPARE(BackgroundDownload(wang_), 0);

        // The executor may not delete it; the originator may.
        GridModel zhaoGrid;
        SelectOwnTask(zhao_, zhaoGrid, id);
        DeleteSelectedTasks(zhao_.session, zhaoGrid);
        QCOMPARE(zhao_.t.prompter.shown.constLast(), u"只有发起人或管理员可以删除任务"_s);
        QVERIFY(Column(zhao_.t.db, TaskTableName(4), id, u"nID"_s).isValid());

        GridModel wangGrid;
        SelectOwnTask(wang_, wangGrid, id);
        const int rows = wangGrid.rowCount();
        DeleteSelectedTasks(wang_.session, wangGrid);
        QCOMPARE(wangGrid.rowCount(), rows - 1);
        QVERIFY(!Column(wang_.t.db, TaskTableName(3), id, u"nID"_s).isValid());
        QCOMPARE(TaskLock(wang_.session, id), u"0"_s);
    }

    // A save made from a copy older than the server's never undoes a colleague's work, in
    // either order; an editor saves twice in a row from the copy its first save left.
    void staleCopyNeverUndoesAColleague()
    {
        const int id = raise();
        QVERIFY(id > 0);
        const QString wangTable = TaskTableName(3);
        const QString zhaoTable = TaskTableName(4);

        // 王芳's editor holds the copy both had; 赵磊 then saves twice in his editor.
        TaskEditor wang(wang_.session);
        QVERIFY(wang.ReadRec(wangTable, id));
        QCOMPARE(OpenTaskForEdit(zhao_.session, id), TaskOpenMode::Edit);
        TaskEditor zhao(zhao_.session);
        QVERIFY(zhao.ReadRec(zhaoTable, id));
        QVERIFY(zhao.editBox(TaskEditor::ExecNotesBox, u"已开始"_s));
        QVERIFY(zhao.save());
        QVERIFY(zhao.editBox(TaskEditor::RemarksBox, u"第二次保存"_s));
        QVERIFY(zhao.save());
        QCOMPARE(ServerColumn(id, u"sR4"_s), u"第二次保存"_s);
        QVERIFY(TaskUnlock(zhao_.session, id));

        // A save from a copy changed since is refused; the editor then shows the current one.
        const auto refusedAsStale = [](SignedInClient& client, TaskEditor& editor) {
            client.t.prompter.shown.clear();
            QVERIFY(!editor.save());
            QCOMPARE(client.t.prompter.shown, QStringList{u"该任务已被同事修改，请重新打开后再修改"_s});
            QVERIFY(!editor.isDirty());
        };
        QCOMPARE(TaskLock(wang_.session, id), QString());
        QVERIFY(wang.editBox(TaskEditor::RemarksBox, u"王芳的备注"_s));
        refusedAsStale(wang_, wang);
        QCOMPARE(ServerColumn(id, u"sECON"_s), u"已开始"_s);
        QCOMPARE(ServerColumn(id, u"sR4"_s), u"第二次保存"_s);
        QCOMPARE(ServerColumn(id, u"iSTA"_s), u"1"_s);
        QCOMPARE(wang.text(TaskEditor::ExecNotesBox), u"已开始"_s);
        QCOMPARE(wang.text(TaskEditor::RemarksBox), u"第二次保存"_s);
        // From the current copy her save goes through.
        QVERIFY(wang.editBox(TaskEditor::RemarksBox, u"王芳的备注"_s));
        QVERIFY(wang.save());
        QCOMPARE(ServerColumn(id, u"sR4"_s), u"王芳的备注"_s);
        QVERIFY(TaskUnlock(wang_.session, id));

        // The other order: 赵磊's editor still holds his own last save.
        QCOMPARE(TaskLock(zhao_.session, id), QString());
        QVERIFY(zhao.editBox(TaskEditor::ExecNotesBox, u"已开始\r\n又做了一些"_s));
        refusedAsStale(zhao_, zhao);
        QCOMPARE(ServerColumn(id, u"sR4"_s), u"王芳的备注"_s);
        QCOMPARE(ServerColumn(id, u"sECON"_s), u"已开始"_s);
        QCOMPARE(zhao.text(TaskEditor::RemarksBox), u"王芳的备注"_s);
        QVERIFY(TaskUnlock(zhao_.session, id));

        // Opening a task for editing brings the current copy first.
        QCOMPARE(OpenTaskForEdit(wang_.session, id), TaskOpenMode::Edit);
        QVERIFY(TaskUnlock(wang_.session, id));
        QCOMPARE(Column(wang_.t.db, wangTable, id, u"sR4"_s).toString(), u"王芳的备注"_s);
    }

    // A participant who loses every role loses the task from his own table, as if deleted,
    // and keeps seeing it where he may view it, until it is deleted there too.
    void removedParticipantLosesTheTask()
    {
        const int id = raise(2);
        QVERIFY(id > 0);
        int team = 0;
        for (const DepartmentRec& dept : li_.session.organisation.Departments)
            if (dept.DeptName == u"开发组"_s)
                team = dept.DeptID;
        QVERIFY(team > 0);
        const QString liTable = TaskTableName(2);
        const QString teamTable = DeptTaskTableName(1, team);
        QVERIFY(DownloadOwnTasks(li_.session, false).ok);
        QVERIFY(DownloadDeptTasks(li_.session, team));
        QVERIFY(TaskIds(li_.t.db, liTable).contains(id));
        QVERIFY(TaskIds(li_.t.db, teamTable).contains(id));

        // 王芳 takes the confirmation over from 李明.
        TaskEditor wang(wang_.session);
        QCOMPARE(OpenTaskForEdit(wang_.session, id), TaskOpenMode::Edit);
        QVERIFY(wang.ReadRec(TaskTableName(3), id));
        QVERIFY(wang.applyRoleChoice(TaskRole::Confirmer, u"3"_s));
        QVERIFY(wang.save());
        QVERIFY(TaskUnlock(wang_.session, id));
        QCOMPARE(ServerColumn(id, u"sSID"_s), u"0|3;1|4;2|3;"_s);

        // His next download takes it out of his own table; a lock says why not.
        QVERIFY(BackgroundDownload(li_) >= 0);
        QVERIFY(!TaskIds(li_.t.db, liTable).contains(id));
        li_.t.prompter.shown.clear();
        QCOMPARE(OpenTaskForEdit(li_.session, id), TaskOpenMode::ViewOnly);
        QCOMPARE(li_.t.prompter.shown, QStringList{u"锁定失败：您不是该任务的相关人员"_s});
        // As manager he still sees it on 王芳's page and on 开发组's.
        QVERIFY(DownloadStaffTasks(li_.session, 3));
        QVERIFY(TaskIds(li_.t.db, TaskTableName(3)).contains(id));
        QVERIFY(DownloadDeptTasks(li_.session, team));
        QVERIFY(TaskIds(li_.t.db, teamTable).contains(id));

        // Deleted, it leaves those pages too.
        GridModel grid;
        SelectOwnTask(wang_, grid, id);
        DeleteSelectedTasks(wang_.session, grid);
        QVERIFY(DownloadDeptTasks(li_.session, team));
        QVERIFY(!TaskIds(li_.t.db, teamTable).contains(id));
        QVERIFY(DownloadStaffTasks(li_.session, 3));
        QVERIFY(!TaskIds(li_.t.db, TaskTableName(3)).contains(id));
    }

    // The same task raised twice on purpose is two tasks.
    void deliberateDuplicatesAreTwoTasks()
    {
        TaskValues first = TaskFor(3, 4);
        TaskValues second = TaskFor(3, 4);
        QVERIFY(SaveRec(wang_.session, 3, first, TaskValues{}));
        QVERIFY(SaveRec(wang_.session, 3, second, TaskValues{}));
        QVERIFY(second[nIDColumn].toInt() > first[nIDColumn].toInt());
    }

    // The originator who marks a task submitted dates it, and what the editor then shows is
    // what the server keeps.
    void originatorDatesTheStateSheSets()
    {
        const int id = raise();
        QCOMPARE(OpenTaskForEdit(wang_.session, id), TaskOpenMode::Edit);
        TaskEditor wang(wang_.session);
        QVERIFY(wang.ReadRec(TaskTableName(3), id));
        QVERIFY(wang.isLocked(TaskEditor::DoneDateBox));
        QVERIFY(wang.chooseState(TaskStateMenuText(2)));
        const QString dated = wang.text(TaskEditor::DoneDateBox);
        QVERIFY(!dated.isEmpty());
        QVERIFY(wang.save());
        QVERIFY(TaskUnlock(wang_.session, id));
        QCOMPARE(ServerColumn(id, u"iSTA"_s), u"2"_s);
        QCOMPARE(ParseTaskDate(ServerColumn(id, u"D4"_s)), ParseTaskDate(dated + u":00"_s));
        QCOMPARE(wang.text(TaskEditor::DoneDateBox), dated);
        // Her copy agrees with the server's: nothing comes back as changed or unread.
        QVERIFY(Column(wang_.t.db, TaskTableName(3), id, u"sR1"_s).toString() != u"0"_s);
        QCOMPARE(BackgroundDownload(wang_), 0);
    }

    // A colleague who left stays in the task's history: shown, kept, and the task still saves.
    void departedParticipantStays()
    {
        const int id = raise();
        QSqlQuery(QSqlDatabase::database(u"server"_s)).exec(u"UPDATE staff SET active = 0 WHERE id = 4"_s);
        QVERIFY(DownloadOrganisation(wang_.session));
        QCOMPARE(OpenTaskForEdit(wang_.session, id), TaskOpenMode::Edit);
        TaskEditor wang(wang_.session);
        QVERIFY(wang.ReadRec(TaskTableName(3), id));
        QCOMPARE(wang.text(TaskEditor::ExecutorBox), u"已离职(4)"_s);
        QVERIFY(wang.chooseCategory(u"部门协助"_s));
        QVERIFY(wang.save());
        QVERIFY(TaskUnlock(wang_.session, id));
        QCOMPARE(ServerColumn(id, u"sSID"_s), u"0|3;1|4;2|3;"_s);
        QCOMPARE(ServerColumn(id, u"sCLS"_s), u"部门协助"_s);
        QSqlQuery(QSqlDatabase::database(u"server"_s)).exec(u"UPDATE staff SET active = 1 WHERE id = 4"_s);
        QVERIFY(DownloadOrganisation(wang_.session));
    }

    void unreachableServer()
    {
        SignedInClient lost;
        lost.session.company.CompanyID = 1;
        lost.session.company.ServerAddress = u"http://127.0.0.1:1/task/e000001/"_s;
        QCOMPARE(OpenTaskForEdit(lost.session, 1), TaskOpenMode::ViewOnly);
        QCOMPARE(lost.t.prompter.shown, QStringList{u"网络不通或其他原因锁定失败！"_s});
    }
};

QTEST_GUILESS_MAIN(TaskWriteServerTest)
#include "TaskWriteServerTest.moc"
