/*
 * GUI tests drive the store's Qt forms through real widgets and simulated mouse input: the column
 * chooser, the grid view with its context menu, the progress window, and CloseOtherForms. Tests
 * that save settings open a TestSession and read back what the form stored. The others build a
 * GridModel in memory, give it columns with SetupGridColumns, add rows and attach a GridView. The
 * local Form and LastingForm classes append to a shared list as they close, so the close test can
 * check both the order and which windows survive.
 */
#include "TestSession.h"

#include "store/ColumnSettings.h"
#include "store/forms/CloseOtherForms.h"
#include "store/forms/ColumnChooser.h"
#include "store/forms/ControlName.h"
#include "store/forms/GridMenu.h"
#include "store/forms/GridView.h"
#include "store/forms/ProgressWindow.h"
#include "store/Grid.h"
#include "store/GridModel.h"
#include "wire/Gbk.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A window that records the order of closes.
class Form : public QWidget {
public:
    // The log is held by reference, so the caller's list must outlive the form.
    Form(const QString& title, QStringList& log) : log_(log) { setWindowTitle(title); }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        log_ << windowTitle();
        event->accept();
    }

    QStringList& log_;
};

// One that only hides on a plain close, as the main window does.
class LastingForm final : public Form, public ClosesForGood {
public:
    using Form::Form;

    // The flag is set before close() so that the closeEvent below accepts this one close.
    void closeForGood() override
    {
        forGood_ = true;
        close();
    }

protected:
    // Ignoring the event keeps the window open and leaves the log untouched; close() then returns
    // false.
    void closeEvent(QCloseEvent* event) override
    {
        if (!forGood_) {
            event->ignore();
            return;
        }
        log_ << windowTitle() + u" for good"_s;
        event->accept();
    }

private:
    bool forGood_ = false;
};

}  // namespace

class TestStoreForms : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void dispSetOrdersMarksAndSaves();
    void gridViewFollowsModel();
    void gridViewRemembersWidths();
    void widthsFitWhatIsShown();
    void gridMenuExportsWhatTheViewShows();
    void headerClickSorts();
    void indicatorCountsAndCancels();
    void indicatorActivityWraps();
    void indicatorStepsCheaply_data();
    void indicatorStepsCheaply();
    void closeOtherFormsNewestFirst_data();
    void closeOtherFormsNewestFirst();
};

void TestStoreForms::dispSetOrdersMarksAndSaves()
{
    TestSession s;
    QVERIFY(s.connected);
    // D1 is saved beforehand, so the chooser opens with it in row 0 and already marked, ahead of
    // the other fields.
    QVERIFY(SaveColumnSettings(s.db, u"MyMission"_s, {{u"D1"_s, u"发起日期"_s}}));
    // The field list is field:title pairs, each followed by a semicolon.
    ColumnChooser form(s.db, u"MyMission"_s, u"sTCON:任务描述;D1:发起日期;iSTA:执行状态;"_s);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto* grid = form.findChild<GridView*>(u"MSF"_s);
    QVERIFY(grid);
    // The four buttons are named EB_0 to EB_3 through ControlName.
    for (int i = 0; i < 4; ++i)
        QVERIFY(form.findChild<QPushButton*>(ControlName(u"EB"_s, i)));
    GridModel& model = grid->gridModel();
    QCOMPARE(model.text(0, ColumnSettingsEditor::TitleColumn), u"发起日期"_s);
    QCOMPARE(model.text(0, ColumnSettingsEditor::MarkColumn), MarkText);

    // Click the third row, move it to the top, mark it.
    const QModelIndex third = model.index(2, ColumnSettingsEditor::TitleColumn);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(third).center());
    QCOMPARE(model.currentRow(), 2);
    // Two presses of EB_2 take the current row from 2 to 0, so each press moves it up one place,
    // and the view's current index follows.
    QTest::mouseClick(form.findChild<QPushButton*>(u"EB_2"_s), Qt::LeftButton);
    QTest::mouseClick(form.findChild<QPushButton*>(u"EB_2"_s), Qt::LeftButton);
    QCOMPARE(model.currentRow(), 0);
    QCOMPARE(grid->currentIndex().row(), 0);
    QCOMPARE(model.text(0, ColumnSettingsEditor::TitleColumn), u"执行状态"_s);
    const QModelIndex mark = model.index(0, ColumnSettingsEditor::MarkColumn);
    // Clicking the mark cell of the moved row marks it.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(mark).center());
    QCOMPARE(model.text(0, ColumnSettingsEditor::MarkColumn), MarkText);

    // EB_0 accepts and saves: only marked fields are stored, in row order, so iSTA comes before D1
    // and sTCON is left out.
    QTest::mouseClick(form.findChild<QPushButton*>(u"EB_0"_s), Qt::LeftButton);
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QVERIFY(!form.isVisible());
    QCOMPARE(StoredColumnSettings(s.db, u"MyMission"_s),
             (QList<ColumnSetting>{{u"iSTA"_s, u"执行状态"_s}, {u"D1"_s, u"发起日期"_s}}));
}

void TestStoreForms::gridViewRemembersWidths()
{
    TestSession s;
    // Column 0 is the ID column and column 1 is the row-number column with no field name; widths
    // are stored by field name, such as sName.
    const auto fill = [](GridModel& model, const QString& text) {
        QVERIFY(SetupGridColumns(model, {u"ID"_s, QString(), u"sName"_s, u"sNote"_s},
                                 {u"ID"_s, RowNumberTitle, u"名称"_s, u"备注"_s}));
        GridModel::Row row;
        row.cells = {u"1"_s, u"1"_s, text, u"x"_s};
        model.setRows({row});
    };
    GridModel model;
    GridView view(model);
    view.rememberColumnWidths(s.db, u"W"_s);
    fill(model, u"短"_s);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // A fill alone stores nothing; the user's drag does, once it ends.
    QTest::qWait(600);
    QVERIFY(StoredColumnWidths(s.db, u"W"_s).isEmpty());
    // Two resizes in a row: only the final width, 222, ends up stored.
    view.horizontalHeader()->resizeSection(2, 50);
    view.horizontalHeader()->resizeSection(2, 222);
    QTRY_COMPARE(StoredColumnWidths(s.db, u"W"_s).value(u"sName"_s), 222);

    // A refill of the same columns keeps it; so does the next window on the same key.
    fill(model, u"一段很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长的名称"_s);
    QCOMPARE(view.columnWidth(2), 222);
    GridModel next;
    GridView again(next);
    again.rememberColumnWidths(s.db, u"W"_s);
    fill(next, u"短"_s);
    // QTRY because the width stored for the key may be applied after the fill returns.
    QTRY_COMPARE(again.columnWidth(2), 222);
    QCOMPARE(again.columnWidth(3), view.columnWidth(3));
}

void TestStoreForms::gridViewFollowsModel()
{
    GridModel model;
    QVERIFY(SetupGridColumns(model, {u"ID"_s, QString(), u"sName"_s, QString()},
                             {u"ID"_s, RowNumberTitle, u"名称"_s, MarkColumnTitle}));
    for (int i = 0; i < 50; ++i)
        model.appendRow({QString::number(i), QString::number(i + 1), u"row %1"_s.arg(i), QString()});
    model.setBackground(3, 2, 0xFF00FF00u);
    GridView view(model);
    view.resize(300, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The ID column is hidden, and the row-number column is shown.
    QVERIFY(view.isColumnHidden(0));
    QVERIFY(!view.isColumnHidden(1));

    ScriptedPrompter prompter;
    // The search ignores case: ROW 42 finds the cell "row 42", selects that row and scrolls it
    // into view.
    QVERIFY(SearchGrid(model, u"ROW 42"_s, prompter));
    QCOMPARE(view.currentIndex().row(), 42);
    QVERIFY(view.selectionModel()->isRowSelected(42, {}));
    QVERIFY(view.viewport()->rect().intersects(view.visualRect(model.index(42, 2))));

    // Dragging over the "选择" column marks every row passed once.
    view.setAutoScroll(false);
    const QPoint from = view.visualRect(model.index(42, 3)).center();
    const QPoint to = view.visualRect(model.index(43, 3)).center();
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, to, view.viewport()->mapToGlobal(to), Qt::NoButton,
                     Qt::LeftButton, {});
    // The same move is sent twice over row 43; the second must not unmark it again.
    QApplication::sendEvent(view.viewport(), &move);
    QApplication::sendEvent(view.viewport(), &move);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, to);
    // MarkedValues joins column 0 of the marked rows with semicolons; here the IDs 42 and 43 equal
    // the row numbers.
    QCOMPARE(MarkedValues(model, 3, 0), u"42;43"_s);
    QCOMPARE(model.selectionFirst(), 42);
    QCOMPARE(model.selectionLast(), 43);
}

// A list fills raw values and then turns them into texts at once: the widths fit the texts.
void TestStoreForms::widthsFitWhatIsShown()
{
    GridModel model;
    QVERIFY(SetupGridColumns(model, {u"ID"_s, QString(), u"iVI"_s}, {u"ID"_s, RowNumberTitle, u"重要度"_s}));
    GridView view(model);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    GridModel::Row row;
    row.cells = {u"1"_s, u"1"_s, u"1"_s};
    model.setRows({row});
    row.cells = {u"1"_s, u"1"_s, u"至关重要至关重要至关重要"_s};
    model.setRows({row});
    // QTRY because the fit may run after setRows returns; the width must cover the second, longer
    // text, not the first.
    QTRY_VERIFY(view.columnWidth(2) >= view.fontMetrics().horizontalAdvance(row.cells.at(2)));
}

void TestStoreForms::gridMenuExportsWhatTheViewShows()
{
    GridModel model;
    QVERIFY(SetupGridColumns(model, {u"ID"_s, QString(), u"sName"_s, u"sNote"_s},
                             {u"ID"_s, RowNumberTitle, u"名称"_s, u"备注"_s}));
    model.appendRow({u"7"_s, u"1"_s, u"a"_s, u"x"_s});
    model.appendRow({u"8"_s, u"2"_s, u"b"_s, u"y"_s});
    GridView view(model);
    QFont font = view.font();
    font.setPointSize(14);
    view.setFont(font);
    // The hidden column 3 and hidden row 0 must both be left out of the export.
    view.setColumnHidden(3, true);
    view.setRowHidden(0, true);
    ScriptedPrompter prompter;
    NoProgress progress;
    auto* menu = new GridMenu(view, u"我的任务"_s, prompter, progress);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    // The menu is the grid's: a right click opens it, in the grid's type size.
    QCOMPARE(view.findChild<QMenu*>(u"mMSF"_s), menu);
    // The signal is emitted directly rather than through a real right click.
    Q_EMIT view.customContextMenuRequested(QPoint(5, 5));
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(menu->font().pointSize(), 14);
    menu->close();

    QTemporaryDir dir;
    const QString path = dir.filePath(u"out.csv"_s);
    // The prompter supplies this path as the answer to the save-file question.
    prompter.fileNames << path;
    auto* exportAction = menu->findChild<QAction*>(u"mOutputMSF"_s);
    QCOMPARE(exportAction->text(), u"导出表格"_s);
    exportAction->trigger();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Traced: the hidden ID column, the hidden note column and the hidden first row are dropped,
    // leaving the row-number and name cells. Each cell ends in a tab, cells are separated by
    // commas and lines end in CRLF, all in GBK bytes.
    QCOMPARE(file.readAll(), ToGbk(u"序号\t,名称\t\r\n2\t,b\t\r\n"_s));
}

void TestStoreForms::headerClickSorts()
{
    GridModel model;
    QVERIFY(SetupGridColumns(model, {u"ID"_s, QString(), u"nNum"_s, u"sName"_s},
                             {u"ID"_s, RowNumberTitle, u"数量"_s, u"名称"_s}));
    model.appendRow({u"1"_s, u"1"_s, u"10"_s, u"乙"_s});
    model.appendRow({u"2"_s, u"2"_s, u"9"_s, u"甲"_s});
    model.appendRow({u"3"_s, u"3"_s, u"100"_s, u"丙"_s});
    // Right alignment makes column 2 sort as numbers: 10, 9, 100 ascending gives 9, 10, 100, so
    // the IDs read 2, 1, 3, whereas a text sort would put 100 before 9.
    model.setColumnAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    GridView view(model);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const auto ids = [&] {
        QStringList column;
        for (int r = 0; r < model.rowCount(); ++r)
            column << model.text(r, 0);
        return column;
    };
    QHeaderView* header = view.horizontalHeader();
    const auto click = [&](int column) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, 5));
    };
    // Right-aligned numbers sort as numbers, a second click the other way, with the marker.
    click(2);
    QCOMPARE(ids(), (QStringList{u"2"_s, u"1"_s, u"3"_s}));
    QCOMPARE(model.title(2), u"数量△"_s);
    // The row-number column is renumbered after sorting: the first row shows 1 even though its ID
    // is 2.
    QCOMPARE(model.text(0, 1), u"1"_s);
    click(2);
    QCOMPARE(ids(), (QStringList{u"3"_s, u"1"_s, u"2"_s}));
    QCOMPARE(model.title(2), u"数量▽"_s);
    // Sorting by another column clears the marker from the previous one.
    click(3);
    QCOMPARE(model.title(2), u"数量"_s);
    QCOMPARE(model.title(3), u"名称△"_s);
}

void TestStoreForms::indicatorCountsAndCancels()
{
    ProgressWindow indicator;
    QSignalSpy cancelled(&indicator, &Progress::cancelled);
    // A positive total gives a counted bar with maximum 1000, and the Timer1 timer stays off.
    indicator.ShowProgress(u"正在读取记录……"_s, 1000);
    QWidget* window = indicator.window();
    QVERIFY(window && window->isVisible());
    QVERIFY(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(indicator.isShowing());
    auto* bar = window->findChild<QProgressBar*>(u"Bar"_s);
    auto* caption = window->findChild<QLabel*>(u"Label_0"_s);
    auto* counter = window->findChild<QLabel*>(u"Label_1"_s);
    QVERIFY(bar && caption && counter);
    QVERIFY(!window->findChild<QTimer*>(u"Timer1"_s)->isActive());
    QCOMPARE(caption->text(), u"正在读取记录……"_s);
    QCOMPARE(bar->maximum(), 1000);

    indicator.StepProgress(1000);
    QCOMPARE(bar->value(), 1000);
    QVERIFY(counter->text().endsWith(u"(1000/1000)"_s));
    // All three times are zero because the whole run took no measurable time.
    QVERIFY(counter->text().startsWith(u"0:00:00/0:00:00/0:00:00"_s));

    indicator.CloseProgress();
    QVERIFY(!window->isVisible());
    QVERIFY(!indicator.isShowing());
    QVERIFY(!indicator.ProgressCancelled());
    QCOMPARE(cancelled.count(), 0);

    // The user closes the window of the next operation.
    indicator.ShowProgress(u"正在删除记录……"_s, 10);
    // A new ShowProgress clears the counter text left from the earlier run.
    QVERIFY(counter->text().isEmpty());
    // Closing the window counts as a cancel: cancelled is emitted once, and a later CloseProgress
    // does not emit it again.
    window->close();
    QVERIFY(indicator.ProgressCancelled());
    QVERIFY(!indicator.isShowing());
    QCOMPARE(cancelled.count(), 1);
    indicator.CloseProgress();
    QCOMPARE(cancelled.count(), 1);

    // The next ShowProgress resets the cancelled state.
    indicator.ShowProgress(u"x"_s, 10);
    QVERIFY(!indicator.ProgressCancelled());
}

void TestStoreForms::indicatorActivityWraps()
{
    ProgressWindow indicator;
    // A total of 0 switches to activity mode: Timer1 runs every 50 ms and moves the bar.
    indicator.ShowProgress(u"开始压缩数据库……"_s, 0);
    auto* bar = indicator.window()->findChild<QProgressBar*>(u"Bar"_s);
    auto* timer = indicator.window()->findChild<QTimer*>(u"Timer1"_s);
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 50);
    // Traced: from maximum - 1, one tick reaches the maximum, and the next tick wraps to the
    // minimum rather than going past it.
    bar->setValue(bar->maximum() - 1);
    QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
    QCOMPARE(bar->value(), bar->minimum());
    indicator.CloseProgress();
    QVERIFY(!timer->isActive());
}

void TestStoreForms::indicatorStepsCheaply_data()
{
    QTest::addColumn<int>("total");
    QTest::newRow("counted") << 10000;
    QTest::newRow("activity") << 0;
}

void TestStoreForms::indicatorStepsCheaply()
{
    QFETCH(int, total);
    ProgressWindow indicator;
    indicator.ShowProgress(u"正在读取记录……"_s, total);
    auto* bar = indicator.window()->findChild<QProgressBar*>(u"Bar"_s);
    int barChanges = 0;
    QObject::connect(bar, &QProgressBar::valueChanged, bar, [&] { ++barChanges; });
    // A zero timer fires once per pass of the event loop.
    int eventPasses = 0;
    QTimer pass;
    QObject::connect(&pass, &QTimer::timeout, &pass, [&] { ++eventPasses; });
    pass.start(0);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 10000; ++i)
        indicator.StepProgress(1);
    // The budget allows one event pass or bar change per 50 ms of elapsed time, plus 3 spare. For
    // example, 200 ms allows 7, so handling events or updating the bar on each of the 10000 steps
    // fails the test.
    const qint64 budget = clock.elapsed() / 50 + 3;
    QVERIFY2(eventPasses <= budget, qPrintable(QString::number(eventPasses)));
    QVERIFY2(barChanges <= budget, qPrintable(QString::number(barChanges)));
    if (total > 0)
        QCOMPARE(bar->value(), total);
    indicator.CloseProgress();
}

void TestStoreForms::closeOtherFormsNewestFirst_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QStringList>("closed");
    QTest::addColumn<QStringList>("open");
    // Windows close newest first; the hidden 设置 window still counts as open, and the lasting main
    // window closes last through closeForGood.
    QTest::newRow("empty prefix closes all")
        << QString() << QStringList{u"任务"_s, u"设置"_s, u"主窗口 Zentrel for good"_s} << QStringList();
    // Windows whose titles start with the prefix are left open.
    QTest::newRow("prefix keeps its windows")
        << u"主窗口"_s << QStringList{u"任务"_s, u"设置"_s} << QStringList{u"主窗口 Zentrel"_s};
}

void TestStoreForms::closeOtherFormsNewestFirst()
{
    QFETCH(QString, prefix);
    QFETCH(QStringList, closed);
    QFETCH(QStringList, open);
    QStringList log;
    std::vector<std::unique_ptr<Form>> forms;
    // The lasting window is created first, so it is the oldest.
    forms.push_back(std::make_unique<LastingForm>(u"主窗口 Zentrel"_s, log));
    for (const QString& title : {u"设置"_s, u"任务"_s})
        forms.push_back(std::make_unique<Form>(title, log));
    for (const auto& form : forms)
        form->show();
    // A plain close leaves a lasting window open.
    QVERIFY(!forms.at(0)->close());
    QVERIFY(log.isEmpty());
    // Hidden after showing: still open, as a window minimised to the tray is.
    forms.at(1)->hide();
    CloseOtherForms(prefix);
    QCOMPARE(log, closed);
    QStringList stillOpen;
    for (const auto& form : forms)
        if (form->isVisible())
            stillOpen << form->windowTitle();
    QCOMPARE(stillOpen, open);
}

QTEST_MAIN(TestStoreForms)
#include "StoreFormsTest.moc"
