/*
 * Drives a MainWindow built over the fixture's client through its widgets, finding controls by
 * object name and checking both what they show and the MainWindowLogic state behind them. Each
 * test builds its own Form, which stores the font and hide-restricted settings and the logo reply
 * before it constructs the window. Server replies are registered per script on the fixture's HTTP
 * stub and counted afterwards, and rows are written straight into the fixture's database before
 * the logic is asked to refill, remind or recompute. Prompts are read back from the fixture's
 * prompter list, and timers are shortened so that QTRY macros can watch their ticks.
 */
#include "MainWindowFixture.h"

#include "store/forms/CloseOtherForms.h"
#include "store/forms/ControlName.h"
#include "store/forms/DragTree.h"
#include "store/forms/GridView.h"
#include "store/Grid.h"
#include "store/GridModel.h"
#include "store/Params.h"
#include "tasks/forms/ReminderWindow.h"
#include "tasks/forms/RoutineTasksWindow.h"
#include "tasks/forms/TaskEditorWindow.h"
#include "tasks/forms/UpdatedTasksWindow.h"
#include "ui/forms/ContextMenus.h"
#include "ui/forms/MainPictures.h"
#include "ui/forms/MainWindow.h"
#include "ui/forms/TrayIcon.h"
#include "ui/TrayNotices.h"
#include "wire/Encoding.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using namespace MainWindowFixture;

namespace {

// Encodes a solid image as JPEG in memory, so the stubbed logo request returns bytes that a loader
// can decode. timers() expects the label's pixmap to come back at this same 160 by 48 size.
QByteArray RealLogo()
{
    QImage image(160, 48, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // QImage::save writes to an opened device, so without opening the buffer write-only the bytes
    // would stay empty.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

// A loaded main window over the fixture's client, as the start procedure creates it.
struct Form {
    // Holds the session, the server stub and the database. It is declared first so it outlives the
    // window, which the destructor deletes before the members go.
    Client c;
    // A QPointer turns null if the window deletes itself on close, which dontCancelCloses waits
    // for; ~Form then deletes a null pointer, which does nothing.
    QPointer<MainWindow> window;

    // The defaults give an administrator with restricted commands hidden ("0") and a 9-point font.
    // The settings and the logo reply are set before the window is constructed, so they are
    // already there when the window reads them.
    explicit Form(bool admin = true, const QString& hideSetting = u"0"_s, const QString& fontSize = u"9"_s) : c(admin)
    {
        c.session.settings.set(FontSizeSetting, fontSize);
        c.server.on(Folder + "logo.jpg", HttpFixture::Reply{RealLogo()});
        c.session.settings.set(HideRestrictedSetting, hideSetting);
        window = new MainWindow(c.session, true);
        window->show();
    }
    ~Form() { delete window; }

    template <typename T>
    T* find(const QString& name) const
    {
        // findChild searches recursively and returns null when no child has the name, so a missing
        // control fails at the point where it is dereferenced.
        return window->findChild<T*>(name);
    }
    template <typename T>
    T* find(const QString& set, int index) const
    {
        // Builds the indexed name, so find(u"CMB"_s, 7) and find(u"CMB_7"_s) ask for the same
        // control, as controls() checks.
        return find<T>(ControlName(set, index));
    }
};

// Drags the split between tree and pages so that it stands toX from the window's left.
void DragSplitter(QSplitter* splitter, int toX)
{
    // Index 1 is the handle between the tree and the pages; QSplitter's handle 0 is never shown.
    QSplitterHandle* handle = splitter->handle(1);
    // The press point sits inside the handle. The same x offset is added to the target so that the
    // handle's left edge lands at toX.
    const QPoint grip(1, 10);
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, grip);
    // The target is computed in splitter coordinates and mapped through global ones into the
    // handle's own, because the move event is delivered to the handle.
    const QPoint target = handle->mapFromGlobal(splitter->mapToGlobal(QPoint(toX + grip.x(), grip.y())));
    // Built by hand so that LeftButton stays in the buttons state, which makes the handle treat
    // the move as a drag.
    QMouseEvent move(QEvent::MouseMove, target, handle->mapToGlobal(target), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, target);
}

}  // namespace

// Each private slot is one test, run by QTEST_MAIN in declaration order; the _data slots feed rows
// to the test of the same stem.
class MainWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void controls();
    void timers();
    void tree();
    void periodBoxSetsThePickers();
    void searchRunsOnEnter();
    void splitterKeepsBothSides();
    void closeWithoutTrayExits();
    void dontCancelCloses();
    void tipsPanel();
    void adminCommands_data();
    void adminCommands();
    void deleteButtonDeletesTheSelection();
    void editorOpens_data();
    void editorOpens();
    void reminderWindow();
    void updatedTasksWindow();
    void routineTasks();
    void savedTaskRefillsMyTasks();
    void resetClearsTheGrids();
    void systemMenu();
    void trayIcon();
    void refusedPasswordStopsTheTimers();
    void administrationWindowsOpenFromTheMenus();
    void treeMenusAndDrop();
};

void MainWindowTest::controls()
{
    Form f;
    MainWindow& w = *f.window;
    // The title joins the program name and version, the signed-in user in angle brackets and then
    // the session's server address.
    QCOMPARE(w.windowTitle(), u"Zentrel工作项目管理软件3.03<张三><"_s + f.c.session.company.ServerAddress + u'>');

    const QStringList zb = {u" 全部展开"_s, u" 显示部门"_s, u" 刷新"_s};
    for (int i = 0; i < zb.size(); ++i)
        QCOMPARE(f.find<QPushButton>(u"ZB"_s, i)->text(), zb.at(i));
    QCOMPARE(f.find<QTabWidget>(u"SST"_s), f.find<QTabWidget>(u"SST"_s));
    QCOMPARE(f.find<QTabWidget>(u"SST"_s)->count(), 3);
    QCOMPARE(f.find<QTabWidget>(u"SST"_s)->tabText(0), u"我的任务"_s);
    QCOMPARE(f.find<QTabWidget>(u"SST"_s)->tabText(1), u"同事任务"_s);
    QCOMPARE(f.find<QTabWidget>(u"SST"_s)->tabText(2), u"部门任务"_s);

    for (int i = 0; i < 3; ++i) {
        const QString n = QString::number(i);
        // The view's model is compared by address with the logic's grid, so the view shows the
        // logic's own model.
        QCOMPARE(&f.find<GridView>(u"MSF_"_s + n)->gridModel(), &w.logic().grid(i));
        QCOMPARE(f.find<QLineEdit>(u"Search_"_s + n)->placeholderText(), u"输入关键词"_s);
        QVERIFY(f.find<QLabel>(u"RecDisp_"_s + n));
        // EB 11 to 13, one per page, start hidden.
        QVERIFY(!f.find<QPushButton>(u"EB"_s, 11 + i)->isVisible());
        const auto* gridMenu = f.find<GridView>(u"MSF_"_s + n)->findChild<QMenu*>(u"mMSF"_s);
        QCOMPARE(gridMenu->findChild<QAction*>(u"mOutputMSF"_s)->text(), u"导出表格"_s);
    }
    for (int i = 0; i < 6; ++i)
        QVERIFY(f.find<QDateEdit>(u"DTP"_s, i));
    // No eighth combo box exists, asked for by both spellings of its name.
    QVERIFY(!f.find<QComboBox>(u"CMB_7"_s));
    QCOMPARE(f.find<QComboBox>(u"CMB"_s, 7), nullptr);
    const auto items = [&](int box) {
        QStringList texts;
        for (int i = 0; i < f.find<QComboBox>(u"CMB"_s, box)->count(); ++i)
            texts << f.find<QComboBox>(u"CMB"_s, box)->itemText(i);
        return texts;
    };
    // Boxes 0, 6 and 10 choose periods, boxes 3, 1 and 9 choose task states, and boxes 4 and 5
    // choose the user's role.
    for (int box : {0, 6, 10})
        QCOMPARE(items(box), (QStringList{u"所有"_s, u"本月"_s, u"本周"_s, u"今天"_s}));
    for (int box : {3, 1, 9})
        QCOMPARE(items(box), (QStringList{u"所有任务"_s, u"待执行"_s, u"执行中"_s, u"待确认"_s, u"已完成"_s,
                                          u"已取消"_s, u"已暂停"_s}));
    for (int box : {4, 5})
        QCOMPARE(items(box), (QStringList{u"所有任务"_s, u"我发起的"_s, u"我执行的"_s, u"我确认的"_s, u"我知情的"_s}));
    // Box 2 lists the fixture's one other staff member and box 8 its one department.
    QCOMPARE(items(2), QStringList{u"王五"_s});
    QCOMPARE(items(8), QStringList{u"销售部"_s});
    QCOMPARE(f.find<QCheckBox>(u"CHK_0"_s)->text(), u"只显示未打开过记录"_s);

    QCOMPARE(f.find<QLineEdit>(u"sBtn"_s)->objectName(), u"sBtn"_s);
    // The fixture's two-line bulletin is shown in the single-line edit with its lines joined by a
    // space.
    QCOMPARE(f.find<QLineEdit>(u"sBtn"_s)->text(), u"第一行 第二行"_s);
    QCOMPARE(f.find<QLineEdit>(u"sBtn"_s)->toolTip(), u"公告栏：点击上传/更新公告内容，并查看公告全文"_s);
    QCOMPARE(f.find<QLineEdit>(u"sBtn"_s)->font().pointSize(), 9);
    QVERIFY(f.find<QLabel>(u"iTit"_s) && !f.find<QLabel>(u"iTit"_s)->pixmap().isNull());

    // "字体大小" sizes the bulletin, the task grids (rows and menu included) and the popups.
    Form large(true, u"0"_s, u"16"_s);
    // A second window, built alongside the first with a 16-point font, shows the setting reaches
    // the bulletin, both context menus and each page's grid.
    QCOMPARE(large.find<QLineEdit>(u"sBtn"_s)->font().pointSize(), 16);
    QCOMPARE(large.window->contextMenus().treeMenu(u"E0"_s)->font().pointSize(), 16);
    QCOMPARE(large.window->contextMenus().logoMenu()->font().pointSize(), 16);
    for (int page = 0; page < MainWindowLogic::PageCount; ++page) {
        QCOMPARE(large.find<GridView>(u"MSF"_s, page)->font().pointSize(), 16);
        QCOMPARE(large.find<GridView>(u"MSF"_s, page)->findChild<QMenu*>(u"mMSF"_s)->font().pointSize(), 16);
        // Rows grow with the font: the 16-point grid's default row height exceeds the 9-point
        // one's.
        QVERIFY(large.find<GridView>(u"MSF"_s, page)->verticalHeader()->defaultSectionSize()
                > f.find<GridView>(u"MSF"_s, page)->verticalHeader()->defaultSectionSize());
    }
}

void MainWindowTest::timers()
{
    Form f;
    // Of the window's timers only ClearOBJ runs once the window is shown; the others are armed
    // later by reminders, routine tasks, drags and notices.
    const struct {
        QString name;
        int interval;
        bool active;
    } expected[] = {{u"ClearOBJ"_s, 100, true},
                    {u"TKRemin"_s, 60000, false},
                    {u"TNewTask"_s, 20000, false},
                    {u"DragTimer"_s, 1000, false},
                    {u"IconFlash"_s, 800, false}};
    for (const auto& e : expected) {
        auto* timer = f.find<QTimer>(e.name);
        QVERIFY2(timer, qPrintable(e.name));
        QCOMPARE(timer->interval(), e.interval);
        QCOMPARE(timer->isActive(), e.active);
    }

    // ClearOBJ's first tick shows the server's logo.
    QTRY_COMPARE(f.c.count("logo.jpg"), 1);
    QTRY_VERIFY(f.window->logic().logoPicture().endsWith(u"/logo.jpg"_s));
    // The 160 by 48 size is RealLogo's, so the label holds the decoded server image.
    QCOMPARE(f.find<QLabel>(u"iTit"_s)->pixmap().size(), QSize(160, 48));
}

void MainWindowTest::tree()
{
    Form f;
    QTreeWidget* tv = f.find<QTreeWidget>(u"TV"_s);
    // The organisation loads as one company root holding one department and one staff node, whose
    // UserRole data is its node key, "S42".
    QCOMPARE(tv->topLevelItemCount(), 1);
    QTreeWidgetItem* company = tv->topLevelItem(0);
    QCOMPARE(company->text(0), u"示范公司"_s);
    QCOMPARE(company->childCount(), 2);
    QTreeWidgetItem* sales = company->child(0);
    QCOMPARE(sales->text(0), u"销售部"_s);
    QCOMPARE(sales->child(0)->text(0), u"王五"_s);
    QCOMPARE(company->child(1)->data(0, Qt::UserRole).toString(), u"S42"_s);

    // Expanding the department first shows that ZB 1 collapses it while keeping the company open,
    // and that ZB 0 then expands everything.
    sales->setExpanded(true);
    f.find<QPushButton>(u"ZB"_s, 1)->click();
    QVERIFY(company->isExpanded());
    QVERIFY(!sales->isExpanded());
    f.find<QPushButton>(u"ZB"_s, 0)->click();
    QVERIFY(sales->isExpanded());

    // The refreshed organisation has no departments and a single staff entry; after ZB 2 reloads
    // it, the company keeps one child and staff box 2 is empty.
    f.c.server.on(Folder + "DepAllDown.php",
                  HttpFixture::Reply{FrameReply(u"[=DEPART=]<BR>[=STAFF=]<BR>42[+]张三[+]i<BR>[=DE_STAFF=]<BR>"
                                                u"[=VIEWRIGHT=]<BR><BR>"_s)});
    f.find<QPushButton>(u"ZB"_s, 2)->click();
    QCOMPARE(tv->topLevelItem(0)->childCount(), 1);
    QCOMPARE(f.find<QComboBox>(u"CMB"_s, 2)->count(), 0);
}

void MainWindowTest::periodBoxSetsThePickers()
{
    Form f;
    MainWindow& w = *f.window;
    // 本周 fills DTP 0 and 1 with the Monday and Sunday of the fixture's week and records ThisWeek
    // in page 0's filter.
    f.find<QComboBox>(u"CMB"_s, 0)->setCurrentIndex(f.find<QComboBox>(u"CMB"_s, 0)->findText(u"本周"_s));
    QCOMPARE(f.find<QDateEdit>(u"DTP"_s, 0)->date(), QDate(2024, 3, 4));
    QCOMPARE(f.find<QDateEdit>(u"DTP"_s, 1)->date(), QDate(2024, 3, 10));
    QCOMPARE(w.logic().filter(0).period, int(ThisWeek));

    // Each page owns a pair of pickers, DTP 2p and 2p+1. Setting DTP 4 moves page 2's start date
    // and leaves DTP 2, page 1's start, at 180 days before the fixture's Sunday.
    f.find<QDateEdit>(u"DTP"_s, 4)->setDate(QDate(2024, 1, 1));
    QCOMPARE(w.logic().filter(2).dates.from, QDate(2024, 1, 1));
    QCOMPARE(f.find<QDateEdit>(u"DTP"_s, 2)->date(), Sunday.date().addDays(-180));

    // Boxes are read by index: 已完成 sits at index 4 and is stored as state 3, and 我确认的 at index 3
    // is stored as role 2.
    f.find<QComboBox>(u"CMB"_s, 9)->setCurrentIndex(f.find<QComboBox>(u"CMB"_s, 9)->findText(u"已完成"_s));
    QCOMPARE(w.logic().filter(2).state, 3);
    f.find<QComboBox>(u"CMB"_s, 5)->setCurrentIndex(f.find<QComboBox>(u"CMB"_s, 5)->findText(u"我确认的"_s));
    QCOMPARE(w.logic().filter(1).role, 2);
    // The staff box's only entry is the member whose id is 7, the one the tree holds as node S7.
    f.find<QComboBox>(u"CMB"_s, 2)->setCurrentIndex(0);
    QCOMPARE(w.logic().filter(1).subjectId, 7);
    f.find<QCheckBox>(u"CHK"_s, 0)->click();
    QVERIFY(w.logic().filter(0).unreadOnly);
}

void MainWindowTest::searchRunsOnEnter()
{
    Form f;
    GridModel& grid = f.window->logic().grid(1);
    // Filling page 1's grid by hand gives the search two rows, only the second of which contains
    // the keyword.
    grid.setColumns({u"nID"_s, u"sTCON"_s}, {u"编号"_s, u"任务描述"_s}, 0);
    grid.appendRow({u"1"_s, u"周报"_s});
    grid.appendRow({u"2"_s, u"年终总结"_s});
    QLineEdit* search = f.find<QLineEdit>(u"Search"_s, 1);
    search->setText(u"总结"_s);
    // Return moves the current row to the first row that matches, row 1 here.
    QTest::keyClick(search, Qt::Key_Return);
    QCOMPARE(grid.currentRow(), 1);

    search->setText(u"没有"_s);
    // The keypad Enter key also runs the search, and a keyword that matches no row yields a single
    // prompt that quotes it.
    QTest::keyClick(search, Qt::Key_Enter);
    QCOMPARE(f.c.t.prompter.shown, QStringList{u"没找到含有关键词“没有”的记录！"_s});
}

void MainWindowTest::splitterKeepsBothSides()
{
    Form f;
    // The fixed width keeps 300 pixels well inside the splitter.
    f.window->resize(1000, 700);
    auto* splitter = f.find<QSplitter>(u"SplitBar"_s);
    QWidget* tree = f.find<QWidget>(u"FTV"_s);
    DragSplitter(splitter, 300);
    QCOMPARE(tree->width(), 300);
    QCOMPARE(f.window->logic().splitterLeft(), 300);
    // The tips panel follows the split and sits 60 pixels to the left of the tree's right edge.
    QCOMPARE(f.find<QLabel>(u"Pic_0"_s)->x(), 300 - 60);

    // Neither the tree nor the pages can be dragged out of sight.
    DragSplitter(splitter, -30);
    QVERIFY(tree->width() > 0);
    QCOMPARE(f.window->logic().splitterLeft(), tree->width());
    // A drag past the right edge likewise leaves the pages visible.
    DragSplitter(splitter, splitter->width() + 50);
    QVERIFY(f.find<QTabWidget>(u"SST"_s)->width() > 0);
}

void MainWindowTest::closeWithoutTrayExits()
{
    Form f;
    MainWindow& w = *f.window;
    QSignalSpy exit(&w, &MainWindow::exitRequested);
    // close() returns false because the close event is ignored, so the window is still alive
    // afterwards.
    QVERIFY(!w.close());
    QVERIFY(f.window);
    // Closing saves the split to the database as the tree's width.
    QCOMPARE(GetParam(f.c.t.db, ParamName::SplitterPosition), QString::number(w.logic().splitterLeft()));
    // The offscreen desktop has no tray for the window to live on as: closing ends the
    // program the way "退出" does, once the close event is over.
    QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
    QVERIFY(!w.isMinimized());
    // exitRequested is not emitted during close(); QTRY then sees it arrive once the event loop
    // runs.
    QCOMPARE(exit.size(), 0);
    QTRY_COMPARE(exit.size(), 1);
}

void MainWindowTest::dontCancelCloses()
{
    Form f;
    f.window->resize(1000, 700);
    DragSplitter(f.find<QSplitter>(u"SplitBar"_s), 280);
    // An empty name passed to CloseOtherForms closes the main window too, which then deletes
    // itself, so the QPointer turns null.
    CloseOtherForms(QString());
    QTRY_VERIFY(!f.window);
    QCOMPARE(GetParam(f.c.t.db, ParamName::SplitterPosition), u"280"_s);

    // A new window over the same session restores the saved 280-pixel tree width.
    MainWindow again(f.c.session, true);
    again.resize(1000, 700);
    again.show();
    QCOMPARE(again.findChild<QWidget*>(u"FTV"_s)->width(), 280);
}

void MainWindowTest::tipsPanel()
{
    Form f;
    QLabel* tips = f.find<QLabel>(u"Pic_0"_s);
    // The panel shows on the first window of a session.
    QVERIFY(tips->isVisible());
    QCOMPARE(f.find<QLabel>(u"PL"_s)->text(), u"Zentrel提示：\n\n公司名称单击鼠标右键可添加员工?\n\n员工/部门单击鼠标右键设置或查看其信息及任务内容。"
                                              u"\n\n员工/部门按住鼠标左键2秒以上，可拖动至所属部门。"_s);
    // The panel stands 60 pixels left of the tree's right edge and 120 pixels down.
    QCOMPARE(tips->pos(), QPoint(f.find<QWidget>(u"FTV"_s)->width() - 60, 120));
    // Shaped: the white surround is not part of the panel.
    const QRegion mask = tips->mask();
    // The mask leaves out the corners but keeps the centre, so only the shaped panel takes clicks.
    QVERIFY(!mask.contains(QPoint(0, 0)));
    QVERIFY(!mask.contains(QPoint(tips->width() - 1, tips->height() - 1)));
    QVERIFY(mask.contains(QPoint(tips->width() / 2, tips->height() / 2)));

    // A click on the text hides the panel, and a later window over the same session keeps it
    // hidden.
    QTest::mouseClick(f.find<QLabel>(u"PL"_s), Qt::LeftButton);
    QVERIFY(!tips->isVisible());

    MainWindow again(f.c.session, true);
    again.show();
    QVERIFY(!again.findChild<QLabel*>(u"Pic_0"_s)->isVisible());
}

void MainWindowTest::adminCommands_data()
{
    QTest::addColumn<bool>("admin");
    QTest::addColumn<QString>("setting");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("enabled");
    // An administrator sees and can use the restricted commands; for staff, setting "0" hides them
    // and "1" shows them disabled.
    QTest::newRow("administrator") << true << u"0"_s << true << true;
    QTest::newRow("staff, hidden") << false << u"0"_s << false << false;
    QTest::newRow("staff, disabled") << false << u"1"_s << true << false;
}

void MainWindowTest::adminCommands()
{
    QFETCH(bool, admin);
    QFETCH(QString, setting);
    QFETCH(bool, visible);
    QFETCH(bool, enabled);
    Form f(admin, setting);
    QCOMPARE(f.find<QAction>(u"mSet_1"_s)->text(), u"企业更新"_s);
    QCOMPARE(f.find<QAction>(u"mSet_0"_s)->text(), u"企业密码"_s);
    QCOMPARE(f.find<QAction>(u"mSet_2"_s)->text(), u"成员排序"_s);
    // The admin-rights submenu is checked through its menuAction, alongside the three restricted
    // settings entries.
    for (QAction* command : {f.find<QAction>(u"mSet_0"_s), f.find<QAction>(u"mSet_1"_s), f.find<QAction>(u"mSet_2"_s),
                             f.find<QMenu>(u"mRight"_s)->menuAction()}) {
        QCOMPARE(command->isVisible(), visible);
        QCOMPARE(command->isEnabled(), enabled);
    }
    QCOMPARE(f.find<QAction>(u"mRight_0"_s)->text(), u"工作任务查看权"_s);
    QCOMPARE(f.find<QAction>(u"mRight_1"_s)->text(), u"管理员设置"_s);
    // mSet_3, mSet_6 and mSet_9 stay enabled for every row, as does Staff_2 in the staff node
    // menu.
    QVERIFY(f.find<QAction>(u"mSet_3"_s)->isEnabled());
    QVERIFY(f.find<QAction>(u"mSet_6"_s)->isEnabled());
    QVERIFY(f.find<QAction>(u"mSet_9"_s)->isEnabled());
    QMenu* staffMenu = f.window->contextMenus().treeMenu(u"S7"_s);
    QCOMPARE(staffMenu->objectName(), u"mNod"_s);
    QCOMPARE(staffMenu->findChild<QAction*>(u"Staff_0"_s)->isVisible(), visible);
    QCOMPARE(staffMenu->findChild<QAction*>(u"Staff_0"_s)->isEnabled(), enabled);
    QVERIFY(staffMenu->findChild<QAction*>(u"Staff_2"_s)->isEnabled());
    for (const int button : {2, 9, 10}) {
        auto* remove = f.find<QPushButton>(u"EB"_s, button);
        QCOMPARE(remove->text(), u"删除任务"_s);
        // !isHidden is tested instead of isVisible because buttons on tabs that are not current
        // are not visible even when they are not hidden.
        QCOMPARE(!remove->isHidden(), visible);
        QCOMPARE(remove->isEnabled(), enabled);
    }
}

void MainWindowTest::deleteButtonDeletesTheSelection()
{
    Form f;
    // A successful TaskDel reply lets the deletion go through.
    f.c.server.on(Folder + "TaskDel.php", HttpFixture::Reply{FrameReply(u"SUCCESS:<BR>"_s)});
    // The second task's description has a CRLF, so the prompt has to name it by its first line
    // only.
    for (const QString& row : {u"(7, '周报', '2024-03-10', '2024-03-10')"_s, u"(8, '季度总结\r\n第二行', '2024-03-10', '2024-03-10')"_s})
        QVERIFY(f.c.t.db.ExecuteSql(u"INSERT INTO [000042] (nID, sTCON, D1, D3) VALUES "_s + row));
    MainWindowLogic& logic = f.window->logic();
    // Choosing AllPeriod reloads page 0 from the table, so both inserted rows are listed.
    logic.choosePeriod(MainWindowLogic::MyTasksPage, AllPeriod);
    GridModel& grid = logic.grid(0);
    QCOMPARE(grid.rowCount(), 2);
    // Row 0 is the two-line task; the row left after deletion has id 7.
    grid.setSelection(0, 0);
    f.find<QPushButton>(u"EB_2"_s)->click();
    // One task is named by its description.
    QCOMPARE(f.c.t.prompter.shown.constLast(), u"您确定要删除任务《季度总结》？"_s);
    // One selected row makes one TaskDel request.
    QCOMPARE(f.c.count("TaskDel.php"), 1);
    // The list follows at once: count and numbering too.
    QCOMPARE(f.find<GridView>(u"MSF"_s, 0)->model()->rowCount(), 1);
    QCOMPARE(grid.text(0, 0), u"7"_s);
    QCOMPARE(f.find<QLabel>(u"RecDisp_0"_s)->text(), u"显示任务数/总任务数：1/1"_s);
    QCOMPARE(grid.text(0, grid.columnOfTitle(RowNumberTitle)), u"1"_s);
}

namespace {

// VALUES shared by ListTask, updatedTasksWindow and savedTaskRefillsMyTasks for the column list
// (nID, sTCON, sSID, sR1, D1, D2, D3), giving task id 31.
const QString TaskRow = u"VALUES (31, '月报', '0|42;1|42;2|42;', '1', '2024-03-10', '2024-03-10', '2024-03-10')"_s;

// An own task with a reminder due (12:00 with five hours' lead, at 09:30), armed on TKRemin.
void ArmReminder(Form& f)
{
    QVERIFY(f.c.t.db.ExecuteSql(u"INSERT INTO [000042] (nID, sTCON, sSID, iSTA, sR2, D1, D2, D3) VALUES (77, '季报', "
                                u"'0|7;1|42;2|7;', 0, '0', '2024-03-09', '2024-03-09', '2024-03-10 12:00:00')"_s));
    // Recomputing after the insert makes the logic pick up task 77; its tag lists the due ids,
    // each ended by '|'.
    f.window->logic().recomputeReminders();
    QCOMPARE(f.window->logic().reminders().tag, u"77|"_s);
    QVERIFY(f.find<QTimer>(u"TKRemin"_s)->isActive());
}

template <typename Window>
QPointer<Window> OpenWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<Window*>(widget); window && window->isVisible())
            return window;
    return nullptr;
}

// One task in the table of each page, listed in its grid and selected.
void ListTask(Form& f, int page, const QString& table)
{
    // Gives the page's table the structure of TK, inserts the shared task and fills the grid by
    // hand with the id and content columns.
    QVERIFY(f.c.t.db.CopyTableStructure(u"TK"_s, table));
    QVERIFY(f.c.t.db.ExecuteSql(u"INSERT INTO ["_s + table + u"] (nID, sTCON, sSID, sR1, D1, D2, D3) "_s + TaskRow));
    GridModel& grid = f.window->logic().grid(page);
    grid.setColumns({u"nID"_s, u"sTCON"_s}, {QString(), u"内容"_s}, 1);
    grid.appendRow({u"31"_s, u"月报"_s});
    // The tag names the table the row came from; the window opens the task from there.
    grid.setTag(table);
    grid.setSelection(0, 0);
}

QList<TaskEditorWindow*> Editors()
{
    // Collects every visible TaskEditorWindow, so a test can check that exactly one was opened.
    QList<TaskEditorWindow*> editors;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* editor = qobject_cast<TaskEditorWindow*>(widget); editor && editor->isVisible())
            editors << editor;
    return editors;
}

}  // namespace

void MainWindowTest::editorOpens_data()
{
    QTest::addColumn<int>("page");
    // locks counts TaskLock requests, and the TaskUnlock requests expected on close.
    QTest::addColumn<int>("button");  // -1: a double click on the row
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("locks");

    // Adding opens an empty editor without a lock; modifying an own task locks it; colleague and
    // department tasks open read-only without a lock.
    QTest::newRow("添加任务") << 0 << 0 << u"新建工作任务"_s << QString() << 0;
    QTest::newRow("修改任务") << 0 << 1 << u"修改工作任务"_s << u"31"_s << 1;
    QTest::newRow("double click, my tasks") << 0 << -1 << u"修改工作任务"_s << u"31"_s << 1;
    QTest::newRow("查看详情, colleague") << 1 << 3 << u"浏览工作任务"_s << u"31"_s << 0;
    QTest::newRow("double click, colleague") << 1 << -1 << u"浏览工作任务"_s << u"31"_s << 0;
    QTest::newRow("查看详情, department") << 2 << 8 << u"浏览工作任务"_s << u"31"_s << 0;
    QTest::newRow("double click, department") << 2 << -1 << u"浏览工作任务"_s << u"31"_s << 0;
}

void MainWindowTest::editorOpens()
{
    QFETCH(int, page);
    QFETCH(int, button);
    QFETCH(QString, title);
    QFETCH(QString, id);
    QFETCH(int, locks);

    Form f;
    f.c.server.on(Folder + "TaskLock.php", HttpFixture::Reply{FrameReply(u"SUCCESS:已锁定<BR>"_s)});
    f.c.server.on(Folder + "TaskUnlock.php", HttpFixture::Reply{FrameReply(u"SUCCESS:解锁成功<BR>"_s)});
    // Pages 0, 1 and 2 read the user's own table, a colleague's table and a department table.
    ListTask(f, page, QStringList{u"000042"_s, u"000007"_s, u"D_1_5"_s}.at(page));
    // An armed reminder shows that an open editor pauses TKRemin and that closing it resumes the
    // timer.
    ArmReminder(f);
    f.find<QTabWidget>(u"SST"_s)->setCurrentIndex(page);
    if (button >= 0) {
        QCOMPARE(f.find<QPushButton>(u"EB"_s, button)->text(), button == 0 ? u"添加任务"_s
                                                  : button == 1 ? u"修改任务"_s : u"查看详情"_s);
        f.find<QPushButton>(u"EB"_s, button)->click();
    } else {
        GridView* grid = f.find<GridView>(u"MSF"_s, page);
        // The signal is emitted directly on column 1 of row 0, as a real double click on the row
        // would emit it.
        Q_EMIT grid->doubleClicked(grid->model()->index(0, 1));
    }

    const QList<TaskEditorWindow*> editors = Editors();
    QCOMPARE(editors.size(), 1);
    QPointer<TaskEditorWindow> editor = editors.constFirst();
    QCOMPARE(editor->windowTitle(), title);
    QCOMPARE(editor->findChild<QLineEdit*>(u"ID"_s)->text(), id);
    QCOMPARE(f.c.count("TaskLock.php"), locks);
    // LockSet runs only while the editor holds a lock.
    QCOMPARE(editor->findChild<QTimer*>(u"LockSet"_s)->isActive(), locks > 0);
    QVERIFY(!f.find<QTimer>(u"TKRemin"_s)->isActive());

    editor->close();
    QTRY_VERIFY(editor.isNull());
    // Closing unlocks exactly as many times as opening locked.
    QCOMPARE(f.c.count("TaskUnlock.php"), locks);
    QVERIFY(f.find<QTimer>(u"TKRemin"_s)->isActive());
}

void MainWindowTest::reminderWindow()
{
    Form f;
    f.c.server.on(Folder + "TaskLock.php", HttpFixture::Reply{FrameReply(u"SUCCESS:已锁定<BR>"_s)});
    f.c.server.on(Folder + "TaskUnlock.php", HttpFixture::Reply{FrameReply(u"SUCCESS:解锁成功<BR>"_s)});
    ArmReminder(f);

    // A 1 ms interval makes the armed reminder fire at once.
    f.find<QTimer>(u"TKRemin"_s)->setInterval(1);
    QTRY_VERIFY(OpenWindow<ReminderWindow>());
    QPointer<ReminderWindow> reminder = OpenWindow<ReminderWindow>();
    // The reminder window pauses TKRemin while it is open.
    QVERIFY(!f.find<QTimer>(u"TKRemin"_s)->isActive());
    const GridModel& executor = reminder->findChild<GridView*>(u"MSF_0"_s)->gridModel();
    QCOMPARE(executor.rowCount(), 1);
    // Column 3 of the executor grid holds the task description.
    QCOMPARE(executor.text(0, 3), u"季报"_s);

    // A save while the window is open shows there at once.
    QVERIFY(f.c.t.db.ExecuteSql(u"UPDATE [000042] SET sTCON = '季报（修订）' WHERE nID = 77"_s));
    // taskSaved refreshes the open reminder window from the database.
    f.window->logic().taskSaved();
    QCOMPARE(executor.text(0, 3), u"季报（修订）"_s);

    // A double click opens the task with the lock.
    Q_EMIT reminder->findChild<GridView*>(u"MSF_0"_s)->doubleClicked(executor.index(0, 1));
    QPointer<TaskEditorWindow> editor = Editors().value(0);
    QVERIFY(editor);
    QCOMPARE(editor->findChild<QLineEdit*>(u"ID"_s)->text(), u"77"_s);
    QCOMPARE(f.c.count("TaskLock.php"), 1);
    editor->close();
    QTRY_VERIFY(editor.isNull());

    // Closing re-arms for the reminder at the due time itself.
    reminder->findChild<QPushButton*>(u"EB"_s)->click();
    QTRY_VERIFY(reminder.isNull());
    QVERIFY(f.find<QTimer>(u"TKRemin"_s)->isActive());
    QCOMPARE(f.window->logic().reminders().nextTime, QDateTime(QDate(2024, 3, 10), QTime(12, 0)));
}

void MainWindowTest::updatedTasksWindow()
{
    Form f;
    QVERIFY(f.c.t.db.ExecuteSql(u"INSERT INTO [000042] (nID, sTCON, sSID, sR1, D1, D2, D3) "_s + TaskRow));
    // The parameter lists the ids of updated tasks, here only task 31.
    SetParam(f.c.t.db, ParamName::UpdatedTaskIds, u"31"_s);
    QAction* entry = f.find<QAction>(u"mSet_10"_s);
    QCOMPARE(entry->text(), u"最近更新的任务"_s);
    entry->trigger();
    QPointer<UpdatedTasksWindow> updated = OpenWindow<UpdatedTasksWindow>();
    QVERIFY(updated);
    QCOMPARE(updated->windowTitle(), u"最近更新的任务列表"_s);
    const GridModel& grid = updated->findChild<GridView*>(u"MSF"_s)->gridModel();
    QCOMPARE(grid.rowCount(), 1);
    // The content column is found by field name instead of a fixed index.
    const int content = grid.columnOfField(u"sTCON"_s);

    QVERIFY(f.c.t.db.ExecuteSql(u"UPDATE [000042] SET sTCON = '月报（修订）' WHERE nID = 31"_s));
    // taskSaved refreshes the open list from the database, as it refreshes the reminder window.
    f.window->logic().taskSaved();
    QCOMPARE(grid.text(0, content), u"月报（修订）"_s);

    // The entry brings the open window forward rather than a second one.
    entry->trigger();
    QCOMPARE(OpenWindow<UpdatedTasksWindow>(), updated);
    updated->close();
    QTRY_VERIFY(updated.isNull());
}

void MainWindowTest::routineTasks()
{
    Form f;
    // The reply carries a new task number, which marks the raise as accepted.
    f.c.server.on(Folder + "TaskModi.php", HttpFixture::Reply{FrameReply(u"SUCCESS:任务号:88<BR>"_s)});
    QVERIFY(!f.find<QTimer>(u"TNewTask"_s)->isActive());

    QAction* entry = f.find<QAction>(u"mSet_5"_s);
    QCOMPARE(entry->text(), u"例行工作"_s);
    entry->trigger();
    QPointer<RoutineTasksWindow> list = OpenWindow<RoutineTasksWindow>();
    QVERIFY(list);
    QCOMPARE(list->windowTitle(), u"例行工作"_s);

    // An entry due since yesterday takes effect when the window closes.
    QVERIFY(f.c.t.db.ExecuteSql(u"INSERT INTO [模板] (nID, sSID, sTCON, sCLS, iVI, D2, D3) "
                                u"VALUES (5, '0|42;1|7;2|42;', '周报', '例行工作', 0, 0, 1)"_s));
    QVERIFY(f.c.t.db.ExecuteSql(u"INSERT INTO [T_1_000042] (MID, Tit, cTim, cUnit, nTim) "
                                u"VALUES (5, '周报', 1, '周', '2024-03-09 09:00:00')"_s));
    // The inserts alone do not start TNewTask; closing the list window makes the window reread the
    // schedule and arm the timer.
    QVERIFY(!f.find<QTimer>(u"TNewTask"_s)->isActive());
    list->close();
    QTRY_VERIFY(list.isNull());
    QVERIFY(f.find<QTimer>(u"TNewTask"_s)->isActive());

    // The tick raises the task once and waits for the next week.
    f.find<QTimer>(u"TNewTask"_s)->setInterval(1);
    QTRY_COMPARE(f.c.count("TaskModi.php"), 1);
    // The extra wait shows that no second request follows the first.
    QTest::qWait(50);
    QCOMPARE(f.c.count("TaskModi.php"), 1);
    // The next due time moves on by one week: seven days later at the same 09:00.
    QCOMPARE(f.window->logic().routine().nextDueTime, QDateTime(QDate(2024, 3, 16), QTime(9, 0)));
    QVERIFY(f.find<QTimer>(u"TNewTask"_s)->isActive());
}

void MainWindowTest::savedTaskRefillsMyTasks()
{
    Form f;
    // EB 0 is the add button, so the editor starts without a lock.
    f.find<QPushButton>(u"EB"_s, 0)->click();
    QCOMPARE(Editors().size(), 1);
    QPointer<TaskEditorWindow> editor = Editors().constFirst();
    QVERIFY(f.c.t.db.ExecuteSql(u"INSERT INTO [000042] (nID, sTCON, sSID, sR1, D1, D2, D3) "_s + TaskRow));

    // Emitting saved directly refills page 0 from its table, so the inserted task 31 is listed
    // before the editor closes.
    Q_EMIT editor->saved();

    QCOMPARE(f.window->logic().grid(0).text(0, 0), u"31"_s);
    editor->close();
    QTRY_VERIFY(editor.isNull());
}

void MainWindowTest::resetClearsTheGrids()
{
    Form f;
    GridModel& grid = f.window->logic().grid(0);
    grid.setColumns({u"nID"_s}, {u"编号"_s}, 0);
    grid.appendRow({u"1"_s});
    // The reset entry empties the grids while leaving the user's own table in the database.
    f.find<QAction>(u"mSet_6"_s)->trigger();
    QCOMPARE(f.find<GridView>(u"MSF"_s, 0)->model()->rowCount(), 0);
    QVERIFY(f.c.t.db.TableExists(u"000042"_s));
}

void MainWindowTest::systemMenu()
{
    Form f;
    QSignalSpy logOff(f.window.data(), &MainWindow::logOffRequested);
    QSignalSpy exit(f.window.data(), &MainWindow::exitRequested);
    QCOMPARE(f.find<QAction>(u"mFile_2"_s)->text(), u"注销"_s);
    QCOMPARE(f.find<QAction>(u"mFile_3"_s)->text(), u"退出"_s);
    f.find<QAction>(u"mFile_2"_s)->trigger();
    // Both system-menu signals are emitted during trigger itself, so they are counted without
    // waiting, unlike the exit after a close.
    QCOMPARE(logOff.size(), 1);
    f.find<QAction>(u"mFile_3"_s)->trigger();
    QCOMPARE(exit.size(), 1);
}

void MainWindowTest::trayIcon()
{
    // The tray is built over its own TrayNotices, without a main window.
    TrayNotices notices;
    TrayIcon tray(notices, ProgramIcon(), AlternateTrayIcon());
    // No QSystemTrayIcon exists until addTrayIcon, and removeTrayIcon deletes it again.
    QCOMPARE(tray.icon(), nullptr);
    notices.addTrayIcon();
    QVERIFY(tray.icon());
    QCOMPARE(tray.icon()->toolTip(), u"Zentrel工作项目管理软件"_s);
    // One posted notice turns the tooltip into a count of one message.
    notices.PostNotice(u"更新任务通知"_s, u"更新工作任务数：2条"_s, false);
    QCOMPARE(tray.icon()->toolTip(), u"您共有1条消息！"_s);
    // A single flash tick swaps in the alternate icon, and restored() puts the program icon back.
    notices.flashTick();
    // Icons are compared as 16 by 16 images, since QIcon itself has no equality.
    const auto image = [](const QIcon& icon) { return icon.pixmap(16, 16).toImage(); };
    QCOMPARE(image(tray.icon()->icon()), image(AlternateTrayIcon()));
    notices.restored();
    QCOMPARE(image(tray.icon()->icon()), image(ProgramIcon()));

    QSignalSpy restore(&tray, &TrayIcon::restoreRequested);
    // A context-menu activation does not ask to restore the window; a plain trigger asks once.
    Q_EMIT tray.icon()->activated(QSystemTrayIcon::Context);
    QCOMPARE(restore.size(), 0);
    Q_EMIT tray.icon()->activated(QSystemTrayIcon::Trigger);
    QCOMPARE(restore.size(), 1);

    notices.removeTrayIcon();
    QCOMPARE(tray.icon(), nullptr);
}

// The form only binds: the logic says the password was refused, every timer stops and the
// window asks for the program's log-off, which shows the login window.
void MainWindowTest::refusedPasswordStopsTheTimers()
{
    Form f;
    // Every TaskView request is refused with a validation error, which the logic treats as a lost
    // sign-in.
    f.c.server.on(Folder + "TaskView.php", Framed(u"ERROR:企业验证失败<BR>"_s));
    QSignalSpy logOff(f.window.data(), &MainWindow::logOffRequested);
    ArmReminder(f);

    QTRY_COMPARE(logOff.size(), 1);
    // Only the window's direct child timers are checked.
    for (QTimer* timer : f.window->findChildren<QTimer*>(Qt::FindDirectChildrenOnly))
        QVERIFY2(!timer->isActive(), qPrintable(timer->objectName()));
    // Exactly one 登录已失效 prompt is shown, built from the server's error text.
    QCOMPARE(f.c.t.prompter.shown.filter(u"登录已失效"_s),
             QStringList{MainWindowLogic::signInLostText(u"企业验证失败"_s)});
    // No more TaskView requests arrive over the next 400 ms and no second log-off is asked for.
    const int views = f.c.count("TaskView.php");
    QTest::qWait(400);
    QCOMPARE(f.c.count("TaskView.php"), views);
    QCOMPARE(logOff.size(), 1);
    QVERIFY(!f.find<QTimer>(u"ClearOBJ"_s)->isActive());
}

void MainWindowTest::administrationWindowsOpenFromTheMenus()
{
    Form f;
    f.c.server.on(Folder + "AdminDown.php", Framed(u"管理员:1<BR>SUCCESS:<BR>42<BR>"_s));
    const auto open = [](const QString& name) {
        const QWidgetList windows = QApplication::topLevelWidgets();
        // Counts the visible top-level windows with the given object name.
        return std::count_if(windows.begin(), windows.end(),
                             [&](QWidget* w) { return w->objectName() == name && w->isVisible(); });
    };
    for (const auto& [action, window] : {std::pair{u"mRight_0"_s, u"RightTask"_s}, std::pair{u"mRight_1"_s, u"RightMan"_s},
                                         std::pair{u"mSet_2"_s, u"StaffOrd"_s}}) {
        // Each entry is triggered twice and still leaves one window, so a second trigger reuses
        // the open window.
        f.find<QAction>(action)->trigger();
        f.find<QAction>(action)->trigger();
        QCOMPARE(open(window), 1);
    }
    // Queued before the trigger, the single shot runs inside the modal dialog's own event loop and
    // rejects it; without it the trigger would not return.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), u"修改用户登陆密码"_s);
        dialog->reject();
    });
    f.find<QAction>(u"mSet_3"_s)->trigger();
    // Closes the administration windows the loop left open.
    CloseOtherForms(QString());
}

void MainWindowTest::treeMenusAndDrop()
{
    Form f;
    // Tree keys pick the menu: E0 the company, E5 a department and S7 a staff node.
    QCOMPARE(f.window->contextMenus().treeMenu(u"E0"_s)->objectName(), u"mCom"_s);
    QCOMPARE(f.window->contextMenus().treeMenu(u"E5"_s)->objectName(), u"mDNod"_s);
    QMenu* staff = f.window->contextMenus().treeMenu(u"S7"_s);
    QCOMPARE(staff->findChild<QAction*>(u"Staff_4"_s)->text(), u"设为部门主管"_s);
    QCOMPARE(staff->findChild<QAction*>(u"Staff_5"_s)->text(), u"设置公司主管"_s);

    // 王五 dropped on the company: moved out of 销售部, and the tree shows the reload.
    f.c.server.on(Folder + "Staff_DepModi.php", Framed(u"SUCCESS:<BR>"_s));
    // The reloaded organisation is the fixture's with one entry removed, so the moved member no
    // longer sits in the department.
    f.c.server.on(Folder + "DepAllDown.php", Framed(QString(MainWindowFixture::Organisation).replace(u"5[+]7[+]0<BR>"_s, QString())));
    auto* tv = f.find<DragTree>(u"TV"_s);
    // Emitted directly with the dragged and target keys, as the tree emits it on a drop.
    Q_EMIT tv->nodeDropped(u"S7"_s, u"E0"_s);
    // OID carries 5, the id of the department node E5 the member leaves.
    QCOMPARE(DecodeQuery(f.c.last("Staff_DepModi.php").query).value(u"OID"_s), u"5"_s);
    // After the reload the department is empty and the company holds three children: the
    // department, S42 and the moved member.
    QCOMPARE(tv->topLevelItem(0)->child(0)->childCount(), 0);
    QCOMPARE(tv->topLevelItem(0)->childCount(), 3);
}

// QTEST_MAIN creates the QApplication and runs every slot; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
