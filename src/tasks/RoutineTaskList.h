#pragma once

#include "store/GridModel.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

class Session;

// The rules of the routine-task window RoutineTasksWindow: the user's schedule entries in a grid, a
// tab strip over their next due time, and the commands of its buttons and popup menu.
class RoutineTaskList {
public:
    enum Tab { AllTab, TodayTab, WeekTab, MonthTab, LaterTab };
    enum Command { NewCommand, ModifyCommand, DeleteCommand, SearchCommand, RefreshCommand };

    struct Period {
        QDateTime from;
        QDateTime to;  // not included
    };

    // What a command leaves to the window: opening the template editor for an entry
    // (0 for a new one).
    struct CommandResult {
        bool openEditor = false;
        int entryId = 0;
    };

    static const QStringList& tabTitles();
    static const QStringList& commandTexts();
    // The due times a tab lists; nothing for the tab that lists every entry.
    static std::optional<Period> tabPeriod(int tab, const QDateTime& now);

    explicit RoutineTaskList(Session& session);

    GridModel& grid() { return grid_; }
    int currentTab() const { return tab_; }
    void setTab(int tab);
    // Refills the grid for the current tab, latest due time first, the first row current.
    void refill();
    CommandResult execute(int command, const QString& keyword = {});
    // A row activated in the grid: it becomes current and is modified.
    CommandResult activate(int row);
    // The schedule entry of the current row; 0 when there is none.
    int currentEntry() const;
    // Deletes the selected entries with their templates after asking; false when nothing went.
    bool deleteSelected();

private:
    Session& session_;
    GridModel grid_;
    int tab_ = AllTab;
};
