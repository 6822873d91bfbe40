/*
 * Drives the main window's state without any widgets. load() arms the sign-in watch, prepares the
 * staff member's own tables, downloads the organisation and fills the three task pages. After that
 * the form calls the page, tree, logo and timer methods and redraws when the signals fire. Each
 * page keeps a PageFilter, a grid, a count text and an empty hint in arrays indexed by Page; a
 * refill reads the filter and writes the other three. loading_ keeps filter changes from filling
 * pages while load() sets them up, and signInLost_ stops every tick and timer once the server
 * refuses the session.
 */
#include "ui/MainWindowLogic.h"

#include "app/SignIn.h"
#include "base/Clock.h"
#include "base/Prompter.h"
#include "base/Session.h"
#include "net/Requests.h"
#include "org/Rights.h"
#include "store/Compact.h"
#include "store/Database.h"
#include "store/Grid.h"
#include "store/Params.h"
#include "store/TableNames.h"
#include "tasks/TaskDelete.h"
#include "tasks/TaskList.h"
#include "ui/Announcement.h"
#include "ui/Logo.h"

#include <QHash>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Template tables whose structure ensureOwnTables copies into the staff member's own task and
// schedule tables.
const QString TaskTemplate = u"TK"_s;
const QString ScheduleTemplate = u"定时器"_s;
// Written to the tips parameter the first time the tips show, so TipsDue finds it non-empty from
// then on.
const QString TipsShownValue = u"不显示"_s;

}  // namespace

// Example: an administrator with an empty parameter and 5 tree nodes gets the tips; with 6 nodes,
// any stored value or no admin right, not.
bool TipsDue(const QString& tipsParam, qsizetype treeNodes, bool isAdmin)
{
    return tipsParam.isEmpty() && treeNodes < 6 && isAdmin;
}

void ShowDepartmentStructure(OrgTree& tree)
{
    // Maps each key to its index while every node is collapsed; with a duplicate key the later
    // node's index wins, since QHash::insert replaces.
    QHash<QString, qsizetype> position;
    for (qsizetype i = 0; i < tree.size(); ++i) {
        tree[i].expanded = false;
        position.insert(tree.at(i).key, i);
    }
    // A second pass, so a parent listed after its child is still found. Example: node E3 with
    // parent C expands C, while E3_1 with parent E3 is skipped.
    for (const OrgTreeNode& node : std::as_const(tree)) {
        // "E<dept>_<n>" is a staff member's further node, not a department.
        if (node.key.startsWith(u'E') && !node.key.contains(u'_') && !node.parentKey.isEmpty()) {
            const auto parent = position.constFind(node.parentKey);
            if (parent != position.constEnd())
                tree[*parent].expanded = true;
        }
    }
}

// The downloader's notices go to the tray, new own tasks refill the own page and the reminders,
// and the end of each download updates the offline state and the last sync time.
MainWindowLogic::MainWindowLogic(Session& session, bool withTrayIcon, QObject* parent)
    : QObject(parent), session_(session), withTrayIcon_(withTrayIcon), down_(session)
{
    connect(&down_, &TaskDownloader::PostNotice, this,
            [this](const QString& title, const QString& text) { tray_.PostNotice(title, text, false); });
    connect(&down_, &TaskDownloader::tasksChanged, this, &MainWindowLogic::ownTasksDownloaded);
    connect(&down_, &TaskDownloader::downloadEnded, this, &MainWindowLogic::noteDownload);
}

MainWindowLogic::~MainWindowLogic()
{
    // The watch armed in load() calls back into this object, so it is disarmed before the object
    // goes.
    DisarmSignInWatch(session_, this);
}

QString MainWindowLogic::designCaption()
{
    return u"Zentrel工作项目管理软件3.03"_s;
}

QString MainWindowLogic::tipsText()
{
    return u"Zentrel提示：\n\n公司名称单击鼠标右键可添加员工?\n\n员工/部门单击鼠标右键设置或查看其信息及任务内容。\n\n"
           u"员工/部门按住鼠标左键2秒以上，可拖动至所属部门。"_s;
}

void MainWindowLogic::load()
{
    // Armed first, so a refusal during any of the following downloads already sets signInLost_.
    ArmSignInWatch(session_, this, [this](const QString& message) { signInRefused(message); });
    ensureOwnTables();
    // While set, refillOrDownload, chooseSubject and setDates change filters without filling or
    // downloading.
    loading_ = true;

    // Only a stored value replaces DesignSplitterLeft; its leading number is taken, and a negative
    // one becomes 0.
    const QString storedLeft = GetParam(session_.db, ParamName::SplitterPosition);
    if (!storedLeft.isEmpty())
        splitterLeft_ = std::max(0, static_cast<int>(LeadingNumber(storedLeft)));
    scheduler_.reset();

    caption_ = designCaption() + u'<' + session_.staff.StaffName + u"><"_s + session_.company.ServerAddress + u'>';

    currentPage_ = MyTasksPage;

    if (withTrayIcon_)
        tray_.addTrayIcon();

    // The organisation comes before the boxes, whose entries and kept choices depend on it.
    DownloadOrganisation(session_);
    refreshOrganisationBoxes();
    Q_EMIT treeChanged();

    // A refusal during the load already stopped what would poll.
    if (!signInLost_)
        Q_EMIT schedulerStarted();

    DownloadAnnouncement(session_, false);
    bulletin_ = GetParam(session_.db, ParamName::Announcement);

    // loading_ is still set, so the colleague and department pages only get their date ranges. The
    // own page is chosen after loading_ drops, so it is the only page that fills.
    choosePeriod(ColleaguePage, AllPeriod);
    choosePeriod(DepartmentPage, AllPeriod);
    loading_ = false;
    choosePeriod(MyTasksPage, AllPeriod);
    // Reminders and the routine schedule are computed after the own page has been filled from its
    // table.
    recomputeReminders();
    routineScheduleChanged();

    // The tree is counted after the organisation download, so the tips depend on the downloaded
    // node count.
    if (TipsDue(GetParam(session_.db, ParamName::TipsShown), tree().size(), session_.staff.IsAdmin)) {
        tipsVisible_ = true;
        SetParam(session_.db, ParamName::TipsShown, TipsShownValue);
    }
    Q_EMIT changed();
}

void MainWindowLogic::ensureOwnTables()
{
    // Called again by resetData, so the tables exist after local data is dropped.
    session_.db.CopyTableStructure(TaskTemplate, TaskTableName(session_.staff.StaffID));
    session_.db.CopyTableStructure(ScheduleTemplate,
                                   ScheduleTableName(session_.company.CompanyID, session_.staff.StaffID));
}

void MainWindowLogic::setCurrentPage(int page)
{
    // Pages out of range are clamped: 5 becomes 2, and -1 becomes 0.
    currentPage_ = std::clamp(page, 0, PageCount - 1);
}

void MainWindowLogic::choosePeriod(int page, int choice)
{
    // std::array::at throws std::out_of_range for a page outside 0..2 instead of indexing past the
    // array.
    PageFilter& filter = filters_.at(page);
    filter.period = choice;
    // Choosing a period makes the dates follow it again, discarding dates set by hand.
    filter.datesFollowPeriod = true;
    filter.dates = PeriodRange(choice, session_.clock.now().date(), session_.settings);
    refillOrDownload(page);
    Q_EMIT changed();
}

void MainWindowLogic::setDates(int page, QDate from, QDate to)
{
    PageFilter& filter = filters_.at(page);
    // The same range set again returns early: there is no refill, and datesFollowPeriod stays as
    // it was.
    if (filter.dates == DateRange{from, to})
        return;
    filter.dates = {from, to};
    filter.datesFollowPeriod = false;
    // The department page waits for its refresh button.
    if (!loading_ && page != DepartmentPage)
        fillPage(page);
}

void MainWindowLogic::chooseState(int page, int value)
{
    filters_.at(page).state = value;
    refillOrDownload(page);
}

void MainWindowLogic::chooseRole(int page, int value)
{
    filters_.at(page).role = value;
    refillOrDownload(page);
}

void MainWindowLogic::setUnreadOnly(bool on)
{
    filters_.at(MyTasksPage).unreadOnly = on;
    refillOrDownload(MyTasksPage);
}

void MainWindowLogic::chooseSubject(int page, int id)
{
    filters_.at(page).subjectId = id;
    // A new subject always downloads, on both the colleague and the department page. downloadPage
    // then refills only if the download succeeded.
    if (!loading_)
        downloadPage(page);
}

void MainWindowLogic::refreshClicked(int page)
{
    // The own page downloads before it refills; the others go through refillOrDownload.
    if (page == MyTasksPage)
        downloadOwnTasksNow();
    else
        refillOrDownload(page);
}

void MainWindowLogic::deleteClicked(int page)
{
    // On the own page, ownTasksDownloaded also recomputes the reminders and emits ownTasksChanged;
    // the other pages only refill.
    DeleteSelectedTasks(session_, grids_.at(page));
    // Counts, numbering and reminders follow at once.
    if (page == MyTasksPage)
        ownTasksDownloaded();
    else
        fillPage(page);
}

std::optional<TaskOpening> MainWindowLogic::openSelected(int page)
{
    // The owner is the signed-in staff member on the own page; otherwise it is the colleague
    // page's chosen subject.
    const int owner = page == MyTasksPage ? session_.staff.StaffID : filters_.at(ColleaguePage).subjectId;
    std::optional<TaskOpening> opening = OpenTaskView(grids_.at(page), owner);
    if (!opening) {
        session_.prompter.message(page == MyTasksPage ? u"没有选定要修改的任务！"_s : u"没有选定要查看的任务！"_s);
        return opening;
    }
    // Only the own page tries to lock the task. OpenTaskForEdit returns the mode, and a download
    // it made refills the own page.
    if (page == MyTasksPage) {
        opening->table = TaskTableName(owner);
        bool downloaded = false;
        opening->mode = OpenTaskForEdit(session_, opening->taskId, &downloaded);
        if (downloaded)
            ownTasksDownloaded();
    }
    return opening;
}

TaskOpening MainWindowLogic::openOwnTask(int taskId)
{
    const int self = session_.staff.StaffID;
    bool downloaded = false;
    const TaskOpenMode mode = OpenTaskForEdit(session_, taskId, &downloaded);
    if (downloaded)
        ownTasksDownloaded();
    // Takes the same locking path as openSelected on the own page, but without needing a selected
    // row.
    return {taskId, TaskTableName(self), self, mode};
}

void MainWindowLogic::editorNotOpened(const TaskOpening& opening)
{
    // Only an Edit opening holds a server lock; view-only openings have nothing to release.
    if (opening.mode == TaskOpenMode::Edit)
        TaskUnlock(session_, opening.taskId);
}

void MainWindowLogic::taskSaved()
{
    fillPage(MyTasksPage);
    recomputeReminders();
    Q_EMIT ownTasksChanged();
}

void MainWindowLogic::editorOpened()
{
    ++openEditors_;
    Q_EMIT remindersChanged();
}

void MainWindowLogic::editorClosed()
{
    // Without the clamp, an unmatched close would make openEditors_ negative, and
    // reminderTimerRuns, which needs it to be 0, would stay false.
    openEditors_ = std::max(0, openEditors_ - 1);
    Q_EMIT remindersChanged();
}

bool MainWindowLogic::reminderTimerRuns() const
{
    // All four must hold: an armed reminder, no editor open, no reminder window and a valid
    // session.
    return reminders_.timerEnabled() && openEditors_ == 0 && !reminderWindowOpen_ && !signInLost_;
}

bool MainWindowLogic::routineTimerRuns() const
{
    return routine_.timerActive && !signInLost_;
}

QString MainWindowLogic::signInLostText(const QString& serverMessage)
{
    return u"登录已失效："_s + serverMessage + u"\n任务的自动下载、提醒和例行工作已停止，请重新登录！"_s;
}

void MainWindowLogic::signInRefused(const QString& message)
{
    // Only the first refusal acts; later ones from requests still in flight are ignored.
    if (signInLost_)
        return;
    signInLost_ = true;
    refusal_ = message;
    Q_EMIT timersStopped();
    Q_EMIT remindersChanged();
    Q_EMIT routineChanged();
    Q_EMIT changed();
    // Not from within the request that brought the refusal: its caller finishes first.
    QMetaObject::invokeMethod(this, &MainWindowLogic::askToSignInAgain, Qt::QueuedConnection);
}

void MainWindowLogic::askToSignInAgain()
{
    session_.prompter.message(signInLostText(refusal_));
    Q_EMIT signInAgainRequested();
}

void MainWindowLogic::recomputeReminders(bool force)
{
    // ComputeReminders reports whether the state changed, and the signal goes out only then.
    if (ComputeReminders(session_, reminders_, force, reminderWindowOpen_))
        Q_EMIT remindersChanged();
}

bool MainWindowLogic::reminderTick()
{
    if (signInLost_)
        return false;
    // Deletions and other windows may have changed the tasks since the last computation: a
    // window listing nothing must never open.
    recomputeReminders();
    // Decides from the freshly computed tag and next time against now; StopTimer also emits so the
    // form reads reminderTimerRuns again.
    switch (DecideReminderTick(reminders_.tag, reminders_.nextTime, session_.clock.now())) {
    case ReminderTick::StopTimer:
        Q_EMIT remindersChanged();
        return false;
    case ReminderTick::Wait:
        return false;
    case ReminderTick::ShowWindow:
        return true;
    }
    // Reached only for a value outside the enumerators.
    return false;
}

void MainWindowLogic::reminderWindowOpened()
{
    reminderWindowOpen_ = true;
    Q_EMIT remindersChanged();
}

void MainWindowLogic::reminderWindowClosed()
{
    reminderWindowOpen_ = false;
    // Forced, so the reminders are re-armed even where ComputeReminders would otherwise keep the
    // state.
    recomputeReminders(true);
    Q_EMIT remindersChanged();
}

void MainWindowLogic::ownTasksDownloaded()
{
    fillPage(MyTasksPage);
    recomputeReminders();
    Q_EMIT ownTasksChanged();
}

void MainWindowLogic::downloadOwnTasksNow()
{
    // A cancelled download leaves offline_ and lastSync_ as they were; the own page refills in
    // every case.
    const OwnTasksDownload download = DownloadOwnTasks(session_, true, &grids_.at(MyTasksPage));
    if (download.error != RequestError::Cancelled)
        noteDownload(download.ok);
    ownTasksDownloaded();
}

void MainWindowLogic::noteDownload(bool ok)
{
    // lastSync_ moves only on success, so the offline text still shows when tasks last came
    // through.
    offline_ = !ok;
    if (ok)
        lastSync_ = session_.clock.now();
    Q_EMIT changed();
}

QString MainWindowLogic::syncStatusText() const
{
    if (signInLost_)
        return u"登录已失效，请重新登录"_s;
    const QDateTime now = session_.clock.now();
    // Example: a sync today at 09:05 shows 09:05, and one from an earlier day shows the full date
    // and time. With no sync yet, the time is empty and the text without it is shown.
    const QString at = !lastSync_.isValid() ? QString()
                       : lastSync_.date() == now.date() ? lastSync_.toString(u"HH:mm"_s)
                                                         : lastSync_.toString(u"yyyy-MM-dd HH:mm"_s);
    if (offline_)
        return at.isEmpty() ? u"离线：服务器无应答"_s : u"离线：服务器无应答（上次同步 "_s + at + u"）"_s;
    return at.isEmpty() ? u"正在同步任务…"_s : u"任务已同步 "_s + at;
}

void MainWindowLogic::routineTick()
{
    if (signInLost_)
        return;
    // routine_ is replaced by whatever GenerateDueRoutineTask returns, whether or not it reported
    // a refusal.
    if (RoutineTaskDue(routine_, session_.clock.now())) {
        QString refusal;
        routine_ = GenerateDueRoutineTask(session_, routine_.nextDueId, &refusal);
        // Told once, in the tray: nobody asked for this work, so no box interrupts the user.
        if (!refusal.isEmpty())
            tray_.PostNotice(u"例行工作未能生成"_s, refusal, false);
        Q_EMIT routineChanged();
    }
}

void MainWindowLogic::routineScheduleChanged()
{
    routine_ = ScheduleNextDue(session_);
    Q_EMIT routineChanged();
}

// The own and colleague pages refill from their tables; the department page downloads.
void MainWindowLogic::refillOrDownload(int page)
{
    // While loading, nothing fills here; load() fills the own page itself after loading_ drops.
    if (loading_)
        return;
    if (page == DepartmentPage)
        downloadPage(page);
    else
        fillPage(page);
}

void MainWindowLogic::fillPage(int page)
{
    PageFilter& filter = filters_.at(page);
    // Example: a window left open past midnight gets the new day's range for its period on the
    // next refill; dates set by hand are kept.
    if (filter.datesFollowPeriod)
        filter.dates = PeriodRange(filter.period, session_.clock.now().date(), session_.settings);
    // The own page lists the signed-in staff member; the others list their chosen subject, 0 if
    // none.
    const int id = page == MyTasksPage ? session_.staff.StaffID : filter.subjectId;
    const TaskListFill fill = FillTaskGrid(session_, grids_.at(page), TaskPage(page), id,
                                           {filter.dates.from, filter.dates.to, filter.state, filter.role,
                                            filter.unreadOnly});
    countTexts_.at(page) = fill.countText;
    emptyHints_.at(page) = fill.emptyHint;
    Q_EMIT changed();
}

void MainWindowLogic::downloadPage(int page)
{
    const int id = filters_.at(page).subjectId;
    // Only the colleague page downloads one person's tasks; any other page downloads a
    // department's.
    const bool downloaded =
        page == ColleaguePage ? DownloadStaffTasks(session_, id) : DownloadDeptTasks(session_, id);
    if (downloaded)
        fillPage(page);
}

void MainWindowLogic::search(int page, const QString& keyword)
{
    SearchGrid(grids_.at(page), keyword, session_.prompter);
}

const OrgTree& MainWindowLogic::tree() const
{
    return session_.organisation.Tree;
}

void MainWindowLogic::expandAll()
{
    // Every node is expanded, staff nodes included.
    for (OrgTreeNode& node : session_.organisation.Tree)
        node.expanded = true;
    Q_EMIT expansionChanged();
}

void MainWindowLogic::showDepartments()
{
    ShowDepartmentStructure(session_.organisation.Tree);
    Q_EMIT expansionChanged();
}

void MainWindowLogic::refreshTree()
{
    DownloadOrganisation(session_);
    // The boxes, the chosen subjects and the tree follow the new download.
    organisationChanged();
}

void MainWindowLogic::organisationChanged()
{
    refreshOrganisationBoxes();
    Q_EMIT treeChanged();
    Q_EMIT changed();
}

void MainWindowLogic::showStaffTasks(int staffId)
{
    setCurrentPage(ColleaguePage);
    // The page switches first; chooseSubject then downloads the tasks unless loading is in
    // progress.
    chooseSubject(ColleaguePage, staffId);
    Q_EMIT changed();
}

void MainWindowLogic::showDepartmentTasks(int deptId)
{
    setCurrentPage(DepartmentPage);
    chooseSubject(DepartmentPage, deptId);
    Q_EMIT changed();
}

void MainWindowLogic::refreshOrganisationBoxes()
{
    colleagues_ = ViewableColleagues(session_);
    departments_ = ViewableDepartments(session_);
    // A choice that is no longer offered is dropped.
    const auto stillListed = [](int current, const QList<OrgBoxItem>& items) {
        // Returns the current id when the new list still holds it, otherwise 0. Example: colleague
        // 12 is chosen, and a list without 12 resets the choice to 0.
        return std::any_of(items.begin(), items.end(), [&](const OrgBoxItem& i) { return i.id == current; }) ? current : 0;
    };
    filters_.at(ColleaguePage).subjectId = stillListed(filters_.at(ColleaguePage).subjectId, colleagues_);
    filters_.at(DepartmentPage).subjectId = stillListed(filters_.at(DepartmentPage).subjectId, departments_);
}

MainWindowLogic::CommandState MainWindowLogic::adminCommandState() const
{
    // Administrators see and use the commands. Others see them disabled when the setting is not 0,
    // and do not see them at all when it is 0.
    if (session_.staff.IsAdmin)
        return {};
    // The settings dialog writes the index of its option: 0 "不显示", 1 "显示无效状态".
    if (session_.settings.number(HideRestrictedSetting) == 0)
        return {false, false};
    return {true, false};
}

QString MainWindowLogic::bulletinToolTip() const
{
    return u"公告栏：点击上传/更新公告内容，并查看公告全文"_s;
}

void MainWindowLogic::announcementChanged()
{
    bulletin_ = GetParam(session_.db, ParamName::Announcement);
    Q_EMIT changed();
}

int MainWindowLogic::fontSize() const
{
    const int size = static_cast<int>(session_.settings.number(FontSizeSetting));
    // Any value not above 0 falls back to size 9.
    return size > 0 ? size : 9;
}

void MainWindowLogic::hideTips()
{
    tipsVisible_ = false;
    Q_EMIT changed();
}

void MainWindowLogic::clearOBJTick()
{
    if (signInLost_)
        return;
    if (!logoFetched_) {
        // Marked before the download: its wait lets further ticks run.
        logoFetched_ = true;
        refreshLogo();
    }
    // The scheduler decides from now and the download interval setting. When a download is due,
    // the form hears of it first, and the own page refills only when BackgroundTaskDownload
    // returns true.
    if (scheduler_.tick(session_.clock.now(), session_.settings.number(DownloadIntervalSetting))) {
        Q_EMIT taskDownloadDue();
        if (BackgroundTaskDownload(session_, down_, grids_.at(MyTasksPage)))
            fillPage(MyTasksPage);
    }
}

void MainWindowLogic::refreshLogo()
{
    // With auto-update on, administrators also get a tool tip, and an empty download keeps the
    // previous picture; with it off, the picture comes from LogoToShow.
    if (LogoAutoUpdate(session_.db)) {
        if (session_.staff.IsAdmin)
            logoToolTip_ = ::LogoToolTip(LogoAddress(session_));
        const QString logo = DownloadLogo(session_, session_.db.dataDir());
        if (!logo.isEmpty())
            logoPicture_ = logo;
    } else {
        logoPicture_ = LogoToShow(session_.db, {});
    }
    Q_EMIT changed();
}

bool MainWindowLogic::logoAutoUpdate() const
{
    return LogoAutoUpdate(session_.db);
}

void MainWindowLogic::switchLogoAutoUpdate()
{
    const bool on = !logoAutoUpdate();
    // A failed write changes nothing; switching off also stops here, so the current picture stays.
    if (!SetParam(session_.db, ParamName::LogoAutoUpdate, on ? u"0"_s : u"1"_s) || !on)
        return;
    // The first tick of ClearOBJ need not fetch it again.
    logoFetched_ = true;
    refreshLogo();
}

void MainWindowLogic::chooseLogo(const QString& path)
{
    const QString picture = ChooseLogo(session_, path);
    // An empty result keeps the current picture.
    if (picture.isEmpty())
        return;
    logoPicture_ = picture;
    Q_EMIT changed();
}

void MainWindowLogic::settingsChanged()
{
    fillPage(MyTasksPage);
    // A page that never showed anyone's tasks stays empty.
    for (const int page : {ColleaguePage, DepartmentPage})
        if (filters_.at(page).subjectId != 0)
            fillPage(page);
    recomputeReminders();
    Q_EMIT changed();
}

void MainWindowLogic::updateCompanyClicked()
{
    UpdateCompany(session_);
}

void MainWindowLogic::resetData()
{
    // Nothing is dropped unless the user confirms.
    if (!session_.prompter.askYesNo(u"清空数据将删除本机保存的工作任务、部门任务和例行工作计划，确定要清空吗？"_s))
        return;
    LocalDatabase& db = session_.db;
    // Local tables whose names start with these prefixes are dropped, and then the database is
    // compacted.
    for (const QString& prefix : {u"0"_s, u"T_"_s, u"D_"_s})
        db.DropTablesByPrefix(prefix);
    CompactLocalDatabase(db);
    // The grids are emptied so that no rows from the dropped tables stay on screen.
    for (GridModel& grid : grids_)
        grid.clearRows();
    // The own task and schedule tables are made again from their templates before the own page
    // refills from them.
    ensureOwnTables();
    fillPage(MyTasksPage);
    recomputeReminders();
    routineScheduleChanged();
}

void MainWindowLogic::downloadNow()
{
    downloadOwnTasksNow();
}

bool MainWindowLogic::closeRequested(bool dontCancel)
{
    // Stored on every request, also when the window only minimises.
    SetParam(session_.db, ParamName::SplitterPosition, QString::number(splitterLeft_));
    if (!dontCancel)
        return false;
    // The tray icon is removed only on a real close.
    tray_.removeTrayIcon();
    return true;
}
