#pragma once

#include "org/Organisation.h"
#include "store/GridModel.h"
#include "tasks/Reminders.h"
#include "tasks/RoutineTasks.h"
#include "tasks/TaskDownload.h"
#include "tasks/TaskLocking.h"
#include "ui/DownloadScheduler.h"
#include "ui/ListFilters.h"
#include "ui/TrayNotices.h"

#include <QObject>
#include <QString>

#include <algorithm>
#include <array>
#include <optional>

class Session;

// Every rule of the main window MainWindow: what it loads and in which order, the filters of the
// three task pages, the splitter, the tree buttons, the rights on its commands, the
// first-run tips, the bulletin, the logo, its timer ticks and its close rules. The form
// shows this state and forwards what the user does.
class MainWindowLogic : public QObject {
    Q_OBJECT
public:
    enum Page { MyTasksPage = 0, ColleaguePage = 1, DepartmentPage = 2 };
    static constexpr int PageCount = 3;
    // The splitter's left edge before one was stored, in pixels.
    static constexpr int DesignSplitterLeft = 220;

    // The filters of one task page, read by the list fill. subjectId is the colleague
    // (page 1) or department (page 2) chosen; the own page leaves it 0.
    struct PageFilter {
        int period = AllPeriod;
        // The dates follow the period, computed afresh at every refill (the window may live
        // for days); dates the user sets stay as set.
        bool datesFollowPeriod = true;
        int state = -1;
        int role = -1;
        DateRange dates;
        bool unreadOnly = false;
        int subjectId = 0;
    };

    // How the commands reserved for administrators appear (SetMenuRight).
    struct CommandState {
        bool visible = true;
        bool enabled = true;
    };

    // withTrayIcon: the command line allows a tray icon and the desktop has a tray.
    MainWindowLogic(Session& session, bool withTrayIcon, QObject* parent = nullptr);
    ~MainWindowLogic() override;

    static QString designCaption();  // "Zentrel工作项目管理软件3.03"
    static QString tipsText();

    // The load order of the window; steps of features not present are not part of it. From
    // here on a refusal of the session's password by the server ends the polling (signInLost).
    void load();
    bool loading() const { return loading_; }

    QString caption() const { return caption_; }
    int currentPage() const { return currentPage_; }
    void setCurrentPage(int page);
    GridModel& grid(int page) { return grids_.at(page); }

    const PageFilter& filter(int page) const { return filters_.at(page); }
    void choosePeriod(int page, int choice);
    void setDates(int page, QDate from, QDate to);
    void chooseState(int page, int value);
    void chooseRole(int page, int value);
    void setUnreadOnly(bool on);
    void chooseSubject(int page, int id);
    // Entries of the colleague box CMB(2) and the department box CMB(8).
    const QList<OrgBoxItem>& colleagues() const { return colleagues_; }
    const QList<OrgBoxItem>& departments() const { return departments_; }
    // Keyword search in a page's grid (Enter in search(i)).
    void search(int page, const QString& keyword);
    // The refresh buttons: EB(6) downloads the own tasks now and refills, reporting a
    // failure; EB(7) refills the colleague page from its table; EB(4) downloads the
    // department's tasks first.
    void refreshClicked(int page);
    // The delete buttons EB(2), EB(9) and EB(10): the page's selected tasks are deleted on
    // the server, then from the grid and its table.
    void deleteClicked(int page);
    // EB(1), EB(3), EB(8) and a double click on a row: the task of the page's selected row for
    // the editor. The own page takes the server lock and falls back to view-only when it is
    // refused; the others open view-only, as the colleague chosen on page 1. Without a
    // selected task the user is told so and nothing opens.
    std::optional<TaskOpening> openSelected(int page);
    // A task of the reminder or updated-tasks window: an own task, opened with the lock like
    // the selected row of the own page.
    TaskOpening openOwnTask(int taskId);
    // An editor that could not load its task hands back the lock taken for it.
    void editorNotOpened(const TaskOpening& opening);
    // A save in an editor: the own list shows the task at once and the reminders follow it.
    void taskSaved();
    void editorOpened();
    void editorClosed();
    // The page's count label, "显示任务数/总任务数：" + shown/total.
    QString countText(int page) const { return countTexts_.at(page); }
    // What the page's grid shows over its empty rows (why nothing is listed); empty while
    // tasks are listed.
    QString emptyListHint(int page) const { return emptyHints_.at(page); }

    // The state of the own table's download, for the status line: when it last came
    // through, or that the server does not answer.
    QString syncStatusText() const;
    bool offline() const { return offline_; }

    const OrgTree& tree() const;
    // The organisation was downloaded again or its tree rebuilt: the selector boxes and the
    // tree follow.
    void organisationChanged();
    // The tree's "用户任务" and "部门任务": the page of the colleague or department.
    void showStaffTasks(int staffId);
    void showDepartmentTasks(int deptId);
    void expandAll();        // ZB(0)
    void showDepartments();  // ZB(1): the department structure without staff
    void refreshTree();      // ZB(2)

    // Where the split between tree and pages stands, in pixels from the left; stored as
    // "分隔位置" when the window closes.
    int splitterLeft() const { return splitterLeft_; }
    void setSplitterLeft(int left) { splitterLeft_ = std::max(0, left); }

    CommandState adminCommandState() const;

    QString bulletin() const { return bulletin_; }
    QString bulletinToolTip() const;
    // The announcement window closed: the bulletin shows the stored "公告内容".
    void announcementChanged();
    // "字体大小" in points, for the bulletin and the task grids.
    int fontSize() const;

    bool tipsVisible() const { return tipsVisible_; }
    void hideTips();

    // The picture the title shows (empty: the designed one) and its tool tip.
    QString logoPicture() const { return logoPicture_; }
    QString logoToolTip() const { return logoToolTip_; }
    // The logo menu: "自动更新" is checked while the server's logo is fetched.
    bool logoAutoUpdate() const;
    // "自动更新" chosen: switched off, the picture stays; switched on, the server's logo is
    // fetched at once.
    void switchLogoAutoUpdate();
    // "自定义图片": ChooseLogo, and the title shows the picture.
    void chooseLogo(const QString& path = {});

    TrayNotices& tray() { return tray_; }
    // A minimised window lives on as the tray icon; without one it stays in the task bar.
    bool hidesWhenMinimised() const { return tray_.iconAdded(); }

    // ClearOBJ: the first tick fetches the logo; every tick asks the download scheduler.
    void clearOBJTick();
    const DownloadScheduler& scheduler() const { return scheduler_; }

    // Reminders: the state TKRemin carries. The timer runs while a reminder is armed, except
    // while an editor or the reminder window is open.
    const ReminderState& reminders() const { return reminders_; }
    bool reminderTimerRuns() const;
    // Unless force is set, the state stays while the reminder window is open.
    void recomputeReminders(bool force = false);
    // TKRemin: true when the reminder window is to open now.
    bool reminderTick();
    void reminderWindowOpened();
    // Re-arms the reminders, forced.
    void reminderWindowClosed();

    // Routine tasks: the earliest schedule entry TNewTask waits for.
    const RoutineSchedule& routine() const { return routine_; }
    // TNewTask runs while a schedule entry waits.
    bool routineTimerRuns() const;
    // TNewTask: raises the routine task that has fallen due.
    void routineTick();
    // The schedule was edited (the routine-task window closed).
    void routineScheduleChanged();

    // The settings were saved or the task grid's columns chosen: the pages show the new
    // colours, date formats, columns and font at once, and the reminders follow the new lead
    // times and count.
    void settingsChanged();

    // Menu "设置".
    void updateCompanyClicked();  // "企业更新"
    void resetData();             // "清空数据"
    void downloadNow();           // "立即更新": downloads the own tasks now, as EB(6) does

    // The server refused the company token or the staff credentials of this session (the
    // password was changed elsewhere): every timer stopped, nothing is asked of the server any
    // more, and the user is told once and asked to sign in again (signInAgainRequested).
    bool signInLost() const { return signInLost_; }
    // What the user is told, with the server's message.
    static QString signInLostText(const QString& serverMessage);
    // Whether the tray icon's flash timer may run.
    bool flashTimerRuns() const { return tray_.flashing() && !signInLost_; }

    // A close request: the splitter position is stored. True when the window may close
    // (the mark "DontCancel" that log-off and exit give); otherwise it only minimises.
    bool closeRequested(bool dontCancel);

Q_SIGNALS:
    void changed();
    void treeChanged();
    void expansionChanged();
    // Step 7 of the load: ClearOBJ starts ticking.
    void schedulerStarted();
    // The background task download is due.
    void taskDownloadDue();
    // The own tasks changed by a save or a download: open lists of them refresh.
    void ownTasksChanged();
    // The reminder state or whether TKRemin runs changed.
    void remindersChanged();
    // The routine schedule's next entry or whether TNewTask runs changed.
    void routineChanged();
    // The server refused the session's password: every timer of the window stops for good.
    void timersStopped();
    // After the user was told (once): the program's own sign-in path takes over (log-off,
    // then the login window).
    void signInAgainRequested();

private:
    // The request layer saw the first refusal; the user is told once the request has returned.
    void signInRefused(const QString& message);
    void askToSignInAgain();
    void ensureOwnTables();
    // A download brought new or changed own tasks.
    void ownTasksDownloaded();
    // The own table downloaded now, with the progress window; a failure is reported.
    void downloadOwnTasksNow();
    void noteDownload(bool ok);
    // Refills the page's grid from its table.
    void fillPage(int page);
    // Downloads the colleague's or department's tasks, then refills; a refused download
    // leaves the page as it was.
    void downloadPage(int page);
    void refillOrDownload(int page);
    void refreshOrganisationBoxes();
    void refreshLogo();

    Session& session_;
    bool withTrayIcon_;
    bool loading_ = false;
    QString caption_;
    int currentPage_ = MyTasksPage;
    std::array<GridModel, PageCount> grids_;
    std::array<PageFilter, PageCount> filters_;
    QList<OrgBoxItem> colleagues_;
    QList<OrgBoxItem> departments_;
    int splitterLeft_ = DesignSplitterLeft;
    QString bulletin_;
    bool tipsVisible_ = false;
    bool logoFetched_ = false;  // "HaveDown"
    QString logoPicture_;
    QString logoToolTip_;
    DownloadScheduler scheduler_;
    TrayNotices tray_;
    TaskDownloader down_;
    std::array<QString, PageCount> countTexts_;
    std::array<QString, PageCount> emptyHints_;
    QDateTime lastSync_;
    bool offline_ = false;
    int openEditors_ = 0;
    ReminderState reminders_;
    bool reminderWindowOpen_ = false;
    RoutineSchedule routine_;
    bool signInLost_ = false;
    QString refusal_;
};

// The first-run tips show once, to an administrator whose tree is still nearly empty.
bool TipsDue(const QString& tipsParam, qsizetype treeNodes, bool isAdmin);

// ZB(1): every node collapsed, then the parent of every department node expanded.
void ShowDepartmentStructure(OrgTree& tree);
