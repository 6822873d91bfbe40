/*
 * Builds the main window and keeps it in step with MainWindowLogic, which holds the rules. The
 * constructor lays out the tree pane, the task pages, the bulletin line, the status label, the
 * floating tips panel, the menus and four timers. It then connects the logic's signals to refresh,
 * rebuildTree, applyExpansion, syncTimers and the other updaters, and only after that loads. User
 * actions flow the other way, into the logic, through menu actions, buttons, timer ticks and
 * filtered events. Secondary windows are held in QPointer members: an open one is raised rather
 * than duplicated, and a destroyed one reads as null.
 */
#include "ui/forms/MainWindow.h"

#include "app/UserGuide.h"
#include "base/Session.h"
#include "docs/forms/DocumentLibraryWindow.h"
#include "docs/StoredFiles.h"
#include "org/forms/PasswordDialog.h"
#include "org/forms/RightsWindows.h"
#include "org/forms/StaffOrderWindow.h"
#include "store/forms/ControlName.h"
#include "store/forms/CopyPasteMenu.h"
#include "store/forms/DragTree.h"
#include "store/forms/GridMenu.h"
#include "store/forms/GridView.h"
#include "tasks/forms/ReminderWindow.h"
#include "tasks/forms/RoutineTasksWindow.h"
#include "tasks/forms/TaskEditorWindow.h"
#include "tasks/forms/UpdatedTasksWindow.h"
#include "tasks/TaskList.h"
#include "ui/Announcement.h"
#include "ui/forms/AboutDialog.h"
#include "ui/forms/AnnouncementDialog.h"
#include "ui/forms/ContextMenus.h"
#include "ui/forms/MainPictures.h"
#include "ui/forms/SettingsDialog.h"
#include "ui/forms/TaskPageView.h"
#include "ui/forms/TrayIcon.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The tips panel sits left of the splitter, below the title.
constexpr int TipsLeftOfSplitter = 60;
// TipsTop is the panel's y in the central widget. TipsWidth is both the tips picture's width and
// the base from which createTips derives the text width.
constexpr int TipsTop = 120;
constexpr int TipsWidth = 360;

// One window of a kind at a time: an open one comes to the front.
bool RaiseIfOpen(QWidget* window)
{
    // Callers pass QPointer members, so null means either never opened or already destroyed.
    // showNormal comes first so that a minimised window is restored before it is raised.
    if (!window)
        return false;
    window->showNormal();
    window->raise();
    window->activateWindow();
    return true;
}

}  // namespace

// The logic receives the tray wish already narrowed by whether the desktop offers a system tray.
MainWindow::MainWindow(Session& session, bool trayIconWanted, QWidget* parent)
    : QMainWindow(parent), session_(session), logic_(session, trayIconWanted && QSystemTrayIcon::isSystemTrayAvailable())
{
    setObjectName(u"MF"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(MainWindowLogic::designCaption());
    setWindowIcon(ProgramIcon());
    setMinimumSize(640, 420);
    QSize size(1024, 700);
    // The default 1024×700 is capped at the primary screen's available area less 16×48. On a
    // 1280×720 work area it becomes 1024×672.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() - QSize(16, 48));
    resize(size);
    // Created before the panes, whose handlers reach the menus through contextMenus_.
    contextMenus_ = new ContextMenus(session_, logic_, this);

    auto* client = new QWidget(this);
    setCentralWidget(client);
    splitter_ = new QSplitter(Qt::Horizontal, client);
    splitter_->setObjectName(u"SplitBar"_s);
    // Neither pane can be dragged to zero width.
    splitter_->setChildrenCollapsible(false);
    splitter_->addWidget(createTreePane());
    splitter_->addWidget(createPages());
    // Extra width from resizing goes to the pages; the tree pane keeps its width.
    splitter_->setStretchFactor(1, 1);
    // The handle position is stored by the logic as the tree pane's width. The tips panel is moved
    // too, because its x is derived from the first pane's size.
    connect(splitter_, &QSplitter::splitterMoved, this, [this](int left) {
        logic_.setSplitterLeft(left);
        placeTips();
    });

    bulletin_ = new QLineEdit(client);
    bulletin_->setObjectName(u"sBtn"_s);
    bulletin_->setReadOnly(true);
    bulletin_->setToolTip(logic_.bulletinToolTip());
    // Lets eventFilter turn a left click on the bulletin into the announcement dialog.
    bulletin_->installEventFilter(this);
    contextMenus_->copyPaste().install(bulletin_);

    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(splitter_, 1);
    layout->addWidget(bulletin_);

    syncStatus_ = new QLabel(this);
    syncStatus_->setObjectName(u"SyncStatus"_s);
    statusBar()->addPermanentWidget(syncStatus_);

    // The tips panel is a child of the central widget but is not in its layout, so it floats over
    // the splitter.
    createTips(client);
    createMenus();
    // The timers must exist before the connections below, one of which uses downloadTimer_ as its
    // receiver.
    createTimers();

    // Receives both icons so it can alternate between them while flashing.
    tray_ = new TrayIcon(logic_.tray(), ProgramIcon(), AlternateTrayIcon(), this);
    connect(tray_, &TrayIcon::restoreRequested, this, [this] {
        showNormal();
        raise();
        activateWindow();
        logic_.tray().restored();
    });

    connect(&logic_, &MainWindowLogic::changed, this, &MainWindow::refresh);
    connect(&logic_, &MainWindowLogic::treeChanged, this, &MainWindow::rebuildTree);
    connect(&logic_, &MainWindowLogic::expansionChanged, this, &MainWindow::applyExpansion);
    // The parameterless start keeps the 100 ms interval set in createTimers.
    connect(&logic_, &MainWindowLogic::schedulerStarted, downloadTimer_, qOverload<>(&QTimer::start));
    connect(&logic_, &MainWindowLogic::remindersChanged, this, &MainWindow::syncTimers);
    connect(&logic_, &MainWindowLogic::routineChanged, this, &MainWindow::syncTimers);
    connect(&logic_, &MainWindowLogic::ownTasksChanged, this, &MainWindow::refreshTaskWindows);
    connect(&logic_.tray(), &TrayNotices::changed, this, &MainWindow::refreshTray);
    connect(&logic_, &MainWindowLogic::timersStopped, this, &MainWindow::stopTimers);
    connect(&logic_, &MainWindowLogic::signInAgainRequested, this, &MainWindow::logOffRequested);

    // Connecting first lets the signals emitted during load reach their slots. refresh then draws
    // the whole state once, whichever signals load emitted.
    logic_.load();
    refresh();
}

QWidget* MainWindow::createTreePane()
{
    auto* pane = new QWidget(this);
    pane->setObjectName(u"FTV"_s);

    titlePicture_ = new QLabel(pane);
    titlePicture_->setObjectName(u"iTit"_s);
    titlePicture_->setAlignment(Qt::AlignCenter);
    titlePicture_->setPixmap(TitlePicture());
    // The ignored horizontal policy stops the 160-pixel picture from forcing a minimum width on
    // the tree pane.
    titlePicture_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    titlePicture_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(titlePicture_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { contextMenus_->popupLogoMenu(titlePicture_->mapToGlobal(pos)); });

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(2);
    // number is passed to ControlName to build the object name; a click calls the given logic
    // member directly.
    const auto button = [&](int number, const QString& text, void (MainWindowLogic::*command)()) {
        auto* b = new QPushButton(text, pane);
        b->setObjectName(ControlName(u"ZB"_s, number));
        b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        connect(b, &QPushButton::clicked, &logic_, command);
        buttons->addWidget(b);
    };
    button(0, u" 全部展开"_s, &MainWindowLogic::expandAll);
    button(1, u" 显示部门"_s, &MainWindowLogic::showDepartments);
    button(2, u" 刷新"_s, &MainWindowLogic::refreshTree);

    tree_ = new DragTree(pane);
    tree_->setObjectName(u"TV"_s);
    tree_->setHeaderHidden(true);
    tree_->setContainerType(u'E');
    // Asked at drag time, so the current state of the tree menus decides whether a drag may start.
    tree_->setMayDrag([this] { return contextMenus_->treeMenus().mayDrag(); });
    connect(tree_, &DragTree::nodeDropped, this, [this](const QString& dragged, const QString& target) {
        contextMenus_->treeMenus().dropped(dragged, target);
    });
    tree_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tree_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // A right click on empty space gives no menu. The position is in viewport coordinates, so
        // it is mapped from the viewport both for itemAt and for the popup.
        if (QTreeWidgetItem* item = tree_->itemAt(pos))
            contextMenus_->popupTreeMenu(DragTree::keyOf(item), tree_->viewport()->mapToGlobal(pos));
    });

    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(2, 2, 0, 0);
    layout->setSpacing(3);
    layout->addWidget(titlePicture_);
    layout->addLayout(buttons);
    layout->addWidget(tree_, 1);
    return pane;
}

QWidget* MainWindow::createPages()
{
    pageTabs_ = new QTabWidget(this);
    pageTabs_->setObjectName(u"SST"_s);
    const QStringList titles = {u"我的任务"_s, u"同事任务"_s, u"部门任务"_s};
    // titles.at needs at least PageCount titles. The page index is captured by value so each
    // handler opens its own page's selection.
    for (int page = 0; page < MainWindowLogic::PageCount; ++page) {
        pages_[page] = new TaskPageView(logic_, session_.db, page, pageTabs_);
        new GridMenu(pages_[page]->grid(), titles.at(page), session_.prompter, session_.progress);
        connect(pages_[page], &TaskPageView::openRequested, this, [this, page] { openSelected(page); });
        connect(pages_[page], &TaskPageView::newTaskRequested, this, [this] { openEditor(std::nullopt); });
        pageTabs_->addTab(pages_[page], titles.at(page));
    }
    // Tab changes go to the logic; refresh sets the tab back under a signal blocker, so this does
    // not loop.
    connect(pageTabs_, &QTabWidget::currentChanged, &logic_, &MainWindowLogic::setCurrentPage);
    return pageTabs_;
}

void MainWindow::createMenus()
{
    // Each action gets an object name, so it can be found by name.
    const auto item = [this](QMenu* menu, const QString& name, const QString& text) {
        QAction* action = menu->addAction(text);
        action->setObjectName(name);
        return action;
    };

    QMenu* system = menuBar()->addMenu(u"系统"_s);
    connect(item(system, u"mFile_2"_s, u"注销"_s), &QAction::triggered, this, &MainWindow::logOffRequested);
    connect(item(system, u"mFile_3"_s, u"退出"_s), &QAction::triggered, this, &MainWindow::exitRequested);

    QMenu* settings = menuBar()->addMenu(u"设置"_s);
    QAction* companyPassword = item(settings, u"mSet_0"_s, u"企业密码"_s);
    connect(companyPassword, &QAction::triggered, this, [this] { openPasswordDialog(PasswordKind::Company); });
    QAction* updateCompany = item(settings, u"mSet_1"_s, u"企业更新"_s);
    connect(updateCompany, &QAction::triggered, &logic_, &MainWindowLogic::updateCompanyClicked);
    QAction* staffOrder = item(settings, u"mSet_2"_s, u"成员排序"_s);
    connect(staffOrder, &QAction::triggered, this, &MainWindow::openStaffOrder);
    connect(item(settings, u"mSet_3"_s, u"用户密码"_s), &QAction::triggered, this,
            [this] { openPasswordDialog(PasswordKind::Staff); });
    // Only these are shown and enabled according to adminCommandState in refresh.
    adminCommands_ << companyPassword << updateCompany << staffOrder;
    settings->addSeparator();
    connect(item(settings, u"mSet_5"_s, u"例行工作"_s), &QAction::triggered, this, &MainWindow::openRoutineTasks);
    connect(item(settings, u"mSet_6"_s, u"清空数据"_s), &QAction::triggered, &logic_, &MainWindowLogic::resetData);
    settings->addSeparator();
    connect(item(settings, u"mSet_8"_s, u"系统设置"_s), &QAction::triggered, this, &MainWindow::openSettings);
    connect(item(settings, u"mSet_9"_s, u"立即更新"_s), &QAction::triggered, &logic_, &MainWindowLogic::downloadNow);
    connect(item(settings, u"mSet_10"_s, u"最近更新的任务"_s), &QAction::triggered, this,
            &MainWindow::openUpdatedTasks);

    QMenu* rights = menuBar()->addMenu(u"权限设置"_s);
    rights->setObjectName(u"mRight"_s);
    connect(item(rights, u"mRight_0"_s, u"工作任务查看权"_s), &QAction::triggered, this, &MainWindow::openViewRights);
    connect(item(rights, u"mRight_1"_s, u"管理员设置"_s), &QAction::triggered, this, &MainWindow::openAdministrators);
    // The rights menu is added through its menuAction, so hiding that action hides the whole menu
    // title.
    adminCommands_ << rights->menuAction();

    // A menu without items: choosing it opens the library.
    QAction* library = menuBar()->addAction(u"企业文档"_s);
    library->setObjectName(u"mCommDoc"_s);
    connect(library, &QAction::triggered, this, &MainWindow::openLibrary);

    QMenu* help = menuBar()->addMenu(u"帮助说明"_s);
    help->setObjectName(u"mHelp"_s);
    connect(item(help, u"mHelp_0"_s, u"使用说明"_s), &QAction::triggered, this,
            [this] { OpenUserGuide(session_, QCoreApplication::applicationDirPath()); });
    connect(item(help, u"mHelp_1"_s, u"版权说明"_s), &QAction::triggered, this, &MainWindow::openAbout);
}

void MainWindow::createTimers()
{
    const auto timer = [this](const QString& name, int interval) {
        auto* t = new QTimer(this);
        t->setObjectName(name);
        t->setInterval(interval);
        return t;
    };
    // The download timer is not started here; schedulerStarted starts it.
    downloadTimer_ = timer(u"ClearOBJ"_s, 100);
    connect(downloadTimer_, &QTimer::timeout, &logic_, &MainWindowLogic::clearOBJTick);

    // Armed by the reminders from the load on.
    reminderTimer_ = timer(u"TKRemin"_s, 60000);
    connect(reminderTimer_, &QTimer::timeout, this, [this] {
        if (logic_.reminderTick())
            openReminderWindow();
    });
    reminderTimer_->start();

    // Started by the routine schedule.
    routineTimer_ = timer(u"TNewTask"_s, 20000);
    connect(routineTimer_, &QTimer::timeout, &logic_, &MainWindowLogic::routineTick);

    // Started and stopped only by refreshTray.
    flashTimer_ = timer(u"IconFlash"_s, 800);
    connect(flashTimer_, &QTimer::timeout, &logic_.tray(), &TrayNotices::flashTick);
}

// Sizes the text for a fixed width and builds the picture around it. With a pointer of 14 and a
// padding of 12 the text is 360−14−24 = 322 wide, and text 60 pixels high gives a 360×84 picture.
// The mask leaves only the note and arrow clickable and visible. The filters on both labels let a
// press anywhere on the note hide the tips.
void MainWindow::createTips(QWidget* over)
{
    tipsPanel_ = new QLabel(over);
    tipsPanel_->setObjectName(u"Pic_0"_s);
    auto* text = new QLabel(MainWindowLogic::tipsText(), tipsPanel_);
    text->setObjectName(u"PL"_s);
    text->setWordWrap(true);
    constexpr int pointer = 14;
    constexpr int padding = 12;
    const int textWidth = TipsWidth - pointer - 2 * padding;
    // The height has to be known before the geometry and the picture can be set.
    const int textHeight = text->heightForWidth(textWidth);
    text->setGeometry(pointer + padding, padding, textWidth, textHeight);
    const QImage picture = TipsPicture(QSize(TipsWidth, textHeight + 2 * padding));
    tipsPanel_->setPixmap(QPixmap::fromImage(picture));
    tipsPanel_->resize(picture.size());
    tipsPanel_->setMask(OpaqueRegion(picture));
    tipsPanel_->hide();
    tipsPanel_->installEventFilter(this);
    text->installEventFilter(this);
}

void MainWindow::placeTips()
{
    // x is the tree pane's width less 60, clamped at 0. A 250-wide tree puts the panel at x 190,
    // overlapping the pages.
    tipsPanel_->move(std::max(0, splitter_->sizes().constFirst() - TipsLeftOfSplitter), TipsTop);
    tipsPanel_->raise();
}

// With no opening the editor starts on a new task. With one, owner and view-only mode are set
// before setTaskId. If setTaskId reports failure, the logic is told and the editor is deleted
// before it is shown.
void MainWindow::openEditor(const std::optional<TaskOpening>& opening)
{
    // A window of its own, closed with the others on log-off and exit.
    auto* editor = new TaskEditorWindow(session_);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    if (opening) {
        editor->setOwnerId(opening->ownerId);
        editor->setViewOnly(opening->mode == TaskOpenMode::ViewOnly);
        if (!editor->setTaskId(opening->table, opening->taskId)) {
            logic_.editorNotOpened(*opening);
            delete editor;
            return;
        }
    }
    editor->setAttachmentActions(
        {[this](TaskEditor& taskEditor) { AddTaskAttachment(session_, taskEditor); },
         [this](const QString& id, const QString& name) {
             FetchStoredFile(session_, StoredFileKind::Attachment, id, name, true);
         }});
    // The editor deletes itself on close, so destroyed pairs each editorOpened with one
    // editorClosed.
    connect(editor, &TaskEditorWindow::saved, &logic_, &MainWindowLogic::taskSaved);
    logic_.editorOpened();
    connect(editor, &QObject::destroyed, &logic_, &MainWindowLogic::editorClosed);
    editor->show();
}

void MainWindow::openSelected(int page)
{
    // The logic returns no opening when the page has nothing to open, and then nothing happens.
    if (const std::optional<TaskOpening> opening = logic_.openSelected(page))
        openEditor(opening);
}

void MainWindow::openOwnTask(int taskId)
{
    openEditor(logic_.openOwnTask(taskId));
}

void MainWindow::openReminderWindow()
{
    // An open reminder window is raised as it is, not reloaded.
    if (reminderWindow_) {
        reminderWindow_->raise();
        return;
    }
    // The window is built from the logic's current reminder tag, and the logic learns it is open
    // before it shows.
    reminderWindow_ = new ReminderWindow(session_, logic_.reminders().tag);
    logic_.reminderWindowOpened();
    connect(reminderWindow_, &ReminderWindow::taskChosen, this, &MainWindow::openOwnTask);
    connect(reminderWindow_, &ReminderWindow::closed, &logic_, &MainWindowLogic::reminderWindowClosed);
    reminderWindow_->show();
}

void MainWindow::openUpdatedTasks()
{
    // An open window refills its list before coming to the front.
    if (updatedTasks_) {
        updatedTasks_->FillTaskMSF();
        updatedTasks_->raise();
        return;
    }
    updatedTasks_ = new UpdatedTasksWindow(session_);
    connect(updatedTasks_, &UpdatedTasksWindow::taskChosen, this, &MainWindow::openOwnTask);
    updatedTasks_->show();
}

void MainWindow::openRoutineTasks()
{
    if (routineTasks_) {
        routineTasks_->raise();
        routineTasks_->activateWindow();
        return;
    }
    routineTasks_ = new RoutineTasksWindow(session_);
    // Closing the routine window tells the logic the schedule may have changed.
    connect(routineTasks_, &RoutineTasksWindow::closed, &logic_, &MainWindowLogic::routineScheduleChanged);
    routineTasks_->show();
}

void MainWindow::openPasswordDialog(PasswordKind kind)
{
    // Modal; exec returns when the dialog closes.
    PasswordDialog dialog(session_, kind, this);
    dialog.exec();
}

void MainWindow::openSettings()
{
    SettingsDialog dialog(session_, this);
    connect(&dialog, &SettingsDialog::settingsChanged, &logic_, &MainWindowLogic::settingsChanged);
    // A settings change also reapplies the font setting to the grids already open.
    connect(&dialog, &SettingsDialog::settingsChanged, this, [this] { ApplyFontSettingToOpenGrids(session_.settings); });
    dialog.exec();
}

void MainWindow::openStaffOrder()
{
    if (RaiseIfOpen(staffOrder_))
        return;
    staffOrder_ = new StaffOrderWindow(session_);
    // A saved staff order is reported to the logic as an organisation change.
    connect(staffOrder_, &StaffOrderWindow::orderSaved, &logic_, &MainWindowLogic::organisationChanged);
    staffOrder_->show();
}

void MainWindow::openViewRights()
{
    if (RaiseIfOpen(viewRights_))
        return;
    viewRights_ = new ViewRightsWindow(session_);
    viewRights_->show();
}

void MainWindow::openAdministrators()
{
    if (RaiseIfOpen(administrators_))
        return;
    administrators_ = new AdministratorsWindow(session_);
    administrators_->show();
}

void MainWindow::openAnnouncement()
{
    AnnouncementDialog dialog(session_, this);
    dialog.exec();
    // Saved or not, the dialog fetched the latest text.
    logic_.announcementChanged();
}

void MainWindow::openAbout()
{
    AboutDialog about(session_, this);
    about.exec();
}

void MainWindow::openLibrary()
{
    if (RaiseIfOpen(library_))
        return;
    // Modeless, closed with the others on log-off and exit.
    library_ = new DocumentLibraryWindow(session_);
    library_->setAttribute(Qt::WA_DeleteOnClose);
    library_->show();
}

void MainWindow::refreshTaskWindows()
{
    if (reminderWindow_)
        reminderWindow_->LoadTaskList(logic_.reminders().tag);
    if (updatedTasks_)
        updatedTasks_->FillTaskMSF();
}

void MainWindow::syncTimers()
{
    // A running timer keeps its phase; start() would restart the minute.
    if (!logic_.reminderTimerRuns())
        reminderTimer_->stop();
    else if (!reminderTimer_->isActive())
        reminderTimer_->start();
    if (!logic_.routineTimerRuns())
        routineTimer_->stop();
    else if (!routineTimer_->isActive())
        routineTimer_->start();
}

void MainWindow::removeTrayIcon()
{
    logic_.tray().removeTrayIcon();
}

void MainWindow::closeForGood()
{
    // closeEvent reads this flag and passes it to the logic.
    closingForGood_ = true;
    close();
}

void MainWindow::refresh()
{
    setWindowTitle(logic_.caption());
    {
        // Blocked so that setting the tab does not call setCurrentPage back.
        const QSignalBlocker blocker(pageTabs_);
        pageTabs_->setCurrentIndex(logic_.currentPage());
    }
    QFont sized = bulletin_->font();
    // One font at the logic's point size serves the page grids and the bulletin.
    sized.setPointSize(logic_.fontSize());
    const MainWindowLogic::CommandState rights = logic_.adminCommandState();
    for (TaskPageView* page : pages_) {
        page->refresh();
        page->setGridFont(sized);
        // The delete buttons follow the same administrator state as the menu commands.
        page->deleteButton()->setVisible(rights.visible);
        page->deleteButton()->setEnabled(rights.enabled);
    }
    for (QAction* command : std::as_const(adminCommands_)) {
        command->setVisible(rights.visible);
        command->setEnabled(rights.enabled);
    }
    syncStatus_->setText(logic_.syncStatusText());
    // Red while offline; the empty style sheet restores the default colour.
    syncStatus_->setStyleSheet(logic_.offline() ? u"color: #c00000;"_s : QString());

    bulletin_->setText(BulletinLine(logic_.bulletin()));
    // Shows the start of a long bulletin rather than its end.
    bulletin_->setCursorPosition(0);
    bulletin_->setFont(sized);

    // shownLogo_ remembers the last value applied, so the picture is reloaded only when it
    // changes. A value that loads no pixmap falls back to the drawn title.
    if (logic_.logoPicture() != shownLogo_) {
        const QPixmap logo(logic_.logoPicture());
        titlePicture_->setPixmap(logo.isNull() ? TitlePicture() : logo);
        shownLogo_ = logic_.logoPicture();
    }
    titlePicture_->setToolTip(logic_.logoToolTip());

    tipsPanel_->setVisible(logic_.tipsVisible());
    placeTips();
    refreshTray();
}

void MainWindow::refreshTray()
{
    // Started only when idle, so a running timer keeps its 800 ms rhythm; stopped whenever the
    // logic wants no flashing.
    if (logic_.flashTimerRuns() && !flashTimer_->isActive())
        flashTimer_->start();
    else if (!logic_.flashTimerRuns())
        flashTimer_->stop();
}

void MainWindow::stopTimers()
{
    // Only direct children are stopped: the four timers created with this window as parent. Timers
    // owned by child widgets keep running.
    for (QTimer* timer : findChildren<QTimer*>(Qt::FindDirectChildrenOnly))
        timer->stop();
}

void MainWindow::rebuildTree()
{
    // A node's parent is looked up among the items already built, so it must come before its
    // children. A node whose parent key is unknown becomes a top-level item. When a key repeats,
    // later children attach to the last item with that key.
    tree_->clear();
    QHash<QString, QTreeWidgetItem*> items;
    for (const OrgTreeNode& node : logic_.tree()) {
        QTreeWidgetItem* parent = items.value(node.parentKey);
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree_);
        item->setText(0, node.text);
        item->setData(0, Qt::UserRole, node.key);
        item->setIcon(0, TreeIcon(node.image));
        items.insert(node.key, item);
    }
    applyExpansion();
    // Pages refill their subject lists from the rebuilt organisation.
    for (TaskPageView* page : pages_)
        page->refillSubjects();
}

void MainWindow::applyExpansion()
{
    // An item whose key is missing from the logic's tree gets the default false and collapses.
    QHash<QString, bool> expanded;
    for (const OrgTreeNode& node : logic_.tree())
        expanded.insert(node.key, node.expanded);
    for (QTreeWidgetItemIterator it(tree_); *it; ++it)
        (*it)->setExpanded(expanded.value((*it)->data(0, Qt::UserRole).toString()));
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The logic decides from closingForGood_. Only when it agrees is the close accepted; otherwise
    // the window stays.
    if (logic_.closeRequested(closingForGood_)) {
        event->accept();
        return;
    }
    event->ignore();
    if (logic_.hidesWhenMinimised()) {
        // Minimising lets changeEvent hide the window into the tray.
        showMinimized();
        return;
    }
    // Without a tray icon to live on as, closing ends the program like "退出"; after this
    // event, so the exit closes this window anew rather than from within its own close.
    QTimer::singleShot(0, this, &MainWindow::exitRequested);
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Only once laid out does the splitter know the width to divide; the stored position
    // stays what the user set even where this screen is too narrow for it.
    if (splitterPlaced_)
        return;
    splitterPlaced_ = true;
    // With a stored left width of 300 and a splitter 1000 wide, the sizes become 300 and 700. The
    // right pane is clamped at 0.
    splitter_->setSizes({logic_.splitterLeft(), std::max(0, splitter_->width() - logic_.splitterLeft())});
    placeTips();
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // A minimised window lives on as the tray icon. Hidden after the state change has
    // been handled, which some window managers need.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && logic_.hidesWhenMinimised())
        QTimer::singleShot(0, this, [this] {
            // Checked again because the window may have been restored before the deferred call
            // runs.
            if (isMinimized())
                hide();
        });
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == bulletin_ && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // After the release, so the click is over before the dialog takes the mouse.
        QTimer::singleShot(0, this, &MainWindow::openAnnouncement);
        // Not consumed, so the line edit still handles the release.
        return false;
    }
    // A press on the panel or on its text label hides the tips. The event still goes on to the
    // base class.
    if (event->type() == QEvent::MouseButtonPress
        && (watched == tipsPanel_ || watched->parent() == tipsPanel_))
        logic_.hideTips();
    return QMainWindow::eventFilter(watched, event);
}
