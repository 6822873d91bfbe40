/*
 * Widget tests for TaskEditorWindow. Each test finds controls by object name: ControlName with TT
 * and a box number for boxes, EB and a number for buttons, MSF_0 for the document grid and DTP_0
 * for the calendar. It acts on them with key events, clicks and emitted signals, then checks both
 * the widgets and the TaskEditor behind them through form.editor(). Each test starts from a fresh
 * session with staff 5 signed in, three named staff, an empty copy of TK and a clock at 2024-05-06
 * 14:25.
 */
#include "StaffPickerClicks.h"
#include "TaskFixture.h"

#include "store/forms/ControlName.h"
#include "store/forms/CopyPasteMenu.h"
#include "store/forms/GridView.h"
#include "tasks/forms/TaskEditorWindow.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

const QString Table = u"000005"_s;

// Returns null when the form has no such box, which newTaskLayout checks for boxes 0 to 17.
QWidget* Box(TaskEditorWindow& form, int box)
{
    return form.findChild<QWidget*>(ControlName(u"TT"_s, box));
}

QComboBox* List(TaskEditorWindow& form, int box)
{
    return qobject_cast<QComboBox*>(Box(form, box));
}

QPushButton* Button(TaskEditorWindow& form, int number)
{
    return form.findChild<QPushButton*>(ControlName(u"EB"_s, number));
}

GridView* Documents(TaskEditorWindow& form)
{
    return form.findChild<GridView*>(u"MSF_0"_s);
}

// A box's caption is the text of the label whose buddy it is; an empty result means no label
// points at it.
QString LabelText(TaskEditorWindow& form, int box)
{
    for (const QLabel* label : form.findChildren<QLabel*>())
        if (label->buddy() == Box(form, box))
            return label->text();
    return {};
}

// Reads the text from whichever widget kind the box is; a box that is neither a combo box nor a
// line edit is taken as a QPlainTextEdit.
QString BoxText(TaskEditorWindow& form, int box)
{
    QWidget* widget = Box(form, box);
    if (auto* list = qobject_cast<QComboBox*>(widget))
        return list->currentText();
    if (auto* line = qobject_cast<QLineEdit*>(widget))
        return line->text();
    return qobject_cast<QPlainTextEdit*>(widget)->toPlainText();
}

// Combo boxes have no read-only mode, so disabled counts as read-only; line and plain text edits
// report their own flag.
bool IsReadOnly(TaskEditorWindow& form, int box)
{
    QWidget* widget = Box(form, box);
    if (qobject_cast<QComboBox*>(widget))
        return !widget->isEnabled();
    if (auto* line = qobject_cast<QLineEdit*>(widget))
        return line->isReadOnly();
    return qobject_cast<QPlainTextEdit*>(widget)->isReadOnly();
}

// Key presses carrying any text, Chinese included.
void Type(QWidget* widget, const QString& text)
{
    // Each character goes as its own click with Key_unknown, so the widget takes it from the event
    // text rather than a key code.
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

QStringList Items(QComboBox* combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

}  // namespace

// One TestSession per test function, made in init and deleted in cleanup.
class TaskEditorWindowTest : public QObject {
    Q_OBJECT

    TestSession* t = nullptr;

    // Fills every column a task needs, with extra overriding or adding columns; importance 1 here
    // shows as 1:重要任务.
    void store(int id, const QString& roles, const QVariantMap& extra = {})
    {
        QVariantMap values{{u"nID"_s, id}, {u"sSID"_s, roles}, {u"sTCON"_s, u"描述"_s},
                           {u"D1"_s, u"2024-05-01 00:00:00"_s}, {u"D2"_s, u"2024-05-01 09:30:00"_s},
                           {u"D3"_s, u"2024-05-10 18:00:00"_s}, {u"D4"_s, UnsetTaskDate}, {u"D5"_s, UnsetTaskDate},
                           {u"iSTA"_s, 0}, {u"iVI"_s, 1}, {u"sCLS"_s, u"本职工作"_s}, {u"sR1"_s, u"0"_s},
                           {u"sR5"_s, EmptyDocumentList}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            values.insert(it.key(), it.value());
        QVERIFY(t->db.insertRow(Table, values));
    }

private Q_SLOTS:
    void init()
    {
        t = new TestSession;
        QVERIFY(t->connected);
        t->session.staff.StaffID = 5;
        t->session.staff.StaffName = u"张三"_s;
        SetStaff(t->session.organisation, {{5, u"张三"_s}, {7, u"李四"_s}, {9, u"王五"_s}});
        QVERIFY(t->db.CopyTableStructure(u"TK"_s, Table));
        t->clock.set(QDateTime(QDate(2024, 5, 6), QTime(14, 25)));
    }
    void cleanup()
    {
        delete t;
        t = nullptr;
    }

    // Boxes 14 and 17 are hidden, box 1 is disabled and box 9 is read-only, holding today's date.
    // The importance list offers 4 items and the state list 6.
    void newTaskLayout()
    {
        TaskEditorWindow form(t->session);
        for (int box = 0; box < 18; ++box)
            QVERIFY(Box(form, box));
        QCOMPARE(Box(form, 6)->toolTip(), u"双击修改日期，单击手工输入（可精确至分）"_s);
        QCOMPARE(LabelText(form, 9), u"任务发起日期："_s);
        // Every box the frames do not caption has its label, the drop-down lists too.
        for (int box : {11, 12, 13})
            QCOMPARE(LabelText(form, box), TaskEditor::boxLabel(box));
        QCOMPARE(form.findChild<QGroupBox*>(u"FRM_1"_s)->title(), u"任务执行"_s);
        // Visibility is checked only after the window is shown, since children of a hidden window
        // never count as visible.
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(!Box(form, 14)->isVisible());
        QVERIFY(!Box(form, 17)->isVisible());
        QVERIFY(!Box(form, 1)->isEnabled());
        QVERIFY(IsReadOnly(form, 9));
        QVERIFY(!IsReadOnly(form, 0));
        QCOMPARE(BoxText(form, 9), u"2024-05-06"_s);
        QCOMPARE(BoxText(form, 2), u"张三"_s);
        QCOMPARE(BoxText(form, 12), u"0.待执行"_s);
        QCOMPARE(Items(List(form, 13)).size(), 4);
        QCOMPARE(Items(List(form, 12)).size(), 6);
        QCOMPARE(List(form, 11)->itemText(0), u"本职工作"_s);
        QCOMPARE(Documents(form)->model()->columnCount(), 5);
        QVERIFY(Button(form, 4)->isEnabled());
        QVERIFY(Button(form, 0)->isVisible());
        // Adding a document needs the stored files, which the opener hands down.
        QVERIFY(!Button(form, 6)->isEnabled());
    }

    // Typing notes into box 4 moves the state to 1. A full-width colon typed into box 8 appears as
    // an ASCII colon in both the widget and the editor, and typing into box 9 changes nothing.
    void typingMovesTheStateAndMarksDirty()
    {
        TaskEditorWindow form(t->session);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        Type(Box(form, 4), u"开始做"_s);
        QCOMPARE(BoxText(form, 12), u"1.执行中"_s);
        QVERIFY(form.editor().isDirty());

        auto* end = qobject_cast<QLineEdit*>(Box(form, 8));
        end->clear();
        Type(end, u"2024-5-9 9：05"_s);
        QCOMPARE(end->text(), u"2024-5-9 9:05"_s);
        QCOMPARE(form.editor().text(TaskEditor::PlanEndBox), u"2024-5-9 9:05"_s);

        Type(Box(form, 9), u"x"_s);
        QCOMPARE(BoxText(form, 9), u"2024-05-06"_s);
    }

    // The menu's mCopy_1 action pastes the clipboard into box 4 along the same path as typing, so
    // the state moves and the editor turns dirty; on box 9 the same action is disabled.
    void pasteFromTheMenuCountsAsTyping()
    {
        TaskEditorWindow form(t->session);
        QApplication::clipboard()->setText(u"已开始"_s);
        auto* menu = form.findChild<CopyPasteMenu*>();
        menu->menuFor(Box(form, 4))->findChild<QAction*>(u"mCopy_1"_s)->trigger();
        QCOMPARE(BoxText(form, 4), u"已开始"_s);
        QCOMPARE(BoxText(form, 12), u"1.执行中"_s);
        QVERIFY(form.editor().isDirty());
        QVERIFY(!menu->menuFor(Box(form, 9))->findChild<QAction*>(u"mCopy_1"_s)->isEnabled());
    }

    // Double-clicking box 6 opens the calendar at the clock's date. Clicking a day writes it as
    // yyyy-MM-dd, hides the calendar and moves the state to 2. Double-clicking box 9 opens
    // nothing.
    void datePickerWritesTheDate()
    {
        TaskEditorWindow form(t->session);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto* done = qobject_cast<QLineEdit*>(Box(form, 6));
        auto* picker = form.findChild<QCalendarWidget*>(u"DTP_0"_s);
        QTest::mouseDClick(done, Qt::LeftButton);
        QVERIFY(picker->isVisible());
        QCOMPARE(picker->selectedDate(), QDate(2024, 5, 6));
        Q_EMIT picker->clicked(QDate(2024, 5, 8));
        QVERIFY(!picker->isVisible());
        QCOMPARE(done->text(), u"2024-05-08"_s);
        QCOMPARE(BoxText(form, 12), u"2.待确认"_s);

        QTest::mouseDClick(Box(form, 9), Qt::LeftButton);
        QVERIFY(!picker->isVisible());
    }

    // Loading task 60 as its confirmer retitles the window for editing and shows the id. The list
    // puts the current state before the one allowed choice. Activating the current text changes
    // nothing, while choosing 3 fills box 5 with the clock time.
    void stateListOffersTheRoleMenu()
    {
        store(60, u"0|7;1|9;2|5;"_s, {{u"iSTA"_s, 2}});
        TaskEditorWindow form(t->session);
        QVERIFY(form.setTaskId(Table, 60));
        QCOMPARE(form.windowTitle(), u"修改工作任务"_s);
        QCOMPARE(form.findChild<QLineEdit*>(u"ID"_s)->text(), u"60"_s);
        QCOMPARE(BoxText(form, 12), u"2.待确认"_s);
        QCOMPARE(BoxText(form, 13), u"1:重要任务"_s);
        // The confirmer may choose only "3.已完成", yet the list still shows the task's state.
        auto* state = List(form, 12);
        QCOMPARE(Items(state), (QStringList{u"2.待确认"_s, u"3.已完成"_s}));
        QVERIFY(state->isEnabled());
        QVERIFY(IsReadOnly(form, 0));
        QVERIFY(IsReadOnly(form, 4));
        QVERIFY(!IsReadOnly(form, 3));
        QVERIFY(IsReadOnly(form, 13));
        QVERIFY(!Button(form, 3)->isEnabled());

        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        Q_EMIT state->textActivated(u"2.待确认"_s);
        QVERIFY(!form.editor().isDirty());
        state->setCurrentIndex(1);
        Q_EMIT state->textActivated(u"3.已完成"_s);
        QCOMPARE(BoxText(form, 12), u"3.已完成"_s);
        QCOMPARE(BoxText(form, 5), u"2024-05-06 14:25"_s);
        QVERIFY(form.editor().isDirty());
    }

    // The category list is editable, and text typed into it reaches the editor. The importance
    // list is not editable, and an activated item is kept as its full text in editedValues.
    void categoryAndImportanceLists()
    {
        TaskEditorWindow form(t->session);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto* category = List(form, 11);
        QVERIFY(category->isEditable());
        category->setEditText(u"项目B"_s);
        QCOMPARE(BoxText(form, 11), u"项目B"_s);
        QCOMPARE(form.editor().text(TaskEditor::CategoryBox), u"项目B"_s);

        auto* importance = List(form, 13);
        QVERIFY(!importance->isEditable());
        QCOMPARE(importance->currentText(), u"0:普通任务"_s);
        Q_EMIT importance->textActivated(u"2:非常重要"_s);
        QCOMPARE(BoxText(form, 13), u"2:非常重要"_s);
        QCOMPARE(form.editor().editedValues()[iVIColumn], u"2:非常重要"_s);
        QVERIFY(form.editor().isDirty());
    }

    // The window and its buttons fit the smallest screen it meets; the description grows
    // first.
    void fitsTheScreen_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::newRow("1024x768") << QSize(1024, 768);
        QTest::newRow("1280x800") << QSize(1280, 800);
    }

    // 48 pixels of height are kept free for the available area. The minimum height must fit in it,
    // and the form is sized to at most 760x720 inside it.
    void fitsTheScreen()
    {
        QFETCH(QSize, screen);
        TaskEditorWindow form(t->session);
        const QSize available = screen - QSize(0, 48);
        QVERIFY2(form.minimumSizeHint().height() <= available.height(),
                 qPrintable(QString::number(form.minimumSizeHint().height())));
        form.resize(std::min(760, available.width()), std::min(720, available.height()));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        for (QPushButton* button : {Button(form, 0), Button(form, 1), Button(form, 2)}) {
            // Each button's rectangle, mapped into form coordinates, must lie wholly inside the
            // form.
            const QRect shown(button->mapTo(&form, QPoint(0, 0)), button->size());
            QVERIFY(form.rect().contains(shown));
        }
        const int description = Box(form, TaskEditor::DescriptionBox)->height();
        QVERIFY2(description >= Box(form, TaskEditor::RemarksBox)->height(), qPrintable(QString::number(description)));
        QVERIFY(description >= Documents(form)->height());
    }

    // Task 61 has staff 9 as informed. PickStaffRowWhenAsked queues a pick of row 2 in the picker
    // that button 4 opens. Picking 9 as executor takes it off the informed list, so roleIds(3) is
    // empty. The box shows each executor on its own line.
    void rolesComeFromThePicker()
    {
        store(61, u"0|5;1|7;2|5;3|9;"_s);
        TaskEditorWindow form(t->session);
        QVERIFY(form.setTaskId(Table, 61));
        // Staff 9 is added to executor 7.
        PickStaffRowWhenAsked(2);
        Button(form, 4)->click();
        QCOMPARE(BoxText(form, 2), u"李四\n王五"_s);
        QCOMPARE(form.editor().roleIds(3), QString());
        QVERIFY(form.editor().isDirty());
    }

    // Return in the remarks box becomes CRLF in the editor's text. Button 2 closes the form:
    // Cancel keeps it open and No closes it without saving. The question is shown once per click.
    void closeAsksAboutUnsavedChanges()
    {
        TaskEditorWindow form(t->session);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        Type(Box(form, 16), u"备注"_s);
        QTest::keyClick(Box(form, 16), Qt::Key_Return);
        Type(Box(form, 16), u"二"_s);
        QCOMPARE(form.editor().text(TaskEditor::RemarksBox), u"备注\r\n二"_s);
        t->prompter.yesNoCancel << Prompter::Answer::Cancel << Prompter::Answer::No;
        Button(form, 2)->click();
        QVERIFY(form.isVisible());
        Button(form, 2)->click();
        QVERIFY(!form.isVisible());
        QCOMPARE(t->prompter.shown, QStringList(2, u"工作记录内容已修改过，您是否需要保存？"_s));
    }

    // Staff 5, the executor, deletes its own b.doc from row 1 through button 7. View-only then
    // retitles the window, disables deletion, hides buttons 0 and 1 and makes all 18 boxes
    // read-only.
    void documentsAndViewOnly()
    {
        store(62, u"0|7;1|5;2|7;"_s, {{u"sR5"_s, u"3|8|||7|5|||a.doc\r\nb.doc"_s}});
        TaskEditorWindow form(t->session);
        QVERIFY(form.setTaskId(Table, 62));
        QCOMPARE(Documents(form)->model()->rowCount(), 2);
        form.editor().documents().setSelection(1, 1);
        Button(form, 7)->click();
        QCOMPARE(Documents(form)->model()->rowCount(), 1);
        QCOMPARE(form.editor().GetDocList(), u"3|||7|||a.doc"_s);

        form.setViewOnly(true);
        QCOMPARE(form.windowTitle(), u"浏览工作任务"_s);
        QVERIFY(!Button(form, 7)->isEnabled());
        QVERIFY(Button(form, 0)->isHidden());
        QVERIFY(Button(form, 1)->isHidden());
        for (int box = 0; box < 18; ++box)
            QVERIFY2(IsReadOnly(form, box), qPrintable(QString::number(box)));
    }

    // The LockSet timer always exists with a 30-second interval. It runs only while an existing
    // task is open for editing, so view-only set before or after loading keeps it stopped, and
    // closing the form stops it in every row.
    void lockRenewal_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::addColumn<int>("viewOnly");  // 0 editing, 1 view-only before loading, 2 after
        QTest::addColumn<bool>("renews");
        QTest::newRow("editing a task") << true << 0 << true;
        QTest::newRow("new task") << false << 0 << false;
        QTest::newRow("opened view-only") << true << 1 << false;
        QTest::newRow("made view-only after loading") << true << 2 << false;
    }

    void lockRenewal()
    {
        QFETCH(bool, existing);
        QFETCH(int, viewOnly);
        QFETCH(bool, renews);

        store(63, u"0|5;1|5;2|5;"_s);
        TaskEditorWindow form(t->session);
        form.setViewOnly(viewOnly == 1);
        if (existing)
            QVERIFY(form.setTaskId(Table, 63));
        if (viewOnly == 2)
            form.setViewOnly(true);

        auto* timer = form.findChild<QTimer*>(u"LockSet"_s);
        QVERIFY(timer);
        QCOMPARE(timer->interval(), 30000);
        QCOMPARE(timer->isActive(), renews);
        form.show();
        form.close();
        QVERIFY(!timer->isActive());
    }
};

// QTEST_MAIN creates a full application, which the widgets, clipboard and window exposure need.
QTEST_MAIN(TaskEditorWindowTest)
#include "TaskEditorWindowTest.moc"
