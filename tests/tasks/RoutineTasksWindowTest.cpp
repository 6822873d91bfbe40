// The routine-task windows: captions, the grid, commands from buttons, popup menu and double
// click, the template editor opened over an entry, and closing with an editor still open.

#include "StaffPickerClicks.h"
#include "TaskFixture.h"

#include "store/forms/ControlName.h"
#include "store/forms/GridView.h"
#include "tasks/forms/RoutineTasksWindow.h"
#include "tasks/forms/TemplateEditorWindow.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>

namespace {

using Field = TemplateEditor::Field;

// Finds a child by the name ControlName builds from a control-set name and an index. This is how
// buttons, popup actions and fields are reached. Returns nullptr when there is no such child.
template <typename T>
T* Control(QWidget* window, const QString& set, int index)
{
    return window->findChild<T*>(ControlName(set, index));
}

// Header texts of the shown columns only, in model order.
QStringList VisibleTitles(const GridView& view)
{
    QStringList titles;
    for (int c = 0; c < view.model()->columnCount(); ++c)
        if (!view.isColumnHidden(c))
            titles << view.model()->headerData(c, Qt::Horizontal).toString();
    return titles;
}

}  // namespace

class RoutineTasksWindowTest : public QObject {
    Q_OBJECT

    TestSession* t = nullptr;

    QString table;

private Q_SLOTS:
    // Runs before each test function: a fresh signed-in session with a schedule table and three
    // named staff for the pickers and staff fields.
    void init()
    {
        t = new TestSession;
        QVERIFY(t->connected);
        table = SignInWithSchedule(*t);
        SetStaff(t->session.organisation, {{5, u"张三"_s}, {7, u"李四"_s}, {8, u"王五"_s}});
        QVERIFY(t->db.TableExists(table));
    }
    // Runs after each test function. The windows the tests create are not deleted here; each test
    // waits for its window to delete itself.
    void cleanup() { delete t; }

    void closesByButtonAndEscape_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("关闭") << false;
        QTest::newRow("Esc") << true;
    }

    // Button and Escape must each emit closed exactly once. Deletion of the window is deferred, so
    // its pointer is polled with QTRY.
    void closesByButtonAndEscape()
    {
        QFETCH(bool, escape);
        auto* window = new RoutineTasksWindow(t->session);
        QPointer<RoutineTasksWindow> alive(window);
        QSignalSpy closed(window, &RoutineTasksWindow::closed);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        if (escape)
            QTest::keyClick(window, Qt::Key_Escape);
        else
            window->findChild<QPushButton*>(u"CloseButton"_s)->click();
        QCOMPARE(closed.count(), 1);
        QTRY_VERIFY(alive.isNull());
    }

    // The daily entry is due today and the weekly one two weeks later, so the tabs can tell them
    // apart.
    void listWindowForwardsCommands()
    {
        AddRoutineEntry(*t, u"日报"_s, u"2010-05-06 18:00:00"_s);
        const int weekly = AddRoutineEntry(*t, u"周报"_s, u"2010-05-20 09:00:00"_s);
        auto* window = new RoutineTasksWindow(t->session);
        QPointer<RoutineTasksWindow> alive(window);
        QSignalSpy closed(window, &RoutineTasksWindow::closed);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));

        QCOMPARE(window->windowTitle(), u"例行工作"_s);
        auto* tabStrip = window->findChild<QTabBar*>(u"TabStrip"_s);
        QStringList tabs;
        for (int i = 0; i < tabStrip->count(); ++i)
            tabs << tabStrip->tabText(i);
        QCOMPARE(tabs, (QStringList{u"全部"_s, u"今天"_s, u"本周"_s, u"本月"_s, u"以后"_s}));
        const QStringList commands{u"新建"_s, u"修改"_s, u"删除"_s, u"查找"_s, u"刷新"_s};
        for (int i = 0; i < commands.size(); ++i) {
            // Each command uses the same index for its button and its popup action, and both carry
            // the same caption.
            QCOMPARE(Control<QPushButton>(window, u"EB"_s, i)->text(), commands.at(i));
            QCOMPARE(Control<QAction>(window, u"mPop"_s, i)->text(), commands.at(i));
        }
        auto* list = window->findChild<GridView*>(u"MSF_0"_s);
        QCOMPARE(VisibleTitles(*list),
                 (QStringList{u"序号"_s, u"主题"_s, u"周期长短"_s, u"周期单位"_s, u"下次生成任务时间"_s, u"任务描述"_s,
                              u"未生成原因"_s}));
        const GridModel& grid = window->list().grid();
        QCOMPARE(grid.rowCount(), 2);
        // Row 0 holds the weekly entry and row 1 the daily one.
        QCOMPARE(grid.text(0, grid.columnOfTitle(u"任务描述"_s)), u"描述 周报"_s);

        // Only the daily entry is due today.
        tabStrip->setCurrentIndex(RoutineTaskList::TodayTab);
        QCOMPARE(grid.rowCount(), 1);
        tabStrip->setCurrentIndex(RoutineTaskList::AllTab);
        window->findChild<QLineEdit*>(u"SearchText"_s)->setText(u"日报"_s);
        Control<QPushButton>(window, u"EB"_s, RoutineTaskList::SearchCommand)->click();
        // The search moves both the model's current row and the view's selection to the match.
        QCOMPARE(grid.currentRow(), 1);
        QCOMPARE(list->selectionModel()->selectedRows().value(0).row(), 1);

        // The popup menu's new and a double click's modify open the editor.
        Control<QAction>(window, u"mPop"_s, RoutineTaskList::NewCommand)->trigger();
        QPointer<TemplateEditorWindow> editor = window->editor();
        QVERIFY(editor);
        QCOMPARE(editor->windowTitle(), u"新建工作任务模板"_s);
        // Closing an editor with no edits succeeds without any prompt.
        QVERIFY(editor->close());
        QTRY_VERIFY(editor.isNull());

        // A double click on any cell of the row opens the editor on that entry. Here it is the
        // weekly one.
        Q_EMIT list->doubleClicked(grid.index(0, 3));
        editor = window->editor();
        QVERIFY(editor);
        QCOMPARE(editor->editor().entryId(), weekly);
        QCOMPARE(editor->windowTitle(), u"修改工作任务模板"_s);
        QCOMPARE(Control<QLineEdit>(editor, u"TT"_s, Field::TitleField)->text(), u"周报"_s);
        QCOMPARE(Control<QComboBox>(editor, u"TT"_s, Field::ImportanceField)->currentText(), u"1:重要任务"_s);
        QCOMPARE(Control<QLineEdit>(editor, u"TT"_s, Field::DelayField)->text(), u"0.5"_s);
        // The staff field shows the executor by name, not by number.
        QCOMPARE(Control<QPlainTextEdit>(editor, u"Staff"_s, 0)->toPlainText(), u"李四"_s);

        // An edit saved from the editor shows in the list at once.
        QTest::keyClicks(Control<QWidget>(editor, u"TT"_s, Field::TitleField), u"2"_s);
        Control<QPushButton>(editor, u"EB"_s, 1)->click();
        QTRY_VERIFY(editor.isNull());
        QCOMPARE(t->prompter.shown.last(), u"保存成功！"_s);
        // The saved title shows in the grid at once, without a refresh.
        QCOMPARE(grid.text(0, grid.columnOfTitle(u"主题"_s)), u"周报2"_s);

        // Closing the list with an unsaved editor asks through the editor first.
        Control<QPushButton>(window, u"EB"_s, RoutineTaskList::ModifyCommand)->click();
        editor = window->editor();
        // One typed character makes the editor unsaved, so closing must ask.
        QTest::keyClicks(Control<QWidget>(editor, u"TT"_s, Field::PeriodField), u"0"_s);
        t->prompter.yesNoCancel << Prompter::Answer::Cancel;
        // Cancel keeps both the list and the editor open, and closed is not emitted.
        QVERIFY(!window->close());
        QCOMPARE(closed.count(), 0);
        QVERIFY(editor);
        t->prompter.yesNoCancel << Prompter::Answer::No;
        QVERIFY(window->close());
        QCOMPARE(closed.count(), 1);
        // The answer No discards the edit: cTim stays 1 in the table.
        QCOMPARE(t->db.LookupValue(table, weekly, u"ID"_s, u"cTim"_s), u"1"_s);
        QTRY_VERIFY(alive.isNull());
    }

    void editorChecksDueTextAndPicksStaff()
    {
        auto* window = new TemplateEditorWindow(t->session);
        QPointer<TemplateEditorWindow> alive(window);
        TemplateEditorWindow& editor = *window;
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto* due = Control<QLineEdit>(window, u"TT"_s, Field::DueField);
        // A new template is due at midnight of the clock's day.
        QCOMPARE(due->text(), u"2010-05-06 00:00:00"_s);
        due->setFocus();
        due->selectAll();
        QTest::keyClicks(due, u"2010-2-30"_s);
        QTest::keyClick(due, Qt::Key_Return);
        QCOMPARE(t->prompter.shown, QStringList{u"日期格式错误(请按格式：2010-1-1 9:00填写)！"_s});
        // The impossible February 30 is refused on Return with a message, and the typed text is
        // left in place.
        QCOMPARE(due->text(), u"2010-2-30"_s);
        due->selectAll();
        QTest::keyClicks(due, u"2010-3-1 8:05"_s);
        QTest::keyClick(due, Qt::Key_Return);
        // A valid unpadded date is rewritten in the full yyyy-MM-dd hh:mm:ss form.
        QCOMPARE(due->text(), u"2010-03-01 08:05:00"_s);

        // The picker answer is queued before button 4 opens the modal picker. Picking row 2 sets
        // confirmer 8 and shows that person by name.
        PickStaffRowWhenAsked(2);
        Control<QPushButton>(window, u"EB"_s, 4)->click();
        QCOMPARE(editor.editor().roleIds(TaskRole::Confirmer), u"8"_s);
        QCOMPARE(Control<QPlainTextEdit>(window, u"Staff"_s, 1)->toPlainText(), u"王五"_s);

        Control<QPushButton>(window, u"EB"_s, 0)->click();
        QCOMPARE(t->prompter.shown.last(), u"执行人不能为空！"_s);
        // A save with no executor is refused and writes no row.
        QCOMPARE(t->db.CountRecords(table), 0);
        t->prompter.yesNoCancel << Prompter::Answer::No;
        QVERIFY(editor.close());
        QTRY_VERIFY(alive.isNull());
    }
};

// The widgets need a full QApplication.
QTEST_MAIN(RoutineTasksWindowTest)
#include "RoutineTasksWindowTest.moc"
