#pragma once

#include "tasks/RoutineTaskList.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class GridView;
class QLineEdit;
class QMenu;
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
    QTabBar* tabs_ = nullptr;
    GridView* grid_ = nullptr;
    // The commands by RoutineTaskList::Command are buttons "EB_n" and popup items "mPop_n".
    QMenu* popupMenu_ = nullptr;
    QLineEdit* searchBox_ = nullptr;
};
