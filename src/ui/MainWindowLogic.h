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

    static QString DesignCaption();  // "Zentrel工作项目管理软件3.03"
    static QString TipsText();

    // The load order of the window; steps of features not present are not part of it.
    void Load();
    bool Loading() const { return loading_; }

    QString Caption() const { return caption_; }
    int CurrentPage() const { return currentPage_; }
    void SetCurrentPage(int page);
    GridModel& Grid(int page) { return grids_.at(page); }

    const PageFilter& Filter(int page) const { return filters_.at(page); }
    void ChoosePeriod(int page, int choice);
    void SetDates(int page, QDate from, QDate to);
    void ChooseState(int page, int value);
    void ChooseRole(int page, int value);
    void SetUnreadOnly(bool on);
    void ChooseSubject(int page, int id);
    // Entries of the colleague box CMB(2) and the department box CMB(8).
    const QList<OrgBoxItem>& Colleagues() const { return colleagues_; }
    const QList<OrgBoxItem>& Departments() const { return departments_; }
    // Keyword search in a page's grid (Enter in Search(i)).
    void Search(int page, const QString& keyword);
    // The refresh buttons: EB(6) downloads the own tasks now and refills, reporting a
    // failure; EB(7) refills the colleague page from its table; EB(4) downloads the
    // department's tasks first.
    void RefreshClicked(int page);
    // The delete buttons EB(2), EB(9) and EB(10): the page's selected tasks are deleted on
    // the server, then from the grid and its table.
    void DeleteClicked(int page);
    // EB(1), EB(3), EB(8) and a double click on a row: the task of the page's selected row for
    // the editor. The own page takes the server lock and falls back to view-only when it is
    // refused; the others open view-only, as the colleague chosen on page 1. Without a
    // selected task the user is told so and nothing opens.
    std::optional<TaskOpening> OpenSelected(int page);
    // A task of the reminder or updated-tasks window: an own task, opened with the lock like
    // the selected row of the own page.
    TaskOpening OpenOwnTask(int taskId);
    // An editor that could not load its task hands back the lock taken for it.
    void EditorNotOpened(const TaskOpening& opening);
    // A save in an editor: the own list shows the task at once and the reminders follow it.
    void TaskSaved();
    void EditorOpened();
    void EditorClosed();
    // The page's count label, "显示任务数/总任务数：" + shown/total.
    QString CountText(int page) const { return countTexts_.at(page); }
    // What the page's grid shows over its empty rows (why nothing is listed); empty while
    // tasks are listed.
    QString EmptyListHint(int page) const { return emptyHints_.at(page); }

    // The state of the own table's download, for the status line: when it last came
    // through, or that the server does not answer.
    QString SyncStatusText() const;
    bool Offline() const { return offline_; }

    const OrgTree& Tree() const;
    void ExpandAll();        // ZB(0)
    void ShowDepartments();  // ZB(1): the department structure without staff
    void RefreshTree();      // ZB(2)

    int SplitterLeft() const { return splitterLeft_; }
    // The splitter follows the cursor, inside the window.
    void DragSplitter(int cursorX, int windowWidth, int splitterWidth);

    CommandState AdminCommandState() const;

    QString Bulletin() const { return bulletin_; }
    QString BulletinToolTip() const;
    // "字体大小" in points, for the bulletin and the task grids.
    int FontSize() const;

    bool TipsVisible() const { return tipsVisible_; }
    void HideTips();

    // The picture the title shows (empty: the designed one) and its tool tip.
    QString LogoPicture() const { return logoPicture_; }
    QString LogoToolTip() const { return logoToolTip_; }

    TrayNotices& Tray() { return tray_; }
    // A minimised window lives on as the tray icon; without one it stays in the task bar.
    bool HidesWhenMinimised() const { return tray_.IconAdded(); }

    // ClearOBJ: the first tick fetches the logo; every tick asks the download scheduler.
    void ClearOBJTick();
    const DownloadScheduler& Scheduler() const { return scheduler_; }

    // Reminders: the state TKRemin carries. The timer runs while a reminder is armed, except
    // while an editor or the reminder window is open.
    const ReminderState& Reminders() const { return reminders_; }
    bool ReminderTimerRuns() const;
    // Unless force is set, the state stays while the reminder window is open.
    void RecomputeReminders(bool force = false);
    // TKRemin: true when the reminder window is to open now.
    bool ReminderTick();
    void ReminderWindowOpened();
    // Re-arms the reminders, forced.
    void ReminderWindowClosed();

    // Routine tasks: the earliest schedule entry TNewTask waits for.
    const RoutineSchedule& Routine() const { return routine_; }
    // TNewTask: raises the routine task that has fallen due.
    void RoutineTick();
    // The schedule was edited (the routine-task window closed).
    void RoutineScheduleChanged();

    // Menu "设置".
    void UpdateCompanyClicked();  // "企业更新"
    void ResetData();             // "清空数据"
    void DownloadNow();           // "立即更新": downloads the own tasks now, as EB(6) does

    // A close request: the splitter position is stored. True when the window may close
    // (the mark "DontCancel" that log-off and exit give); otherwise it only minimises.
    bool CloseRequested(bool dontCancel);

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

private:
    void EnsureOwnTables();
    // A download brought new or changed own tasks.
    void OwnTasksDownloaded();
    // The own table downloaded now, with the progress window; a failure is reported.
    void DownloadOwnTasksNow();
    void NoteDownload(bool ok);
    // Refills the page's grid from its table.
    void FillPage(int page);
    // Downloads the colleague's or department's tasks, then refills; a refused download
    // leaves the page as it was.
    void DownloadPage(int page);
    void RefillOrDownload(int page);
    void RefreshOrganisationBoxes();
    void RefreshLogo();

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
};

// The splitter's left edge for a wanted one: from 0 to the window's width less the
// splitter's.
int ClampSplitterLeft(int wanted, int windowWidth, int splitterWidth);

// The first-run tips show once, to an administrator whose tree is still nearly empty.
bool TipsDue(const QString& tipsParam, qsizetype treeNodes, bool isAdmin);

// ZB(1): every node collapsed, then the parent of every department node expanded.
void ShowDepartmentStructure(OrgTree& tree);
