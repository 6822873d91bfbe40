#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QtGlobal>

class GridModel;
class Session;

// The three task pages of the main window.
enum TaskPage { OwnTasksPage = 0, ColleagueTasksPage = 1, DeptTasksPage = 2 };

// The filters of one task page. Values below 0 mean "所有任务".
struct TaskListFilter {
    QDate from;  // listed: due on or after from ...
    QDate to;    // ... and raised before the end of to
    int state = -1;
    int role = -1;          // pages 0 and 1: the role the page's staff member holds
    bool unreadOnly = false;  // page 0: "只显示未打开过记录"
};

struct TaskListFill {
    QString countText;       // "显示任务数/总任务数：" + shown + "/" + total
    int total = 0;           // tasks in the table
    // Why the grid lists nothing, for the window to show over it (never a message box: a
    // refill may follow a download nobody asked for); empty while tasks are listed.
    QString emptyHint;
};

// Fills a page's grid from the table of id (a staff member on pages 0 and 1, a department on
// page 2), newest task first, with the "MyMission" columns, readable texts in place of role
// lists, codes and document lists, and the rows coloured by state unless "禁止表格颜色" is set.
// An empty own page hints why: no task at all (EmptyTaskListHint), or a filter that hides
// them all (FilteredOutHint); a period that ends before it starts hints so on every page.
// The grid's tag becomes the table's name. Nothing happens for an id below 1.
TaskListFill FillTaskGrid(Session& session, GridModel& grid, TaskPage page, int id, const TaskListFilter& filter);

// Fills the grid of the updated-tasks window like the task pages, newest task first, with
// the own tasks of shown and those the downloads changed since the last call (parameter
// "更新任务ID号"), which join shown. The parameter is emptied so each change is announced
// once; a window that refreshes keeps what it showed. Returns the rows shown.
int FillUpdatedTaskGrid(Session& session, GridModel& grid, QList<qint64>& shown);

QString EmptyTaskListHint();
QString FilteredOutHint(int total);
QString ReversedPeriodHint();

// The text colour of a row by its state text.
quint32 TaskStateColour(const QString& stateText);
// Colours every data row by the text of its iSTA column; nothing without one.
void ColourTaskRows(GridModel& grid);
