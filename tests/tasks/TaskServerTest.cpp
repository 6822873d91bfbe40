// The task download of the client against a running zentrel-server with the demo company:
// a task raised on the server reaches another staff member's table and list, a deletion
// on the server removes it, and a colleague without the view right is refused.

#include "DemoServer.h"
#include "TaskFixture.h"

#include "app/ServerAddress.h"
#include "app/SignIn.h"
#include "store/GridModel.h"
#include "store/Params.h"
#include "tasks/TaskDownload.h"
#include "tasks/TaskList.h"
#include "tasks/TaskSync.h"

#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

namespace {

// Demo staff: 2 李明, 3 王芳 (may view 赵磊), 4 赵磊; department 3 开发组.
struct DemoClient {
    TestSession t;
    Session& session = t.session;

    bool signIn(const DemoServer& server, const QString& login)
    {
        t.clock.set(QDateTime::currentDateTime());
        session.providerSite = server.site();
        LookupProvider(session);
        CompanyInfo company;
        company.CompanyID = 1;
        company.CompanyPassword = u"demo2024"_s;
        StaffInfo staff;
        staff.LoginName = login;
        staff.StaffPassword = u"123456"_s;
        return SignIn(session, company, staff) && DownloadOrganisation(session);
    }

    // One background download, waited for; the number of tasks it announced.
    int backgroundDownload(CLS_Down& down, const GridModel& ownGrid, bool* refill = nullptr)
    {
        t.clock.set(QDateTime::currentDateTime());
        QSignalSpy notices(&down, &CLS_Down::PostNotice);
        QSignalSpy finished(&down.Request(), &RequestSlot::finished);
        const bool shownDeleted = BackgroundTaskDownload(session, down, ownGrid);
        if (refill)
            *refill = shownDeleted;
        if (!finished.wait(10000))
            return -1;
        return notices.isEmpty() ? 0 : int(TaskNumber(notices.at(0).at(1).toString().section(u'：', 1)));
    }
};

QString Now()
{
    return QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s);
}

}  // namespace

class TaskServerTest : public QObject {
    Q_OBJECT

    DemoServer server_;

    bool Sql(const QString& sql)
    {
        QSqlQuery query(QSqlDatabase::database(u"server"_s));
        if (query.exec(sql))
            return true;
        qWarning() << query.lastError().text() << sql;
        return false;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(server_.start());
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"server"_s);
        db.setDatabaseName(server_.dataDir() + u"/zentrel.db"_s);
        db.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT=5000"_s);
        QVERIFY(db.open());
    }

    void cleanupTestCase()
    {
        QSqlDatabase::database(u"server"_s).close();
        QSqlDatabase::removeDatabase(u"server"_s);
        server_.stop();
    }

    void raisedAndDeletedOnTheServer()
    {
        DemoClient zhao;
        QVERIFY(zhao.signIn(server_, u"zhaolei"_s));
        CLS_Down down(zhao.session);
        GridModel ownGrid;
        const int first = zhao.backgroundDownload(down, ownGrid);
        QVERIFY(first > 0);
        const QString own = TaskTableName(4);
        QCOMPARE(zhao.t.db.CountRecords(own), first);

        // 李明 raises a task for 赵磊, as another client's save would store it.
        QVERIFY(Sql(u"INSERT INTO task (id, company_id, sSID, sTCON, D1, D3, D6, iSTA, sCLS, iVI, sR5, created_by, "
                     "created_at) VALUES (500, 1, '0|2;1|4;2|2;', '新任务' || char(13, 10) || '第二行', '%1', "
                     "'2030-01-01 18:00:00', '%1', 0, '本职工作', 2, '||||||', 2, '%1')"_s.arg(Now())));
        QVERIFY(Sql(u"INSERT INTO task_member (company_id, task_id, staff_id, role) "
                     "VALUES (1, 500, 2, 0), (1, 500, 4, 1), (1, 500, 2, 2)"_s));
        QCOMPARE(zhao.backgroundDownload(down, ownGrid), 1);
        QCOMPARE(Column(zhao.t.db, own, 500, u"sTCON"_s).toString(), u"新任务\r\n第二行"_s);
        QCOMPARE(Column(zhao.t.db, own, 500, u"sR1"_s).toString(), u"0"_s);
        QVERIFY(GetParam(zhao.t.db, ParamName::UpdatedTaskIds).endsWith(u",500"_s));

        FillTaskGrid(zhao.session, ownGrid, OwnTasksPage, 4, TaskListFilter{{}, {}, 0, 1, true});
        QCOMPARE(ownGrid.Text(0, 0), u"500"_s);
        QCOMPARE(ownGrid.Text(0, ownGrid.ColumnOfTitle(u"发起人"_s)), u"李明"_s);
        QCOMPARE(ownGrid.Text(0, ownGrid.ColumnOfTitle(u"执行人"_s)), u"赵磊"_s);

        // Deleted on the server: gone locally at the next download, and the list must refill.
        QVERIFY(Sql(u"INSERT INTO task_deleted (id, company_id, sSID, sTCON, sECON, sCCON, D1, D2, D3, D4, D5, D6, "
                     "iSTA, sCLS, iVI, sR3, sR4, sR5, sR6, created_by, created_at, deleted_at, deleted_by) "
                     "SELECT id, company_id, sSID, sTCON, sECON, sCCON, D1, D2, D3, D4, D5, D6, iSTA, sCLS, iVI, sR3, "
                     "sR4, sR5, sR6, created_by, created_at, '%1', 2 FROM task WHERE id = 500"_s.arg(Now())));
        QVERIFY(Sql(u"DELETE FROM task WHERE id = 500"_s));
        bool refill = false;
        QCOMPARE(zhao.backgroundDownload(down, ownGrid, &refill), 0);
        QVERIFY(refill);
        QVERIFY(!Column(zhao.t.db, own, 500, u"nID"_s).isValid());
        QCOMPARE(zhao.t.db.CountRecords(own), first);
    }

    void colleagueAndDepartmentPages()
    {
        DemoClient wang;
        QVERIFY(wang.signIn(server_, u"wangfang"_s));
        QVERIFY(DownloadStaffTasks(wang.session, 4));
        GridModel grid;
        const TaskListFill fill = FillTaskGrid(wang.session, grid, ColleagueTasksPage, 4, {});
        QVERIFY(grid.rowCount() > 0);
        QCOMPARE(fill.total, grid.rowCount());
        for (int r = 0; r < grid.rowCount(); ++r)
            QVERIFY(Column(wang.t.db, TaskTableName(4), grid.Text(r, 0).toInt(), u"sSID"_s).toString().contains(u"|4;"_s));

        DemoClient li;
        QVERIFY(li.signIn(server_, u"liming"_s));
        QVERIFY(DownloadDeptTasks(li.session, 3));
        const QList<int> deptTasks = TaskIds(li.t.db, DeptTaskTableName(1, 3));
        QVERIFY(!deptTasks.isEmpty());
        for (const int id : deptTasks) {
            const QString roles = Column(li.t.db, DeptTaskTableName(1, 3), id, u"sSID"_s).toString();
            QVERIFY2(roles.contains(u"|3;"_s) || roles.contains(u"|4;"_s), qPrintable(roles));
        }
    }

    void colleagueWithoutViewRight()
    {
        DemoClient zhao;
        QVERIFY(zhao.signIn(server_, u"zhaolei"_s));
        const QString table = TaskTableName(2);
        QVERIFY(MergeTaskRecords(zhao.t.db, table, WireTask(77).text(), false).ok);
        const QStringList before = Dump(zhao.t.db, table);
        QVERIFY(!DownloadStaffTasks(zhao.session, 2));
        QCOMPARE(zhao.t.prompter.shown, QStringList{u"很抱歉，您没有查看<李明>工作记录的权限！"_s});
        QCOMPARE(Dump(zhao.t.db, table), before);
    }
};

QTEST_GUILESS_MAIN(TaskServerTest)
#include "TaskServerTest.moc"
