#pragma once

#include "ui/MainWindowLogic.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>

class RoutineTasksWindow;
class GridView;
class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTimer;
class QTreeWidget;
class Session;
class SplitStrip;
class ReminderWindow;
class TrayIcon;
class UpdatedTasksWindow;

// The main window. Its rules live in MainWindowLogic; this form lays out the controls,
// forwards what the user does and shows the logic's state. Loading happens on creation.
class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    // trayIconWanted: the command line does not say "NO"; the icon also needs a tray on
    // the desktop.
    MainWindow(Session& session, bool trayIconWanted, QWidget* parent = nullptr);

    MainWindowLogic& logic() { return logic_; }
    TrayIcon& trayIcon() const { return *tray_; }
    void removeTrayIcon();

    QLabel* iTit = nullptr;
    QWidget* FTV = nullptr;
    QTreeWidget* TV = nullptr;
    QList<QPushButton*> ZB;
    SplitStrip* SplitBar = nullptr;
    QTabWidget* SST = nullptr;
    QList<QWidget*> FRM;
    QList<GridView*> MSF;
    QList<QLineEdit*> Search;
    // 0..10; there is no CMB(7), its entry is null.
    QList<QComboBox*> CMB;
    QList<QDateEdit*> DTP;
    QList<QLabel*> RecDisp;
    // Over each grid while it lists nothing: why.
    QList<QLabel*> EmptyHints;
    // When the own tasks last came through, or that the server does not answer.
    QLabel* SyncStatus = nullptr;
    QList<QCheckBox*> CHK;
    // Only the buttons whose commands exist; the others are null.
    QList<QPushButton*> EB;
    QLineEdit* sBtn = nullptr;
    QList<QLabel*> Pic;
    QLabel* PL = nullptr;

    QTimer* ClearOBJ = nullptr;
    QTimer* TKRemin = nullptr;
    QTimer* TNewTask = nullptr;
    QTimer* DragTimer = nullptr;
    QTimer* IconFlash = nullptr;

    QList<QAction*> mFile;
    QList<QAction*> mSet;

Q_SIGNALS:
    void logOffRequested();
    void exitRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createLeftPane(QWidget* client);
    void createPages();
    void createMenus();
    void createTimers();
    void createTips(QWidget* client);
    QComboBox* addCombo(int index, QWidget* page);
    QComboBox* addSubjectBox(int index, QWidget* page);
    void connectPageControls();
    void refresh();
    void refreshTray();
    void rebuildTree();
    void applyExpansion();
    void refillSubjectBoxes();
    void layoutControls();
    // Opens the editor on a task, or on a new one without.
    void openEditor(const std::optional<TaskOpening>& opening);
    // The selected task of a page, when there is one.
    void openSelected(int page);
    void openOwnTask(int taskId);
    // One reminder, updated-tasks and routine-task window at a time.
    void openReminderWindow();
    void openUpdatedTasks();
    void openRoutineTasks();
    // Open lists of own tasks show a save or download.
    void refreshTaskWindows();
    // TKRemin and TNewTask run as the logic says.
    void syncTimers();

    Session& session_;
    MainWindowLogic logic_;
    TrayIcon* tray_ = nullptr;
    QWidget* client_ = nullptr;
    QString shownLogo_;
    QList<QAction*> adminCommands_;
    QList<QPushButton*> adminButtons_;
    QPointer<ReminderWindow> reminderWindow_;
    QPointer<UpdatedTasksWindow> updatedTasks_;
    QPointer<RoutineTasksWindow> routineTasks_;
};
