// The updated-tasks window: the changed tasks once, and the task a double-click names.

#include "TaskFixture.h"

#include "store/forms/GridView.h"
#include "store/GridModel.h"
#include "store/Params.h"
#include "store/TableNames.h"
#include "tasks/forms/UpdatedTasksWindow.h"
#include "tasks/TaskSync.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

class UpdatedTasksWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void listsOnceAndNamesTask();
};

void UpdatedTasksWindowTest::listsOnceAndNamesTask()
{
    TestSession t;
    t.session.staff.StaffID = 5;
    // Three tasks in staff 5's task table, of which the updated-IDs parameter names two.
    MergeTaskRecords(t.db, TaskTableName(5), Records({WireTask(1), WireTask(2), WireTask(3)}), false);
    // The parameter names tasks 1 and 3 as a comma-separated list.
    SetParam(t.db, ParamName::UpdatedTaskIds, u"1,3"_s);

    UpdatedTasksWindow window(t.session);
    // The window lives on the stack and is closed twice below, so it must not delete itself on
    // close.
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    QSignalSpy chosen(&window, &UpdatedTasksWindow::taskChosen);
    const GridModel& grid = window.findChild<GridView*>(u"MSF"_s)->gridModel();
    // Only the two named tasks are listed. The parameter is emptied while the window opens, so the
    // same updates are not listed a second time.
    QCOMPARE(grid.rowCount(), 2);
    QCOMPARE(GetParam(t.db, ParamName::UpdatedTaskIds), QString());

    // A double-click on the second row emits taskChosen once with the task ID, 1 here.
    Q_EMIT window.findChild<GridView*>(u"MSF"_s)->doubleClicked(grid.index(1, 1));
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.at(0).at(0).toInt(), 1);

    QCOMPARE(window.windowTitle(), u"最近更新的任务列表"_s);

    // A refresh after a save keeps the tasks listed.
    window.FillTaskMSF();
    QCOMPARE(grid.rowCount(), 2);

    // Closed by its button, or by Esc.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.findChild<QPushButton*>(u"CloseButton"_s)->click();
    QVERIFY(!window.isVisible());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::keyClick(&window, Qt::Key_Escape);
    QVERIFY(!window.isVisible());
}

QTEST_MAIN(UpdatedTasksWindowTest)
#include "UpdatedTasksWindowTest.moc"
