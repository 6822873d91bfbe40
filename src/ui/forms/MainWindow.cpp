#include "ui/forms/MainWindow.h"

#include "base/Session.h"
#include "store/forms/CloseOtherForms.h"
#include "store/forms/GridView.h"
#include "tasks/forms/ReminderWindow.h"
#include "tasks/forms/RoutineTasksWindow.h"
#include "tasks/forms/TaskEditorWindow.h"
#include "tasks/forms/UpdatedTasksWindow.h"
#include "tasks/TaskList.h"
#include "ui/Announcement.h"
#include "ui/forms/MainPictures.h"
#include "ui/forms/SplitStrip.h"
#include "ui/forms/TrayIcon.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int SplitterWidth = 5;
constexpr int SplitterGap = 1;
constexpr int ButtonCount = 14;
constexpr int ComboCount = 11;
// The tips panel sits left of the splitter, below the title.
constexpr int TipsLeftOfSplitter = 60;
constexpr int TipsTop = 120;
constexpr int TipsWidth = 360;

// The combo boxes of each page: period, state, role (-1: none).
struct PageBoxes {
    int period;
    int state;
    int role;
};
constexpr PageBoxes Boxes[MainWindowLogic::PageCount] = {{0, 3, 4}, {6, 1, 5}, {10, 9, -1}};
constexpr int ColleagueBox = 2;
constexpr int DepartmentBox = 8;
// The refresh button of each page: EB(6) "刷新", EB(7) and EB(4) "刷新显示".
constexpr int RefreshButtons[MainWindowLogic::PageCount] = {6, 7, 4};
// The button that opens the selected task of each page: EB(1) "修改任务", EB(3) and EB(8)
// "查看详情".
constexpr int OpenButtons[MainWindowLogic::PageCount] = {1, 3, 8};
// The "删除任务" button of each page, reserved for administrators.
constexpr int DeleteButtons[MainWindowLogic::PageCount] = {2, 9, 10};

QString Indexed(const QString& name, int index)
{
    return name + u'_' + QString::number(index);
}

void FillBox(QComboBox* box, const QList<FilterItem>& items)
{
    for (const FilterItem& item : items)
        box->addItem(item.text, item.value);
}

void SelectValue(QComboBox* box, int value)
{
    const QSignalBlocker blocker(box);
    box->setCurrentIndex(box->findData(value));
}

}  // namespace

MainWindow::MainWindow(Session& session, bool trayIconWanted, QWidget* parent)
    : QMainWindow(parent), session_(session), logic_(session, trayIconWanted && QSystemTrayIcon::isSystemTrayAvailable())
{
    setObjectName(u"MF"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(MainWindowLogic::designCaption());
    setWindowIcon(ProgramIcon());
    setMinimumSize(640, 420);
    QSize size(1024, 700);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() - QSize(16, 48));
    resize(size);

    client_ = new QWidget(this);
    setCentralWidget(client_);
    client_->installEventFilter(this);

    createLeftPane(client_);
    SplitBar = new SplitStrip(client_);
    SplitBar->setObjectName(u"SplitBar"_s);
    connect(SplitBar, &SplitStrip::dragged, this, [this](int x) {
        logic_.dragSplitter(x, client_->width(), SplitterWidth);
        SplitBar->move(logic_.splitterLeft(), SplitBar->y());
    });
    connect(SplitBar, &SplitStrip::released, this, &MainWindow::layoutControls);
    createPages();

    sBtn = new QLineEdit(client_);
    sBtn->setObjectName(u"sBtn"_s);
    sBtn->setReadOnly(true);
    sBtn->setToolTip(logic_.bulletinToolTip());

    SyncStatus = new QLabel(this);
    SyncStatus->setObjectName(u"SyncStatus"_s);
    statusBar()->addPermanentWidget(SyncStatus);

    createTips(client_);
    createMenus();
    createTimers();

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
    connect(&logic_, &MainWindowLogic::schedulerStarted, ClearOBJ, qOverload<>(&QTimer::start));
    connect(&logic_, &MainWindowLogic::remindersChanged, this, &MainWindow::syncTimers);
    connect(&logic_, &MainWindowLogic::routineChanged, this, &MainWindow::syncTimers);
    connect(&logic_, &MainWindowLogic::ownTasksChanged, this, &MainWindow::refreshTaskWindows);
    connect(&logic_.tray(), &TrayNotices::changed, this, &MainWindow::refreshTray);

    logic_.load();
    refresh();
}

void MainWindow::createLeftPane(QWidget* client)
{
    FTV = new QWidget(client);
    FTV->setObjectName(u"FTV"_s);

    iTit = new QLabel(FTV);
    iTit->setObjectName(u"iTit"_s);
    iTit->setAlignment(Qt::AlignCenter);
    iTit->setPixmap(TitlePicture());
    iTit->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

    const QStringList texts = {u" 全部展开"_s, u" 显示部门"_s, u" 刷新"_s};
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(2);
    for (int i = 0; i < texts.size(); ++i) {
        auto* button = new QPushButton(texts.at(i), FTV);
        button->setObjectName(Indexed(u"ZB"_s, i));
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        buttons->addWidget(button);
        ZB.append(button);
    }
    connect(ZB.at(0), &QPushButton::clicked, &logic_, &MainWindowLogic::expandAll);
    connect(ZB.at(1), &QPushButton::clicked, &logic_, &MainWindowLogic::showDepartments);
    connect(ZB.at(2), &QPushButton::clicked, &logic_, &MainWindowLogic::refreshTree);

    TV = new QTreeWidget(FTV);
    TV->setObjectName(u"TV"_s);
    TV->setHeaderHidden(true);
    TV->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);

    auto* layout = new QVBoxLayout(FTV);
    layout->setContentsMargins(2, 2, 0, 0);
    layout->setSpacing(3);
    layout->addWidget(iTit);
    layout->addLayout(buttons);
    layout->addWidget(TV, 1);
}

QComboBox* MainWindow::addCombo(int index, QWidget* page)
{
    auto* box = new QComboBox(page);
    box->setObjectName(Indexed(u"CMB"_s, index));
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    CMB[index] = box;
    return box;
}

QComboBox* MainWindow::addSubjectBox(int index, QWidget* page)
{
    QComboBox* box = addCombo(index, page);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(8);
    return box;
}

void MainWindow::createPages()
{
    SST = new QTabWidget(client_);
    SST->setObjectName(u"SST"_s);
    CMB = QList<QComboBox*>(ComboCount, nullptr);
    EB = QList<QPushButton*>(ButtonCount, nullptr);

    const QStringList titles = {u"我的任务"_s, u"同事任务"_s, u"部门任务"_s};
    for (int page = 0; page < MainWindowLogic::PageCount; ++page) {
        auto* frame = new QWidget(SST);
        frame->setObjectName(Indexed(u"FRM"_s, page));
        FRM.append(frame);

        // Three short rows rather than one long one, so a narrow window cuts nothing off:
        // the period, whose tasks and which, then the commands.
        auto* period = new QHBoxLayout;
        period->addWidget(new QLabel(u"时段："_s, frame));
        FillBox(addCombo(Boxes[page].period, frame), PeriodItems());
        period->addWidget(CMB.at(Boxes[page].period));
        period->addWidget(new QLabel(u"日期范围："_s, frame));
        for (int end = 0; end < 2; ++end) {
            auto* picker = new QDateEdit(frame);
            picker->setObjectName(Indexed(u"DTP"_s, page * 2 + end));
            picker->setCalendarPopup(true);
            picker->setDisplayFormat(u"yyyy-MM-dd"_s);
            picker->setMinimumWidth(picker->sizeHint().width());
            period->addWidget(picker);
            DTP.append(picker);
            if (end == 0)
                period->addWidget(new QLabel(u"至"_s, frame));
        }
        period->addStretch();

        auto* filters = new QHBoxLayout;
        if (page == MainWindowLogic::ColleaguePage) {
            filters->addWidget(new QLabel(u"员工："_s, frame));
            filters->addWidget(addSubjectBox(ColleagueBox, frame));
        } else if (page == MainWindowLogic::DepartmentPage) {
            filters->addWidget(new QLabel(u"部门："_s, frame));
            filters->addWidget(addSubjectBox(DepartmentBox, frame));
        }
        filters->addWidget(new QLabel(u"状态："_s, frame));
        FillBox(addCombo(Boxes[page].state, frame), StateFilterItems());
        filters->addWidget(CMB.at(Boxes[page].state));
        if (Boxes[page].role >= 0) {
            filters->addWidget(new QLabel(u"角色："_s, frame));
            FillBox(addCombo(Boxes[page].role, frame), RoleFilterItems());
            filters->addWidget(CMB.at(Boxes[page].role));
        }
        if (page == MainWindowLogic::MyTasksPage) {
            auto* unread = new QCheckBox(u"只显示未打开过记录"_s, frame);
            unread->setObjectName(u"CHK_0"_s);
            CHK.append(unread);
            filters->addWidget(unread);
        }
        filters->addStretch();

        auto* tools = new QHBoxLayout;
        if (page == MainWindowLogic::MyTasksPage) {
            auto* add = new QPushButton(u"添加任务"_s, frame);
            add->setObjectName(Indexed(u"EB"_s, 0));
            EB[0] = add;
            connect(add, &QPushButton::clicked, this, [this] { openEditor(std::nullopt); });
            tools->addWidget(add);
        }
        auto* open = new QPushButton(page == MainWindowLogic::MyTasksPage ? u"修改任务"_s : u"查看详情"_s, frame);
        open->setObjectName(Indexed(u"EB"_s, OpenButtons[page]));
        EB[OpenButtons[page]] = open;
        connect(open, &QPushButton::clicked, this, [this, page] { openSelected(page); });
        tools->addWidget(open);
        auto* refresh = new QPushButton(page == MainWindowLogic::MyTasksPage ? u"刷新"_s : u"刷新显示"_s, frame);
        refresh->setObjectName(Indexed(u"EB"_s, RefreshButtons[page]));
        if (page == MainWindowLogic::MyTasksPage)
            refresh->setToolTip(u"下载更新的工作任务，并刷新列表"_s);
        EB[RefreshButtons[page]] = refresh;
        connect(refresh, &QPushButton::clicked, &logic_, [this, page] { logic_.refreshClicked(page); });
        tools->addWidget(refresh);
        auto* remove = new QPushButton(u"删除任务"_s, frame);
        remove->setObjectName(Indexed(u"EB"_s, DeleteButtons[page]));
        EB[DeleteButtons[page]] = remove;
        adminButtons_.append(remove);
        connect(remove, &QPushButton::clicked, &logic_, [this, page] { logic_.deleteClicked(page); });
        tools->addWidget(remove);
        tools->addStretch();
        auto* search = new QLineEdit(frame);
        search->setObjectName(Indexed(u"Search"_s, page));
        search->setPlaceholderText(u"输入关键词"_s);
        search->setClearButtonEnabled(true);
        search->setMinimumWidth(90);
        search->setMaximumWidth(180);
        Search.append(search);
        tools->addWidget(search, 1);
        auto* count = new QLabel(frame);
        count->setObjectName(Indexed(u"RecDisp"_s, page));
        RecDisp.append(count);
        tools->addWidget(count);

        // The keyword search runs through a hidden button, as Enter in the box does.
        auto* find = new QPushButton(frame);
        find->setObjectName(Indexed(u"EB"_s, 11 + page));
        find->hide();
        EB[11 + page] = find;
        connect(find, &QPushButton::clicked, this, [this, page] { logic_.search(page, Search.at(page)->text()); });
        connect(search, &QLineEdit::returnPressed, find, &QPushButton::click);

        auto* grid = new GridView(logic_.grid(page), frame);
        grid->setObjectName(Indexed(u"MSF"_s, page));
        grid->rememberColumnWidths(session_.db, u"MF."_s + grid->objectName());
        MSF.append(grid);
        connect(grid, &GridView::doubleClicked, this, [this, page] { openSelected(page); });
        // Why the grid lists nothing, over its empty rows.
        auto* hint = new QLabel(grid->viewport());
        hint->setObjectName(Indexed(u"EmptyHint"_s, page));
        hint->setAlignment(Qt::AlignCenter);
        hint->setWordWrap(true);
        hint->hide();
        auto* over = new QVBoxLayout(grid->viewport());
        over->addWidget(hint, 0, Qt::AlignCenter);
        EmptyHints.append(hint);

        auto* layout = new QVBoxLayout(frame);
        layout->setContentsMargins(4, 4, 4, 4);
        layout->setSpacing(4);
        layout->addLayout(period);
        layout->addLayout(filters);
        layout->addLayout(tools);
        layout->addWidget(grid, 1);
        SST->addTab(frame, titles.at(page));
    }
    SST->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    connectPageControls();
}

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
    connect(editor, &TaskEditorWindow::saved, &logic_, &MainWindowLogic::taskSaved);
    logic_.editorOpened();
    connect(editor, &QObject::destroyed, &logic_, &MainWindowLogic::editorClosed);
    editor->show();
}

void MainWindow::openSelected(int page)
{
    if (const std::optional<TaskOpening> opening = logic_.openSelected(page))
        openEditor(opening);
}

void MainWindow::openReminderWindow()
{
    if (reminderWindow_) {
        reminderWindow_->raise();
        return;
    }
    reminderWindow_ = new ReminderWindow(session_, logic_.reminders().tag);
    logic_.reminderWindowOpened();
    connect(reminderWindow_, &ReminderWindow::taskChosen, this, &MainWindow::openOwnTask);
    connect(reminderWindow_, &ReminderWindow::closed, &logic_, &MainWindowLogic::reminderWindowClosed);
    reminderWindow_->show();
}

void MainWindow::openUpdatedTasks()
{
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
    connect(routineTasks_, &RoutineTasksWindow::closed, &logic_, &MainWindowLogic::routineScheduleChanged);
    routineTasks_->show();
}

void MainWindow::openOwnTask(int taskId)
{
    openEditor(logic_.openOwnTask(taskId));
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
    TKRemin->setProperty(TagProperty, logic_.reminders().tag);
    // A running timer keeps its phase; start() would restart the minute.
    if (!logic_.reminderTimerRuns())
        TKRemin->stop();
    else if (!TKRemin->isActive())
        TKRemin->start();
    if (!logic_.routine().timerActive)
        TNewTask->stop();
    else if (!TNewTask->isActive())
        TNewTask->start();
}

void MainWindow::connectPageControls()
{
    connect(SST, &QTabWidget::currentChanged, &logic_, &MainWindowLogic::setCurrentPage);
    for (int page = 0; page < MainWindowLogic::PageCount; ++page) {
        const PageBoxes boxes = Boxes[page];
        connect(CMB.at(boxes.period), &QComboBox::currentIndexChanged, this, [this, page, boxes] {
            logic_.choosePeriod(page, CMB.at(boxes.period)->currentData().toInt());
        });
        connect(CMB.at(boxes.state), &QComboBox::currentIndexChanged, this, [this, page, boxes] {
            logic_.chooseState(page, CMB.at(boxes.state)->currentData().toInt());
        });
        if (boxes.role >= 0) {
            connect(CMB.at(boxes.role), &QComboBox::currentIndexChanged, this, [this, page, boxes] {
                logic_.chooseRole(page, CMB.at(boxes.role)->currentData().toInt());
            });
        }
        for (int end = 0; end < 2; ++end) {
            connect(DTP.at(page * 2 + end), &QDateEdit::dateChanged, this, [this, page] {
                logic_.setDates(page, DTP.at(page * 2)->date(), DTP.at(page * 2 + 1)->date());
            });
        }
    }
    connect(CMB.at(ColleagueBox), &QComboBox::currentIndexChanged, this, [this] {
        logic_.chooseSubject(MainWindowLogic::ColleaguePage, CMB.at(ColleagueBox)->currentData().toInt());
    });
    connect(CMB.at(DepartmentBox), &QComboBox::currentIndexChanged, this, [this] {
        logic_.chooseSubject(MainWindowLogic::DepartmentPage, CMB.at(DepartmentBox)->currentData().toInt());
    });
    connect(CHK.at(0), &QCheckBox::toggled, &logic_, &MainWindowLogic::setUnreadOnly);
}

void MainWindow::createMenus()
{
    const auto addItem = [this](QMenu* menu, QList<QAction*>& array, const QString& name, int index,
                                const QString& text) {
        while (array.size() <= index)
            array.append(nullptr);
        QAction* action = menu->addAction(text);
        action->setObjectName(Indexed(name, index));
        array[index] = action;
        return action;
    };

    QMenu* system = menuBar()->addMenu(u"系统"_s);
    connect(addItem(system, mFile, u"mFile"_s, 2, u"注销"_s), &QAction::triggered, this, &MainWindow::logOffRequested);
    connect(addItem(system, mFile, u"mFile"_s, 3, u"退出"_s), &QAction::triggered, this, &MainWindow::exitRequested);

    QMenu* settings = menuBar()->addMenu(u"设置"_s);
    QAction* updateCompany = addItem(settings, mSet, u"mSet"_s, 1, u"企业更新"_s);
    connect(updateCompany, &QAction::triggered, &logic_, &MainWindowLogic::updateCompanyClicked);
    adminCommands_.append(updateCompany);
    settings->addSeparator();
    connect(addItem(settings, mSet, u"mSet"_s, 5, u"例行工作"_s), &QAction::triggered, this, &MainWindow::openRoutineTasks);
    connect(addItem(settings, mSet, u"mSet"_s, 6, u"清空数据"_s), &QAction::triggered, &logic_,
            &MainWindowLogic::resetData);
    settings->addSeparator();
    connect(addItem(settings, mSet, u"mSet"_s, 9, u"立即更新"_s), &QAction::triggered, &logic_,
            &MainWindowLogic::downloadNow);
    connect(addItem(settings, mSet, u"mSet"_s, 10, u"最近更新的任务"_s), &QAction::triggered, this,
            &MainWindow::openUpdatedTasks);
}

void MainWindow::createTimers()
{
    const auto timer = [this](const QString& name, int interval) {
        auto* t = new QTimer(this);
        t->setObjectName(name);
        t->setInterval(interval);
        return t;
    };
    ClearOBJ = timer(u"ClearOBJ"_s, 100);
    connect(ClearOBJ, &QTimer::timeout, &logic_, &MainWindowLogic::clearOBJTick);

    // Armed by the reminders from the load on.
    TKRemin = timer(u"TKRemin"_s, 60000);
    TKRemin->setProperty(TagProperty, QString());
    connect(TKRemin, &QTimer::timeout, this, [this] {
        if (logic_.reminderTick())
            openReminderWindow();
    });
    TKRemin->start();

    // Started by the routine schedule and the tree drag.
    TNewTask = timer(u"TNewTask"_s, 20000);
    connect(TNewTask, &QTimer::timeout, &logic_, &MainWindowLogic::routineTick);
    DragTimer = timer(u"DragTimer"_s, 1000);

    IconFlash = timer(u"IconFlash"_s, 800);
    IconFlash->setProperty(TagProperty, logic_.tray().flashTag());
    connect(IconFlash, &QTimer::timeout, &logic_.tray(), &TrayNotices::flashTick);
}

void MainWindow::createTips(QWidget* client)
{
    auto* panel = new QLabel(client);
    panel->setObjectName(u"Pic_0"_s);
    PL = new QLabel(MainWindowLogic::tipsText(), panel);
    PL->setObjectName(u"PL"_s);
    PL->setWordWrap(true);
    constexpr int pointer = 14;
    constexpr int padding = 12;
    const int textWidth = TipsWidth - pointer - 2 * padding;
    const int textHeight = PL->heightForWidth(textWidth);
    PL->setGeometry(pointer + padding, padding, textWidth, textHeight);
    const QImage picture = TipsPicture(QSize(TipsWidth, textHeight + 2 * padding));
    panel->setPixmap(QPixmap::fromImage(picture));
    panel->resize(picture.size());
    panel->setMask(OpaqueRegion(picture));
    panel->hide();
    panel->installEventFilter(this);
    PL->installEventFilter(this);
    Pic.append(panel);
}

void MainWindow::removeTrayIcon()
{
    logic_.tray().removeTrayIcon();
}

void MainWindow::refresh()
{
    setWindowTitle(logic_.caption());
    {
        const QSignalBlocker blocker(SST);
        SST->setCurrentIndex(logic_.currentPage());
    }
    for (int page = 0; page < MainWindowLogic::PageCount; ++page) {
        const MainWindowLogic::PageFilter& filter = logic_.filter(page);
        SelectValue(CMB.at(Boxes[page].period), filter.period);
        SelectValue(CMB.at(Boxes[page].state), filter.state);
        if (Boxes[page].role >= 0)
            SelectValue(CMB.at(Boxes[page].role), filter.role);
        for (int end = 0; end < 2; ++end) {
            const QSignalBlocker blocker(DTP.at(page * 2 + end));
            DTP.at(page * 2 + end)->setDate(end == 0 ? filter.dates.from : filter.dates.to);
        }
        RecDisp.at(page)->setText(logic_.countText(page));
    }
    for (int page = 0; page < MainWindowLogic::PageCount; ++page) {
        EmptyHints.at(page)->setText(logic_.emptyListHint(page));
        EmptyHints.at(page)->setVisible(!logic_.emptyListHint(page).isEmpty());
    }
    SyncStatus->setText(logic_.syncStatusText());
    SyncStatus->setStyleSheet(logic_.offline() ? u"color: #c00000;"_s : QString());
    SelectValue(CMB.at(ColleagueBox), logic_.filter(MainWindowLogic::ColleaguePage).subjectId);
    SelectValue(CMB.at(DepartmentBox), logic_.filter(MainWindowLogic::DepartmentPage).subjectId);

    const MainWindowLogic::CommandState rights = logic_.adminCommandState();
    for (QAction* command : std::as_const(adminCommands_)) {
        command->setVisible(rights.visible);
        command->setEnabled(rights.enabled);
    }
    for (QPushButton* button : std::as_const(adminButtons_)) {
        button->setVisible(rights.visible);
        button->setEnabled(rights.enabled);
    }

    sBtn->setText(BulletinLine(logic_.bulletin()));
    sBtn->setCursorPosition(0);
    QFont sized = sBtn->font();
    sized.setPointSize(logic_.fontSize());
    sBtn->setFont(sized);
    for (GridView* grid : std::as_const(MSF))
        grid->setFont(sized);

    if (logic_.logoPicture() != shownLogo_) {
        const QPixmap logo(logic_.logoPicture());
        iTit->setPixmap(logo.isNull() ? TitlePicture() : logo);
        shownLogo_ = logic_.logoPicture();
    }
    iTit->setToolTip(logic_.logoToolTip());

    Pic.at(0)->setVisible(logic_.tipsVisible());
    refreshTray();
    layoutControls();
}

void MainWindow::refreshTray()
{
    const TrayNotices& tray = logic_.tray();
    IconFlash->setProperty(TagProperty, tray.flashTag());
    if (tray.flashing() && !IconFlash->isActive())
        IconFlash->start();
    else if (!tray.flashing())
        IconFlash->stop();
}

void MainWindow::rebuildTree()
{
    TV->clear();
    QHash<QString, QTreeWidgetItem*> items;
    for (const OrgTreeNode& node : logic_.tree()) {
        QTreeWidgetItem* parent = items.value(node.parentKey);
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(TV);
        item->setText(0, node.text);
        item->setData(0, Qt::UserRole, node.key);
        item->setIcon(0, TreeIcon(node.image));
        items.insert(node.key, item);
    }
    applyExpansion();
    refillSubjectBoxes();
}

void MainWindow::applyExpansion()
{
    QHash<QString, bool> expanded;
    for (const OrgTreeNode& node : logic_.tree())
        expanded.insert(node.key, node.expanded);
    for (QTreeWidgetItemIterator it(TV); *it; ++it)
        (*it)->setExpanded(expanded.value((*it)->data(0, Qt::UserRole).toString()));
}

void MainWindow::refillSubjectBoxes()
{
    const auto refill = [](QComboBox* box, const QList<OrgBoxItem>& items, int chosen) {
        const QSignalBlocker blocker(box);
        box->clear();
        for (const OrgBoxItem& item : items)
            box->addItem(item.text, item.id);
        box->setCurrentIndex(box->findData(chosen));
    };
    refill(CMB.at(ColleagueBox), logic_.colleagues(), logic_.filter(MainWindowLogic::ColleaguePage).subjectId);
    refill(CMB.at(DepartmentBox), logic_.departments(), logic_.filter(MainWindowLogic::DepartmentPage).subjectId);
}

void MainWindow::layoutControls()
{
    const int width = client_->width();
    const int height = client_->height();
    const int bulletinHeight = sBtn->sizeHint().height();
    const int paneHeight = std::max(0, height - bulletinHeight);
    const int left = ClampSplitterLeft(logic_.splitterLeft(), width, SplitterWidth);

    FTV->setGeometry(0, 0, left, paneHeight);
    SplitBar->setGeometry(left, 0, SplitterWidth, paneHeight);
    const int tabsLeft = left + SplitterWidth + SplitterGap;
    SST->setGeometry(tabsLeft, 0, std::max(0, width - tabsLeft), paneHeight);
    sBtn->setGeometry(0, paneHeight, width, bulletinHeight);

    QLabel* tips = Pic.at(0);
    tips->move(std::max(0, left - TipsLeftOfSplitter), TipsTop);
    tips->raise();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (logic_.closeRequested(property(TagProperty).toString() == DontCancelTag)) {
        event->accept();
        return;
    }
    event->ignore();
    if (logic_.hidesWhenMinimised()) {
        showMinimized();
        return;
    }
    // Without a tray icon to live on as, closing ends the program like "退出"; after this
    // event, so the exit closes this window anew rather than from within its own close.
    QTimer::singleShot(0, this, &MainWindow::exitRequested);
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // A minimised window lives on as the tray icon. Hidden after the state change has
    // been handled, which some window managers need.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && logic_.hidesWhenMinimised())
        QTimer::singleShot(0, this, [this] {
            if (isMinimized())
                hide();
        });
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == client_ && event->type() == QEvent::Resize)
        layoutControls();
    else if ((watched == Pic.value(0) || watched == PL) && event->type() == QEvent::MouseButtonPress)
        logic_.hideTips();
    return QMainWindow::eventFilter(watched, event);
}
