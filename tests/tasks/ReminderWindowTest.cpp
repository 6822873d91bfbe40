// The reminder window: its two lists from a Tag, the counters it gives, opening and closing.

#include "TaskFixture.h"

#include "store/forms/GridView.h"
#include "store/GridModel.h"
#include "store/TableNames.h"
#include "tasks/forms/ReminderWindow.h"
#include "tasks/Reminders.h"
#include "tasks/TaskSync.h"

#include <QAction>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

// Opens a ReminderWindow over three stored tasks and drives it through loading, a double-click, an
// export and closing, then checks the counters it left behind.
class ReminderWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void listsCountsAndSignals();
};

void ReminderWindowTest::listsCountsAndSignals()
{
    TestSession t;
    t.session.staff.StaffID = 5;
    t.clock.set(QDateTime(QDate(2010, 5, 10), QTime(13, 1)));
    // Staff 5 holds role 1 in tasks 1 and 2 and role 2 in task 3, matching the tag "2,1|3" passed
    // to the window below: executor ids before the bar, confirmer ids after it.
    MergeTaskRecords(t.db, TaskTableName(5),
                     Records({WireTask(1).set(1, u"0|7;1|5;2|7;"_s).set(8, u"2010-05-10 18:00:00"_s),
                              WireTask(2).set(1, u"0|7;1|5;2|7;"_s).set(8, u"2010-05-10 18:03:00"_s),
                              WireTask(3).set(1, u"0|7;1|7;2|5;"_s).set(8, u"2010-05-10 17:59:00"_s)}),
                     false);
    // Resets every counter to 0, so the checks below can see that opening the window raised each
    // one to 1.
    t.db.ExecuteSql(u"UPDATE \"000005\" SET sR2 = '0'"_s);

    auto* window = new ReminderWindow(t.session, u"2,1|3"_s);
    QPointer<ReminderWindow> alive(window);
    QSignalSpy chosen(window, &ReminderWindow::taskChosen);
    QSignalSpy closed(window, &ReminderWindow::closed);
    QCOMPARE(window->windowTitle(), u"任务提醒"_s);
    const GridModel& executor = window->findChild<GridView*>(u"MSF_0"_s)->gridModel();
    const GridModel& confirmer = window->findChild<GridView*>(u"MSF_1"_s)->gridModel();
    // Row 0 is task 1 (18:00), although the tag names task 2 (18:03) first.
    QCOMPARE(executor.rowCount(), 2);
    QCOMPARE(executor.text(0, 0), u"1"_s);
    QCOMPARE(executor.text(1, 2), u"05月10日 18:03"_s);
    QCOMPARE(confirmer.rowCount(), 1);
    QCOMPARE(confirmer.text(0, 0), u"3"_s);
    // Opening the window counted one reminder as given for each listed task, on both lists.
    for (int id : {1, 2, 3})
        QCOMPARE(Column(t.db, TaskTableName(5), id, u"sR2"_s).toString(), u"1"_s);

    // A refresh shows the tasks again without counting them twice.
    window->LoadTaskList(u"2,1|3"_s);
    QCOMPARE(executor.rowCount(), 2);
    QCOMPARE(Column(t.db, TaskTableName(5), 1, u"sR2"_s).toString(), u"1"_s);

    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // Emits the view's doubleClicked signal for row 0 directly; taskChosen then carries that row's
    // task id, which is 3.
    Q_EMIT window->findChild<GridView*>(u"MSF_1"_s)->doubleClicked(confirmer.index(0, 1));
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.at(0).at(0).toInt(), 3);

    // Each list exports what it shows through its grid menu.
    const QString exported = t.dir.filePath(u"reminders.csv"_s);
    // Answers the save-file dialog that the export action opens.
    t.prompter.fileNames << exported;
    window->findChild<GridView*>(u"MSF_0"_s)->findChild<QAction*>(u"mOutputMSF"_s)->trigger();
    QFile file(exported);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The two-row executor list is written as three CRLF-terminated lines.
    QCOMPARE(file.readAll().count("\r\n"), 3);

    QTest::mouseClick(window->findChild<QPushButton*>(u"EB"_s), Qt::LeftButton);
    QCOMPARE(closed.count(), 1);
    // The QPointer turns null once the window has destroyed itself after closing; QTRY_VERIFY
    // polls because this does not happen within the click.
    QTRY_VERIFY(alive.isNull());

    // The counters given leave the tasks due at D3 next.
    ReminderState state;
    // With every counter now at 1, the next moment for each task is its D3; task 3's 17:59 is the
    // earliest of these.
    QVERIFY(ComputeReminders(t.session, state, true, false));
    QCOMPARE(state.nextTime, QDateTime(QDate(2010, 5, 10), QTime(17, 59)));
}

QTEST_MAIN(ReminderWindowTest)
#include "ReminderWindowTest.moc"
