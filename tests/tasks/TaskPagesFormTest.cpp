// The task pages in the main window's form: count labels, the empty-list hint, the
// refresh buttons and the selector boxes reach the task lists.

#include "TaskFixture.h"
#include "ui/MainWindowFixture.h"

#include "store/forms/GridView.h"
#include "store/TableNames.h"
#include "tasks/TaskList.h"
#include "tasks/TaskSync.h"
#include "ui/forms/MainWindow.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace MainWindowFixture;

class TaskPagesFormTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pagesShowTheirLists()
    {
        Client c;
        // Only TaskViewDep.php gets a reply, holding task 8 due in March 2024.
        c.server.on(Folder + "TaskViewDep.php",
                    HttpFixture::Reply{FrameReply(WireTask(8)
                                                      .set(6, u"2024-03-01 09:00:00"_s)
                                                      .set(8, u"2024-03-20 18:00:00"_s)
                                                      .text()
                                                  + u"<BR>"_s)});
        // Opened with nothing stored, the own page counts 0/0 and shows the empty-list hint.
        MainWindow window(c.session, false);
        window.show();

        QLabel* ownCount = window.findChild<QLabel*>(u"RecDisp_0"_s);
        QCOMPARE(ownCount->text(), u"显示任务数/总任务数：0/0"_s);
        QLabel* hint = window.findChild<QLabel*>(u"EmptyHint_0"_s);
        QVERIFY(hint->isVisible());
        QCOMPARE(hint->text(), EmptyTaskListHint());
        QCOMPARE(window.findChild<QPushButton*>(u"EB_6"_s)->toolTip(), u"下载更新的工作任务，并刷新列表"_s);

        // A task saved meanwhile shows after "刷新" (which asks the server first, and says so
        // when that failed), and the hint goes.
        QVERIFY(MergeTaskRecords(c.t.db, TaskTableName(42),
                                 WireTask(3).set(6, u"2024-03-01 09:00:00"_s).set(8, u"2024-03-20 18:00:00"_s).text(),
                                 false)
                    .ok);
        // The own page reads TaskTableName(42): after the click it counts task 3 merged there
        // above.
        window.findChild<QPushButton*>(u"EB_6"_s)->click();
        QCOMPARE(ownCount->text(), u"显示任务数/总任务数：1/1"_s);
        QVERIFY(!hint->isVisible());
        QCOMPARE(c.t.prompter.shown.constLast(), u"任务更新失败：网络错误！"_s);
        QVERIFY(window.findChild<QLabel*>(u"SyncStatus"_s)->text().startsWith(u"离线"_s));

        QComboBox* departments = window.findChild<QComboBox*>(u"CMB_8"_s);
        // Choosing department 5 downloads once and lists task 8 from the reply.
        departments->setCurrentIndex(departments->findData(5));
        QCOMPARE(c.count("TaskViewDep.php"), 1);
        QCOMPARE(window.findChild<QLabel*>(u"RecDisp_2"_s)->text(), u"显示任务数/总任务数：1/1"_s);
        // EB_4 downloads the department list again; task 8, merged a second time, still makes one
        // row.
        window.findChild<QPushButton*>(u"EB_4"_s)->click();
        QCOMPARE(c.count("TaskViewDep.php"), 2);
        QCOMPARE(window.findChild<GridView*>(u"MSF_2"_s)->model()->rowCount(), 1);
    }
};

QTEST_MAIN(TaskPagesFormTest)
#include "TaskPagesFormTest.moc"
