// The main window's load against a running zentrel-server with the demo company
// (company 1, password demo2024; admin/admin123, liming/123456).

#include "DemoServer.h"
#include "SignedInClient.h"

#include "store/GridModel.h"
#include "store/Params.h"
#include "tasks/forms/TaskEditorWindow.h"
#include "tasks/TaskList.h"
#include "tasks/TaskLocking.h"
#include "tasks/TaskRecord.h"
#include "tasks/TaskSave.h"
#include "ui/forms/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace {

// Returns an empty array when the file can't be opened, so two missing files would compare equal;
// the logo check below first waits for the file to exist, which keeps that case from passing
// unnoticed.
QByteArray FileContent(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Collects only the column-0 text of direct children, in tree order, so comparing the result with
// a list checks both which children exist and their order on that one level.
QStringList ChildTexts(const QTreeWidgetItem* item)
{
    QStringList texts;
    for (int i = 0; i < item->childCount(); ++i)
        texts << item->child(i)->text(0);
    return texts;
}

}  // namespace

class MainWindowServerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void administratorsWindow();
    void staffMembersWindow();
    void editingHoldsTheLock();
    void passwordChangedElsewhereStopsThePolling_data();
    void passwordChangedElsewhereStopsThePolling();

private:
    // Started once in initTestCase and shared by all test functions, each of which signs in its
    // own clients against it.
    DemoServer server_;
};

void MainWindowServerTest::initTestCase()
{
    // If the server fails to start, initTestCase fails and QtTest runs none of the other test
    // functions.
    QVERIFY(server_.start());
}

void MainWindowServerTest::administratorsWindow()
{
    SignedInClient c;
    QVERIFY(c.signIn(server_.site(), u"admin"_s, u"admin123"_s));
    MainWindow window(c.session, true);
    window.show();

    QCOMPARE(window.windowTitle(),
             u"Zentrel工作项目管理软件3.03<张建国><"_s + server_.site() + u"task/e000001/"_s + u'>');

    // The tree holds a single company node with departments beneath it; the node at index 1 lists
    // both a sub-group and a staff member as children.
    QCOMPARE(window.findChild<QTreeWidget*>(u"TV"_s)->topLevelItemCount(), 1);
    const QTreeWidgetItem* company = window.findChild<QTreeWidget*>(u"TV"_s)->topLevelItem(0);
    QCOMPARE(company->text(0), u"示范科技有限公司"_s);
    QCOMPARE(ChildTexts(company), (QStringList{u"总经办"_s, u"技术部"_s, u"销售部"_s}));
    const QTreeWidgetItem* technology = company->child(1);
    QVERIFY(ChildTexts(technology).contains(u"开发组"_s));
    QVERIFY(ChildTexts(technology).contains(u"李明"_s));
    QCOMPARE(window.findChild<QComboBox*>(u"CMB_8"_s)->count(), 4);
    QCOMPARE(window.findChild<QComboBox*>(u"CMB_2"_s)->count(), 7);

    const QString announcement = GetParam(c.t.db, ParamName::Announcement);
    QVERIFY(announcement.startsWith(u"欢迎使用"_s));
    QVERIFY(announcement.contains(u"\r\n"_s));
    // The stored announcement contains CRLF breaks, and the one-line edit shows it with each CRLF
    // replaced by a space, so the expected text is derived the same way from the stored parameter.
    QCOMPARE(window.findChild<QLineEdit*>(u"sBtn"_s)->text(), QString(announcement).replace(u"\r\n"_s, u" "_s));
    QVERIFY(!window.findChild<QLabel*>(u"Pic_0"_s)->isVisible());
    QVERIFY(window.findChild<QAction*>(u"mSet_1"_s)->isVisible());

    // ClearOBJ's first tick brings the company's logo.
    const QString logo = QDir(c.t.dir.path()).filePath(u"logo.jpg"_s);
    // QTRY_VERIFY keeps processing events until its timeout, which lets the window's timer finish
    // the download asynchronously.
    QTRY_VERIFY(QFile::exists(logo));
    QCOMPARE(FileContent(logo), FileContent(QStringLiteral(ZENTREL_DEMO_LOGO)));
    QVERIFY(!QFile::exists(QDir(c.t.dir.path()).filePath(u"logo.tmp"_s)));
    // The label is filled only after the file arrives, so its pixmap size is also polled rather
    // than checked once.
    QTRY_COMPARE(window.findChild<QLabel*>(u"iTit"_s)->pixmap().size(), QSize(160, 48));
    QVERIFY(window.findChild<QLabel*>(u"iTit"_s)->toolTip().contains(server_.site() + u"task/e000001/logo.jpg"_s));
}

void MainWindowServerTest::staffMembersWindow()
{
    SignedInClient c;
    QVERIFY(c.signIn(server_.site(), u"liming"_s));
    MainWindow window(c.session, true);
    // The window is never shown, yet the title already names the signed-in staff member after
    // construction.
    QCOMPARE(window.windowTitle(),
             u"Zentrel工作项目管理软件3.03<李明><"_s + server_.site() + u"task/e000001/"_s + u'>');
    // For this staff member the settings action is hidden, and the department combo lists only the
    // two entries compared below.
    QVERIFY(!window.findChild<QAction*>(u"mSet_1"_s)->isVisible());
    QStringList departments;
    for (int i = 0; i < window.findChild<QComboBox*>(u"CMB_8"_s)->count(); ++i)
        departments << window.findChild<QComboBox*>(u"CMB_8"_s)->itemText(i);
    QCOMPARE(departments, (QStringList{u"技术部"_s, u"开发组"_s}));
    QTRY_VERIFY(QFile::exists(QDir(c.t.dir.path()).filePath(u"logo.jpg"_s)));
    // The logo still downloads, but this window leaves the logo tooltip empty, unlike the
    // administrator's.
    QVERIFY(window.findChild<QLabel*>(u"iTit"_s)->toolTip().isEmpty());
}

void MainWindowServerTest::editingHoldsTheLock()
{
    SignedInClient admin;
    SignedInClient li;
    QVERIFY(admin.signIn(server_.site(), u"admin"_s, u"admin123"_s));
    QVERIFY(li.signIn(server_.site(), u"liming"_s));
    const int adminId = admin.session.staff.StaffID;
    TaskValues task;
    // Three index|id pairs, each ending in a semicolon; with ids 7 and 12 the string reads
    // "0|7;1|12;2|7;".
    task[sSIDColumn] = u"0|%1;1|%2;2|%1;"_s.arg(adminId).arg(li.session.staff.StaffID);
    task[sTCONColumn] = u"季度预算"_s;
    task[D3Column] = u"2030-1-2 18:00"_s;
    task[iSTAColumn] = u"0.待执行"_s;
    task[iVIColumn] = u"1.重要任务"_s;
    task[sCLSColumn] = u"本职工作"_s;
    task[sR5Column] = EmptyDocumentList;
    QVERIFY(SaveRec(admin.session, adminId, task, TaskValues{}));
    // SaveRec writes the new task's id into task, which is read back here.
    const QString id = task[nIDColumn];

    MainWindow window(admin.session, true);
    GridModel& grid = window.logic().grid(0);
    // Loads the administrator's own-tasks page into grid 0 and selects the row whose first column
    // holds the new id, so EB_1 acts on that task.
    FillTaskGrid(admin.session, grid, OwnTasksPage, adminId, TaskListFilter{{}, {}, -1, -1, false});
    for (int row = 0; row < grid.rowCount(); ++row) {
        if (grid.text(row, 0) == id)
            grid.setSelection(row, row);
    }
    QCOMPARE(grid.text(grid.currentRow(), 0), id);
    window.findChild<QPushButton*>(u"EB_1"_s)->click();

    QPointer<TaskEditorWindow> editor;
    // The editor opens as its own top-level window, so it is found by scanning those; if several
    // match, the last one wins.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* form = qobject_cast<TaskEditorWindow*>(widget))
            editor = form;
    }
    QVERIFY(editor);
    QCOMPARE(editor->windowTitle(), u"修改工作任务"_s);
    QCOMPARE(editor->findChild<QLineEdit*>(u"ID"_s)->text(), id);
    // While the editor is open, another client querying the lock gets the administrator's id as a
    // string.
    QCOMPARE(TaskLock(li.session, id.toInt()), QString::number(adminId));

    editor->close();
    // The QPointer turns null only once the editor object is destroyed; after that the lock reads
    // empty and unlocking from the other client succeeds.
    QTRY_VERIFY(editor.isNull());
    QCOMPARE(TaskLock(li.session, id.toInt()), QString());
    QVERIFY(TaskUnlock(li.session, id.toInt()));
}

void MainWindowServerTest::passwordChangedElsewhereStopsThePolling_data()
{
    QTest::addColumn<bool>("companyPassword");
    QTest::addColumn<QString>("refusal");
    // Each row pairs which credential is altered with the refusal text expected from the server.
    QTest::newRow("staff password") << false << u"用户验证失败，请重新登录"_s;
    QTest::newRow("company password") << true << u"企业验证失败"_s;
}

// The password this client signed in with is no longer the server's (changed elsewhere):
// the real server refuses the next background download, and the client stops polling and
// asks once to sign in again.
void MainWindowServerTest::passwordChangedElsewhereStopsThePolling()
{
    QFETCH(bool, companyPassword);
    QFETCH(QString, refusal);

    SignedInClient here;
    QVERIFY(here.signIn(server_.site(), u"liming"_s));
    MainWindowLogic logic(here.session, false);
    logic.load();
    QSignalSpy signInAgain(&logic, &MainWindowLogic::signInAgainRequested);
    // Only this client's copy of the password changes, so the server refuses the next
    // authenticated request.
    if (companyPassword)
        here.session.company.CompanyPassword = u"changed elsewhere"_s;
    else
        here.session.staff.StaffPassword = u"changed elsewhere"_s;

    logic.clearOBJTick();
    QTRY_COMPARE(signInAgain.size(), 1);
    QVERIFY(logic.signInLost());
    QCOMPARE(here.t.prompter.shown.filter(u"登录已失效"_s), QStringList{MainWindowLogic::signInLostText(refusal)});
    // Later ticks ask nothing more.
    here.t.clock.advanceSecs(120);
    logic.clearOBJTick();
    QVERIFY(!logic.reminderTick());
    // Processes events for 100 ms so that any late reply would already have been counted.
    QTest::qWait(100);
    QCOMPARE(here.t.prompter.shown.filter(u"登录已失效"_s).size(), 1);
    QCOMPARE(signInAgain.size(), 1);
}

// QTEST_MAIN creates the QApplication that the widgets need and runs each private slot, feeding
// every _data function's rows to its test.
QTEST_MAIN(MainWindowServerTest)
#include "MainWindowServerTest.moc"
