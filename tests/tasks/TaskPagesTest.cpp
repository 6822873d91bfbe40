// The three task pages of the main window: which changes refill from the local table and
// which download first, the count label and hints, and the background download's notice
// and refill.

#include "TaskFixture.h"
#include "ui/MainWindowFixture.h"

#include "store/GridModel.h"
#include "store/TableNames.h"
#include "tasks/TaskList.h"
#include "tasks/TaskSync.h"
#include "ui/MainWindowLogic.h"

#include <QTest>

using namespace MainWindowFixture;

namespace {

// The scripted server answers by script path, and c.count takes the bare script name, so the tests
// can check how many downloads each page change caused.
const QByteArray View = Folder + "TaskView.php";
const QByteArray ViewDep = Folder + "TaskViewDep.php";
const QByteArray DelList = Folder + "TaskDelList.php";

// Raised and due within the last days, so every period box value "所有" lists them.
WireTask Recent(int id, int state = 0)
{
    // Position 1 is the role list: user 42 holds roles 0 and 2 and colleague 7 holds role 1, so a
    // role filter keeps or drops these tasks depending on whose page it is. Position 8 feeds D3,
    // position 11 feeds D6 and position 12 the state code.
    return WireTask(id)
        .set(1, u"0|42;1|7;2|42;"_s)
        .set(6, u"2024-03-01 09:00:00"_s)
        .set(8, u"2024-03-20 18:00:00"_s)
        .set(11, u"2024-03-01 09:00:00"_s)
        .set(12, QString::number(state));
}

// Reads column 0 of each row as a task id, in display order, so comparisons such as {2, 1} also
// check that the higher id comes first.
QList<int> Shown(const GridModel& grid)
{
    QList<int> ids;
    for (int r = 0; r < grid.rowCount(); ++r)
        ids << grid.text(r, 0).toInt();
    return ids;
}

}  // namespace

class TaskPagesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void ownPageRefillsLocally();
    void emptyOwnTableShowsTheHint();
    void colleaguePageDownloadsOnlyWhenChosen();
    void departmentPageDownloadsOnEveryChange();
    void refusedColleagueKeepsThePage();
    void backgroundDownloadNoticeAndRefill();
};

// Two tasks, with states 0 and 3, sit in the own table 000042 before load. Every later filter
// change is answered from that table alone.
void TaskPagesTest::ownPageRefillsLocally()
{
    Client c;
    QVERIFY(MergeTaskRecords(c.t.db, TaskTableName(42), Records({Recent(1, 0), Recent(2, 3)}), false).ok);
    MainWindowLogic logic(c.session, false);
    logic.load();
    QCOMPARE(Shown(logic.grid(MainWindowLogic::MyTasksPage)), (QList<int>{2, 1}));
    QCOMPARE(logic.countText(MainWindowLogic::MyTasksPage), u"显示任务数/总任务数：2/2"_s);
    QCOMPARE(logic.emptyListHint(MainWindowLogic::MyTasksPage), QString());

    // State 3 keeps only task 2. The role change then hides both tasks, because user 42 never
    // holds role 1. The count still reads 0/2, since its total is the table's size and not the
    // filtered size.
    logic.chooseState(MainWindowLogic::MyTasksPage, 3);
    QCOMPARE(Shown(logic.grid(MainWindowLogic::MyTasksPage)), QList<int>{2});
    logic.chooseRole(MainWindowLogic::MyTasksPage, 1);
    QCOMPARE(logic.countText(MainWindowLogic::MyTasksPage), u"显示任务数/总任务数：0/2"_s);
    // A filter that hides everything says so over the list, never in a box.
    QCOMPARE(logic.emptyListHint(MainWindowLogic::MyTasksPage), FilteredOutHint(2));
    // The filtered-out hint appears without a message box.
    QVERIFY(c.t.prompter.shown.isEmpty());
    logic.chooseRole(MainWindowLogic::MyTasksPage, 0);
    // State 3 is still chosen here, so task 2 is the only candidate. After its sR1 is changed to
    // '3' directly in the table, the unread-only switch hides it too.
    QVERIFY(c.t.db.ExecuteSql(u"UPDATE \"000042\" SET sR1 = '3' WHERE nID = 2"_s));
    logic.setUnreadOnly(true);
    QCOMPARE(Shown(logic.grid(MainWindowLogic::MyTasksPage)), QList<int>{});
    // None of these changes asked the server for anything.
    QCOMPARE(c.count("TaskView.php"), 0);
}

// A table with no rows gives the empty-list hint, which differs from the filtered-out hint, and
// still raises no box.
void TaskPagesTest::emptyOwnTableShowsTheHint()
{
    Client c;
    MainWindowLogic logic(c.session, false);
    logic.load();
    QCOMPARE(logic.emptyListHint(MainWindowLogic::MyTasksPage), EmptyTaskListHint());
    QVERIFY(c.t.prompter.shown.isEmpty());
}

void TaskPagesTest::colleaguePageDownloadsOnlyWhenChosen()
{
    Client c;
    // The same two-record reply answers every TaskView request, and each record ends in "<BR>".
    c.server.on(View, Framed(Records({Recent(5, 1), Recent(6, 2)}) + u"<BR>"_s));
    MainWindowLogic logic(c.session, false);
    logic.load();
    QVERIFY(logic.colleagues().size() == 1 && logic.colleagues().at(0).id == 7);

    // Choosing colleague 7 is the only step that downloads. The query names the subject as SID=7
    // with TID=0, and the records land in the colleague's own table 000007.
    logic.chooseSubject(MainWindowLogic::ColleaguePage, 7);
    QCOMPARE(c.count("TaskView.php"), 1);
    QVERIFY(c.server.requests().constLast().query.contains("&SID=7&TID=0&"));
    QCOMPARE(TaskIds(c.t.db, TaskTableName(7)), (QList<int>{5, 6}));
    QCOMPARE(Shown(logic.grid(MainWindowLogic::ColleaguePage)), (QList<int>{6, 5}));

    logic.chooseState(MainWindowLogic::ColleaguePage, 2);
    QCOMPARE(Shown(logic.grid(MainWindowLogic::ColleaguePage)), QList<int>{6});
    // Colleague 7 holds only role 1, so role 0 empties the list and role 1 brings task 6 back.
    logic.chooseRole(MainWindowLogic::ColleaguePage, 0);
    QCOMPARE(Shown(logic.grid(MainWindowLogic::ColleaguePage)), QList<int>{});
    logic.chooseRole(MainWindowLogic::ColleaguePage, 1);
    logic.choosePeriod(MainWindowLogic::ColleaguePage, ThisMonth);
    logic.setDates(MainWindowLogic::ColleaguePage, QDate(2024, 3, 1), QDate(2024, 3, 31));
    // Even an explicit refresh on this page filters the stored table again; the download count
    // stays at 1.
    logic.refreshClicked(MainWindowLogic::ColleaguePage);
    QCOMPARE(Shown(logic.grid(MainWindowLogic::ColleaguePage)), QList<int>{6});
    QCOMPARE(c.count("TaskView.php"), 1);
}

void TaskPagesTest::departmentPageDownloadsOnEveryChange()
{
    Client c;
    // The scripted reply always carries task 8 with state 1. Any empty list below therefore comes
    // from filtering on the client after the download.
    c.server.on(ViewDep, Framed(Records({Recent(8, 1)}) + u"<BR>"_s));
    MainWindowLogic logic(c.session, false);
    logic.load();

    logic.chooseSubject(MainWindowLogic::DepartmentPage, 5);
    QCOMPARE(Shown(logic.grid(MainWindowLogic::DepartmentPage)), QList<int>{8});
    // The grid's tag records the department subject that was chosen, 5.
    QCOMPARE(logic.grid(MainWindowLogic::DepartmentPage).tag(), u"D_1_5"_s);
    logic.chooseState(MainWindowLogic::DepartmentPage, 0);
    QCOMPARE(Shown(logic.grid(MainWindowLogic::DepartmentPage)), QList<int>{});
    logic.choosePeriod(MainWindowLogic::DepartmentPage, Today);
    // The subject, the state and the period each downloaded once: 3 requests.
    QCOMPARE(c.count("TaskViewDep.php"), 3);
    // Its dates wait for the next download.
    logic.setDates(MainWindowLogic::DepartmentPage, QDate(2024, 4, 1), QDate(2024, 4, 30));
    QCOMPARE(c.count("TaskViewDep.php"), 3);
    // This state change is the fourth download. Task 8 falls in March and stays hidden under the
    // April dates; after the March dates and a refresh, the fifth download shows it again.
    logic.chooseState(MainWindowLogic::DepartmentPage, -1);
    QCOMPARE(Shown(logic.grid(MainWindowLogic::DepartmentPage)), QList<int>{});
    logic.setDates(MainWindowLogic::DepartmentPage, QDate(2024, 3, 1), QDate(2024, 3, 31));
    logic.refreshClicked(MainWindowLogic::DepartmentPage);
    QCOMPARE(c.count("TaskViewDep.php"), 5);
    QCOMPARE(Shown(logic.grid(MainWindowLogic::DepartmentPage)), QList<int>{8});
}

void TaskPagesTest::refusedColleagueKeepsThePage()
{
    Client c;
    // The first request gets task 5 and the second gets a permission error.
    c.server.on(View, QList<HttpFixture::Reply>{Framed(Recent(5).text() + u"<BR>"_s),
                                                Framed(u"ERROR:没有查看权限<BR>"_s)});
    MainWindowLogic logic(c.session, false);
    logic.load();
    logic.chooseSubject(MainWindowLogic::ColleaguePage, 7);
    QCOMPARE(Shown(logic.grid(MainWindowLogic::ColleaguePage)), QList<int>{5});
    logic.chooseSubject(MainWindowLogic::ColleaguePage, 7);
    // The refusal names the colleague through the staff list, and neither the grid nor the table
    // is cleared.
    QCOMPARE(c.t.prompter.shown, QStringList{u"很抱歉，您没有查看<王五>工作记录的权限！"_s});
    QCOMPARE(Shown(logic.grid(MainWindowLogic::ColleaguePage)), QList<int>{5});
    QCOMPARE(TaskIds(c.t.db, TaskTableName(7)), QList<int>{5});
}

void TaskPagesTest::backgroundDownloadNoticeAndRefill()
{
    Client c;
    QVERIFY(MergeTaskRecords(c.t.db, TaskTableName(42), Records({Recent(1), Recent(2)}), false).ok);
    // The delete-list reply carries a stamp and the id 2. The view reply holds tasks 3 and 4 plus
    // a changed task 1.
    c.server.on(DelList, Framed(u"SUCCESS:2024-03-10 09:00:00|2|<BR>"_s));
    c.server.on(View, Framed(Records({Recent(3), Recent(4), Recent(1).set(3, u"改"_s)}) + u"<BR>"_s));
    MainWindowLogic logic(c.session, false);
    logic.load();
    QCOMPARE(Shown(logic.grid(MainWindowLogic::MyTasksPage)), (QList<int>{2, 1}));

    // One tick starts the background work. The deletion is applied in time for the next check,
    // while the download finishes later, so the notice is awaited with QTRY.
    logic.clearOBJTick();
    // Task 2 was shown and deleted: the list is refilled at once.
    QCOMPARE(Shown(logic.grid(MainWindowLogic::MyTasksPage)), QList<int>{1});
    QTRY_COMPARE(logic.tray().notices().size(), 1);
    QCOMPARE(logic.tray().notices().at(0).title, u"更新任务通知"_s);
    // The notice counts the three downloaded records, changed task 1 included, and the table ends
    // as 1, 3 and 4.
    QCOMPARE(logic.tray().notices().at(0).text, u"更新工作任务数：3条"_s);
    QCOMPARE(TaskIds(c.t.db, TaskTableName(42)), (QList<int>{1, 3, 4}));
}

QTEST_MAIN(TaskPagesTest)
#include "TaskPagesTest.moc"
