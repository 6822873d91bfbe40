// The task download of the client against a running zentrel-server with the demo company:
// a task another staff member saves reaches this one's table and list, its deletion by its
// originator removes it, and a colleague without the view right is refused.

#include "DemoServer.h"
#include "TaskDownloadSteps.h"
#include "TaskFixture.h"

#include "store/GridModel.h"
#include "store/Params.h"
#include "store/TableNames.h"
#include "tasks/TaskDelete.h"
#include "tasks/TaskDownload.h"
#include "tasks/TaskList.h"
#include "tasks/TaskSave.h"
#include "tasks/TaskSync.h"

#include <QTest>

// Demo staff: 2 李明, 3 王芳 (may view 赵磊), 4 赵磊; department 3 开发组.
class TaskServerTest : public QObject {
    Q_OBJECT

    DemoServer server_;

private Q_SLOTS:
    void initTestCase()
    {
        // Starts the demo server once; every test below signs in its own clients against
        // server_.site(), so the tests share the server's data but no client state.
        QVERIFY(server_.start());
    }

    void cleanupTestCase()
    {
        server_.stop();
    }

    void raisedAndDeletedOnTheServer()
    {
        SignedInClient zhao;
        QVERIFY(zhao.signIn(server_.site(), u"zhaolei"_s));
        TaskDownloader down(zhao.session);
        GridModel ownGrid;
        // The first background download fills staff 4's own table with the demo tasks. Its return
        // is the number of tasks merged, so it must equal the table's record count.
        const int first = BackgroundDownload(zhao, down, ownGrid);
        QVERIFY(first > 0);
        const QString own = TaskTableName(4);
        QCOMPARE(zhao.t.db.CountRecords(own), first);

        // 李明 raises a task for 赵磊 from his own client.
        SignedInClient li;
        QVERIFY(li.signIn(server_.site(), u"liming"_s));
        TaskValues task;
        // Role string in the pattern the write tests use: 0 for originator, 1 for executor and 2
        // for confirmer, here staff 2, 4 and 2.
        task[sSIDColumn] = u"0|2;1|4;2|2;"_s;
        task[sTCONColumn] = u"新任务\r\n第二行"_s;
        task[D3Column] = u"2030-01-01 18:00:00"_s;
        task[iSTAColumn] = u"0"_s;
        task[iVIColumn] = u"2"_s;
        task[sCLSColumn] = u"本职工作"_s;
        task[sR5Column] = EmptyDocumentList;
        // An empty previous copy makes this a new task; SaveRec writes the number it got into
        // task[nIDColumn], which the next line reads.
        QVERIFY(SaveRec(li.session, 2, task, TaskValues{}));
        const int id = task[nIDColumn].toInt();
        // Only the new task counts: the demo tasks merged by the first download add nothing to
        // this second count.
        QCOMPARE(BackgroundDownload(zhao, down, ownGrid), 1);
        QCOMPARE(Column(zhao.t.db, own, id, u"sTCON"_s).toString(), u"新任务\r\n第二行"_s);
        // sR1 of 0 marks the task as unread for staff 4, unlike the 1 an originator's own save
        // leaves. Its id is appended last to the comma-separated UpdatedTaskIds list.
        QCOMPARE(Column(zhao.t.db, own, id, u"sR1"_s).toString(), u"0"_s);
        QVERIFY(GetParam(zhao.t.db, ParamName::UpdatedTaskIds).endsWith(u","_s + QString::number(id)));

        // Under this filter the new task must be the first row, with its id in column 0 and its
        // role columns resolved to staff names.
        FillTaskGrid(zhao.session, ownGrid, OwnTasksPage, 4, TaskListFilter{{}, {}, 0, 1, true});
        QCOMPARE(ownGrid.text(0, 0), QString::number(id));
        QCOMPARE(ownGrid.text(0, ownGrid.columnOfTitle(u"发起人"_s)), u"李明"_s);
        QCOMPARE(ownGrid.text(0, ownGrid.columnOfTitle(u"执行人"_s)), u"赵磊"_s);

        // Deleted by 李明: gone locally at 赵磊's next download, and the list must refill.
        GridModel liGrid;
        FillTaskGrid(li.session, liGrid, OwnTasksPage, 2, TaskListFilter{});
        // Selects only the row of the new task, so the delete below removes nothing else from
        // staff 2's list.
        for (int r = 0; r < liGrid.rowCount(); ++r) {
            if (liGrid.text(r, 0) == QString::number(id))
                liGrid.setSelection(r, r);
        }
        DeleteSelectedTasks(li.session, liGrid);
        QVERIFY(!Column(li.t.db, TaskTableName(2), id, u"nID"_s).isValid());
        bool refill = false;
        // Nothing is merged, yet refill is set because the deleted task was a row of ownGrid.
        // Afterwards the table is back to the first download's count.
        QCOMPARE(BackgroundDownload(zhao, down, ownGrid, &refill), 0);
        QVERIFY(refill);
        QVERIFY(!Column(zhao.t.db, own, id, u"nID"_s).isValid());
        QCOMPARE(zhao.t.db.CountRecords(own), first);
    }

    void colleagueAndDepartmentPages()
    {
        SignedInClient wang;
        QVERIFY(wang.signIn(server_.site(), u"wangfang"_s));
        // Staff 3 may view staff 4's tasks. Every listed row must be one where staff 4 holds some
        // role, and fill.total must count exactly the rows shown.
        QVERIFY(DownloadStaffTasks(wang.session, 4));
        GridModel grid;
        const TaskListFill fill = FillTaskGrid(wang.session, grid, ColleagueTasksPage, 4, {});
        QVERIFY(grid.rowCount() > 0);
        QCOMPARE(fill.total, grid.rowCount());
        for (int r = 0; r < grid.rowCount(); ++r)
            QVERIFY(Column(wang.t.db, TaskTableName(4), grid.text(r, 0).toInt(), u"sSID"_s).toString().contains(u"|4;"_s));

        SignedInClient li;
        QVERIFY(li.signIn(server_.site(), u"liming"_s));
        QVERIFY(DownloadDeptTasks(li.session, 3));
        const QList<int> deptTasks = TaskIds(li.t.db, DeptTaskTableName(1, 3));
        QVERIFY(!deptTasks.isEmpty());
        // Each task downloaded for department 3 must involve staff 3 or staff 4 in some role.
        for (const int id : deptTasks) {
            const QString roles = Column(li.t.db, DeptTaskTableName(1, 3), id, u"sSID"_s).toString();
            QVERIFY2(roles.contains(u"|3;"_s) || roles.contains(u"|4;"_s), qPrintable(roles));
        }
    }

    void colleagueWithoutViewRight()
    {
        SignedInClient zhao;
        QVERIFY(zhao.signIn(server_.site(), u"zhaolei"_s));
        const QString table = TaskTableName(2);
        // Seeding staff 2's table lets the refusal be checked against a full dump: the refused
        // download must leave every record as it was, and the message names the colleague.
        QVERIFY(MergeTaskRecords(zhao.t.db, table, WireTask(77).text(), false).ok);
        const QStringList before = Dump(zhao.t.db, table);
        QVERIFY(!DownloadStaffTasks(zhao.session, 2));
        QCOMPARE(zhao.t.prompter.shown, QStringList{u"很抱歉，您没有查看<李明>工作记录的权限！"_s});
        QCOMPARE(Dump(zhao.t.db, table), before);
    }
};

QTEST_GUILESS_MAIN(TaskServerTest)
#include "TaskServerTest.moc"
