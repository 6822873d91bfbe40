/*
 * Fills the task grids of the task pages and the updated-tasks window from a local task table.
 * FillTaskGrid turns a page's filter into SQL conditions with bound values, sets up the columns,
 * lets FillGrid load the rows, then has ConvertCells rewrite role lists, codes and document lists
 * as readable text and ColourTaskRows tint each row. FillUpdatedTaskGrid keeps the same order of
 * column setup, fill, conversion and colouring for a list of task numbers gathered from a stored
 * parameter. Conversion must come before colouring, because ColourTaskRows looks colours up by the
 * state text that ConvertCells writes into the iSTA column.
 */
#include "tasks/TaskList.h"

#include "base/Session.h"
#include "base/Settings.h"
#include "store/ColumnSettings.h"
#include "store/Database.h"
#include "store/Grid.h"
#include "store/GridModel.h"
#include "store/Params.h"
#include "store/TableNames.h"
#include "tasks/RoleList.h"
#include "tasks/TaskRecord.h"

#include <QStringList>
#include <QVariantList>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

constexpr quint32 Opaque = 0xFF000000u;
constexpr Qt::Alignment TextAlignment = Qt::AlignLeft | Qt::AlignVCenter;
const QString DayLayout = u"yyyy-MM-dd"_s;

// Packs the channels as 0xAARRGGBB with full alpha: Rgb(255, 0, 0) gives 0xFFFF0000.
constexpr quint32 Rgb(quint32 r, quint32 g, quint32 b)
{
    return Opaque | (r << 16) | (g << 8) | b;
}

// Saved column settings under MyMissionKey take precedence. Without them, the layout is an nID
// column with no title, then a row-number column with no field, then the pairs of
// MyMissionColumns. Fields and titles stay in step, index by index.
void SetupTaskColumns(LocalDatabase& db, GridModel& grid)
{
    QStringList fields;
    QStringList titles;
    if (!LoadColumnSettings(db, MyMissionKey, fields, titles)) {
        fields = QStringList{u"nID"_s, QString()};
        titles = QStringList{QString(), RowNumberTitle};
        for (const ColumnSetting& column : ParseColumnList(MyMissionColumns())) {
            fields << column.field;
            titles << column.title;
        }
    }
    SetupGridColumns(grid, fields, titles);
}

// How one column's cells become readable.
struct Conversion {
    // Role also keeps the role digit as text, which RoleNamesOf uses to pick that role's people
    // out of the cell's list.
    enum Kind { None, Role, Importance, State, Documents } kind = None;
    QString role;
};

// A column whose bare title equals a role caption becomes Role. With the default columns, the four
// sSID columns titled 发起人 .. 知情人 get roles "0" .. "3", so each shows only one role. The field
// checks run afterwards and overwrite only the kind.
QList<Conversion> PlanConversions(const GridModel& grid)
{
    QList<Conversion> plan(grid.columnCount());
    for (int c = 0; c < grid.columnCount(); ++c) {
        const QString field = grid.field(c);
        const QString title = GridModel::bareTitle(grid.title(c));
        for (int role = 0; role <= 3; ++role)
            if (title == TaskRoleCaption(role))
                plan[c] = {Conversion::Role, QString::number(role)};
        if (field == u"iVI"_s)
            plan[c].kind = Conversion::Importance;
        else if (field == u"iSTA"_s)
            plan[c].kind = Conversion::State;
        else if (field == u"sR5"_s)
            plan[c].kind = Conversion::Documents;
    }
    return plan;
}

// Converts every data row at once and hands them back in one reset, so a view redraws once.
void ConvertCells(GridModel& grid, const StaffNames& names)
{
    const QList<Conversion> plan = PlanConversions(grid);
    QList<GridModel::Row> rows(grid.rowCount());
    for (int r = 0; r < rows.size(); ++r) {
        QStringList& cells = rows[r].cells;
        cells.reserve(plan.size());
        for (int c = 0; c < plan.size(); ++c) {
            const QString text = grid.text(r, c);
            switch (plan.at(c).kind) {
            case Conversion::None:
                cells << text;
                break;
            case Conversion::Role:
                cells << RoleNamesOf(names, text, plan.at(c).role);
                break;
            case Conversion::Importance:
                // TaskNumber reads the leading number. A code outside the table's range becomes an
                // empty text.
                cells << TaskImportanceText(int(TaskNumber(text)));
                break;
            case Conversion::State:
                cells << TaskStateText(int(TaskNumber(text)));
                break;
            case Conversion::Documents:
                cells << DocumentNames(text);
                break;
            }
        }
    }
    // Every row is replaced in one call, so the grid holds either all raw cells or all converted
    // ones.
    grid.setRows(std::move(rows));
    // The code columns now hold words, so they take text alignment.
    for (int c = 0; c < plan.size(); ++c)
        if (plan.at(c).kind == Conversion::Importance || plan.at(c).kind == Conversion::State)
            grid.setColumnAlignment(c, TextAlignment);
}

}  // namespace

TaskListFill FillTaskGrid(Session& session, GridModel& grid, TaskPage page, int id, const TaskListFilter& filter)
{
    TaskListFill fill;
    // Returns an empty count text and total 0 without touching the grid.
    if (id < 1)
        return fill;

    QStringList conditions;
    QVariantList binds;
    if (filter.from.isValid()) {
        // Stored dates begin with "YYYY-MM-DD", so comparing them as text against a bare day
        // works. A task due at any time on from itself sorts at or after the bound.
        conditions << u"D3 >= ?"_s;
        binds << filter.from.toString(DayLayout);
    }
    if (filter.to.isValid()) {
        conditions << u"D1 < ?"_s;
        // Binding the day after to puts every time on the day to itself below the bound, so the
        // whole of that day is included.
        binds << filter.to.addDays(1).toString(DayLayout);
    }
    // Only states 0..5 filter. Any other value lists every state.
    if (filter.state >= 0 && filter.state <= 5) {
        conditions << u"iSTA = ?"_s;
        binds << filter.state;
    }
    // The department page has no role filter. The LIKE pattern finds this id's entry for the role
    // anywhere in the sSID list.
    if (page != DeptTasksPage && filter.role >= 0 && filter.role <= 3) {
        conditions << u"sSID LIKE ?"_s;
        binds << u'%' + RoleEntryText(filter.role, id) + u'%';
    }
    if (page == OwnTasksPage && filter.unreadOnly) {
        // SaveRecLocal writes sR1 "1", so a task saved on this client drops out of this filter.
        conditions << u"sR1 = ?"_s;
        binds << u"0"_s;
    }
    const QString table = page == DeptTasksPage ? DeptTaskTableName(session.company.CompanyID, id) : TaskTableName(id);

    SetupTaskColumns(session.db, grid);
    grid.setTag(table);
    const QString counts = FillGrid(grid, session.db, conditions.join(u" AND "_s), binds, u"nID DESC"_s, false,
                                    session.settings, session.progress, session.prompter);
    fill.countText = u"显示任务数/总任务数："_s + counts;
    // counts has the form shown/total; the part after '/' is the total, so "12/40" gives 40.
    fill.total = int(TaskNumber(counts.section(u'/', 1)));

    ConvertCells(grid, StaffNames(session.organisation));
    // A nonzero NoGridColoursSetting leaves the rows uncoloured.
    if (session.settings.number(NoGridColoursSetting) == 0)
        ColourTaskRows(grid);

    // A reversed period is named on any page and takes precedence. Otherwise only the own page
    // hints. A total above 0 means the filters hid every task.
    if (grid.rowCount() == 0) {
        if (filter.from.isValid() && filter.to.isValid() && filter.to < filter.from)
            fill.emptyHint = ReversedPeriodHint();
        else if (page == OwnTasksPage)
            fill.emptyHint = fill.total > 0 ? FilteredOutHint(fill.total) : EmptyTaskListHint();
    }
    return fill;
}

int FillUpdatedTaskGrid(Session& session, GridModel& grid, QList<qint64>& shown)
{
    LocalDatabase& db = session.db;
    // The parameter is read and then cleared at once, so each announced number is taken in one
    // call only.
    const QString ids = GetParam(db, ParamName::UpdatedTaskIds);
    SetParam(db, ParamName::UpdatedTaskIds, QString());
    // The text is comma-separated. Empty parts, non-positive numbers and numbers already in shown
    // are skipped, so "5, 7,,5" adds 5 and 7 once.
    for (const QString& idText : ids.split(u',', Qt::SkipEmptyParts)) {
        const qint64 id = TaskNumber(idText.trimmed());
        if (id > 0 && !shown.contains(id))
            shown.append(id);
    }
    QStringList marks;
    QVariantList binds;
    // One placeholder per number keeps the IN list and its bound values in step.
    for (const qint64 id : std::as_const(shown)) {
        marks << u"?"_s;
        binds << id;
    }
    SetupTaskColumns(db, grid);
    grid.setTag(TaskTableName(session.staff.StaffID));
    // No query runs when nothing is to be shown or when the staff member's table does not exist.
    if (!binds.isEmpty() && db.TableExists(grid.tag())) {
        FillGrid(grid, db, u"nID IN ("_s + marks.join(u',') + u')', binds, u"nID DESC"_s, false, session.settings,
                 session.progress, session.prompter);
        ConvertCells(grid, StaffNames(session.organisation));
        if (session.settings.number(NoGridColoursSetting) == 0)
            ColourTaskRows(grid);
    }
    return grid.rowCount();
}

QString EmptyTaskListHint()
{
    return u"Zentrel提示：\r\n\r\n您还没有任何工作任务信息，点击“添加任务”新增\r\n\r\n工作任务，您发布的工作任务将被及时传给相关同事"
           u"\r\n\r\n（执行人、确认人及知情人），他们对工作任务信息\r\n\r\n的任何修改也将随时反馈给您。"_s;
}

QString FilteredOutHint(int total)
{
    // The total is written into the text as a decimal number.
    return u"Zentrel提示：\r\n\r\n您共有"_s + QString::number(total)
           + u"条工作任务信息，但由于查询条件设置原因，没有显示工作任务，请修改查询条件设置！"_s;
}

QString ReversedPeriodHint()
{
    return u"结束日期早于开始日期，请修改日期范围。"_s;
}

quint32 TaskStateColour(const QString& stateText)
{
    // Any text not listed here gets opaque black. This includes the empty text of an out-of-range
    // state.
    static const QList<std::pair<QString, quint32>> colours{
        {u"待执行"_s, Rgb(255, 0, 0)},   {u"执行中"_s, Rgb(255, 3, 216)},   {u"待确认"_s, Rgb(3, 45, 255)},
        {u"已完成"_s, Rgb(80, 80, 80)},  {u"已取消"_s, Rgb(179, 179, 179)}, {u"暂停中"_s, Rgb(109, 133, 255)}};
    for (const auto& [text, colour] : colours)
        if (text == stateText)
            return colour;
    return Rgb(0, 0, 0);
}

void ColourTaskRows(GridModel& grid)
{
    // A grid without an iSTA column is left as it is.
    const int column = grid.columnOfField(u"iSTA"_s);
    if (column < 0)
        return;
    for (int r = 0; r < grid.rowCount(); ++r)
        grid.setRowForeground(r, TaskStateColour(grid.text(r, column)));
}
