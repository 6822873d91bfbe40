#pragma once

#include "tasks/RoutineTaskList.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class GridView;
class QAction;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabBar;
class Session;
class TemplateEditorWindow;

// The routine-task window: the user's schedule entries, filtered by the tab strip, with the
// commands new, modify, delete, search and refresh on buttons and in the grid's popup menu.
// Its rules live in RoutineTaskList.
class RoutineTasksWindow final : public QWidget {
    Q_OBJECT
public:
    explicit RoutineTasksWindow(Session& session, QWidget* parent = nullptr);

    QTabBar* TabStrip = nullptr;
    GridView* MSF = nullptr;
    QLineEdit* SearchText = nullptr;
    // The commands by RoutineTaskList::Command, as buttons and as popup menu items.
    QList<QPushButton*> EB;
    QMenu* PopMenu = nullptr;
    QList<QAction*> mPop;

    RoutineTaskList& list() { return list_; }
    // The template editor this window opened; null when none is open.
    TemplateEditorWindow* editor() const;
    void run(int command);

Q_SIGNALS:
    // The window closed: schedule changes are to take effect.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void openEditor(int entryId);

    Session& session_;
    RoutineTaskList list_;
    QPointer<TemplateEditorWindow> editor_;
};
