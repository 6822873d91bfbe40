#pragma once

#include "org/AccountChanges.h"
#include "store/forms/CloseOtherForms.h"
#include "ui/MainWindowLogic.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>

#include <array>

class AdministratorsWindow;
class ContextMenus;
class DocumentLibraryWindow;
class DragTree;
class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTimer;
class ReminderWindow;
class RoutineTasksWindow;
class Session;
class StaffOrderWindow;
class TaskPageView;
class TrayIcon;
class UpdatedTasksWindow;
class ViewRightsWindow;

// The main window. Its rules live in MainWindowLogic; this form lays out the controls,
// forwards what the user does and shows the logic's state. Loading happens on creation.
// The described names of controls and timers live on as objectNames ("TV", "sBtn",
// "TKRemin", ...).
class MainWindow final : public QMainWindow, public ClosesForGood {
    Q_OBJECT
public:
    // trayIconWanted: the command line does not say "NO"; the icon also needs a tray on
    // the desktop.
    MainWindow(Session& session, bool trayIconWanted, QWidget* parent = nullptr);

    MainWindowLogic& logic() { return logic_; }
    ContextMenus& contextMenus() const { return *contextMenus_; }
    TrayIcon& trayIcon() const { return *tray_; }
    void removeTrayIcon();
    // Log-off and exit: the close box only hides the window in the tray.
    void closeForGood() override;

Q_SIGNALS:
    void logOffRequested();
    void exitRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* createTreePane();
    QWidget* createPages();
    void createMenus();
    void createTimers();
    void createTips(QWidget* over);
    void refresh();
    void refreshTray();
    void rebuildTree();
    void applyExpansion();
    void placeTips();
    // Opens the editor on a task, or on a new one without.
    void openEditor(const std::optional<TaskOpening>& opening);
    // The selected task of a page, when there is one.
    void openSelected(int page);
    void openOwnTask(int taskId);
    // One reminder, updated-tasks and routine-task window at a time.
    void openReminderWindow();
    void openUpdatedTasks();
    void openRoutineTasks();
    // The administration windows of the menus "设置" and "权限设置".
    void openPasswordDialog(PasswordKind kind);
    void openStaffOrder();
    // The settings dialog; what it saves shows at once.
    void openSettings();
    void openViewRights();
    void openAdministrators();
    // FBtn, from a click on the bulletin; the bulletin follows.
    void openAnnouncement();
    // Rightform.
    void openAbout();
    // One library window at a time.
    void openLibrary();
    // Open lists of own tasks show a save or download.
    void refreshTaskWindows();
    // TKRemin and TNewTask run as the logic says.
    void syncTimers();
    // The server refused the session's password: ClearOBJ, TKRemin, TNewTask and IconFlash
    // stop for good.
    void stopTimers();

    Session& session_;
    MainWindowLogic logic_;
    TrayIcon* tray_ = nullptr;
    ContextMenus* contextMenus_ = nullptr;
    bool closingForGood_ = false;

    QLabel* titlePicture_ = nullptr;
    QString shownLogo_;
    DragTree* tree_ = nullptr;
    QSplitter* splitter_ = nullptr;
    bool splitterPlaced_ = false;
    QTabWidget* pageTabs_ = nullptr;
    std::array<TaskPageView*, MainWindowLogic::PageCount> pages_{};
    QLineEdit* bulletin_ = nullptr;
    QLabel* tipsPanel_ = nullptr;
    QLabel* syncStatus_ = nullptr;
    QList<QAction*> adminCommands_;

    QTimer* downloadTimer_ = nullptr;
    QTimer* reminderTimer_ = nullptr;
    QTimer* routineTimer_ = nullptr;
    QTimer* flashTimer_ = nullptr;

    QPointer<ReminderWindow> reminderWindow_;
    QPointer<UpdatedTasksWindow> updatedTasks_;
    QPointer<RoutineTasksWindow> routineTasks_;
    QPointer<StaffOrderWindow> staffOrder_;
    QPointer<ViewRightsWindow> viewRights_;
    QPointer<AdministratorsWindow> administrators_;
    QPointer<DocumentLibraryWindow> library_;
};
