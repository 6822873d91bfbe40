/*
 * Drives the routine-task window's grid, whose tag is the user's schedule table name. The
 * constructor sets up the columns. setTab picks a period on nTim, and refill loads the rows
 * through FillGrid and then marks entries with a kept refusal from RoutineRefusal. execute either
 * hands the window an editor request (new or modify) or acts directly (delete, search, refresh).
 * deleteSelected removes each entry together with its template in one transaction and then
 * refills.
 */
#include "tasks/RoutineTaskList.h"

#include "base/Clock.h"
#include "base/Prompter.h"
#include "base/Session.h"
#include "store/Database.h"
#include "store/Grid.h"
#include "store/SqlText.h"
#include "store/TableNames.h"
#include "tasks/RoutineTasks.h"
#include "tasks/TaskRecord.h"

using namespace Qt::StringLiterals;

namespace {

// A column of no table: filled from the refusals kept for the entries.
const QString RefusalField = u"Refusal"_s;
// The foreground given to the whole row of an entry that has a kept refusal.
constexpr quint32 RefusedColour = 0xFFFF0000u;

QString ScheduleTable(const Session& session)
{
    // Unquoted here because it serves as the grid tag; it is quoted wherever it goes into SQL.
    return ScheduleTableName(session.company.CompanyID, session.staff.StaffID);
}

}  // namespace

const QStringList& RoutineTaskList::tabTitles()
{
    static const QStringList titles{u"全部"_s, u"今天"_s, u"本周"_s, u"本月"_s, u"以后"_s};
    return titles;
}

const QStringList& RoutineTaskList::commandTexts()
{
    static const QStringList texts{u"新建"_s, u"修改"_s, u"删除"_s, u"查找"_s, u"刷新"_s};
    return texts;
}

std::optional<RoutineTaskList::Period> RoutineTaskList::tabPeriod(int tab, const QDateTime& now)
{
    const QDate today = now.date();
    const QDate monthStart(today.year(), today.month(), 1);
    // Both bounds fall at midnight, and the end is exclusive.
    const auto period = [](QDate from, QDate to) { return Period{QDateTime(from, {}), QDateTime(to, {})}; };
    switch (tab) {
    case TodayTab: return period(today, today.addDays(1));
    case WeekTab: {
        // dayOfWeek runs from 1 (Monday) to 7 (Sunday), so on a Wednesday (3) this steps back 2
        // days to Monday.
        const QDate monday = today.addDays(1 - today.dayOfWeek());
        return period(monday, monday.addDays(7));
    }
    case MonthTab: return period(monthStart, monthStart.addMonths(1));
    // Everything from the first of next month up to a fixed far bound of 2200-01-01.
    case LaterTab: return period(monthStart.addMonths(1), QDate(2200, 1, 1));
    // AllTab and any unknown tab yield no period, so refill applies no condition and lists every
    // entry.
    default: return std::nullopt;
    }
}

RoutineTaskList::RoutineTaskList(Session& session) : session_(session)
{
    // Fields and titles pair up by position. The third column has no field and shows row numbers,
    // and the RefusalField column is filled in refill rather than from the table.
    SetupGridColumns(grid_, {u"ID"_s, u"MID"_s, QString(), u"Tit"_s, u"cTim"_s, u"cUnit"_s, u"nTim"_s,
                             u"MID:模板:nID:sTCON"_s, RefusalField},
                     {u"ID"_s, u"MID"_s, RowNumberTitle, u"主题"_s, u"周期长短"_s, u"周期单位"_s,
                      u"下次生成任务时间"_s, u"任务描述"_s, u"未生成原因"_s});
    grid_.setTag(ScheduleTable(session_));
}

void RoutineTaskList::setTab(int tab)
{
    tab_ = tab;
    refill();
}

void RoutineTaskList::refill()
{
    QString condition;
    QVariantList binds;
    // Without a period the condition stays empty and nothing is bound.
    if (const std::optional<Period> period = tabPeriod(tab_, session_.clock.now())) {
        condition = u"nTim>=? AND nTim<?"_s;
        binds << StoredTaskDate(period->from) << StoredTaskDate(period->to);
    }
    FillGrid(grid_, session_.db, condition, binds, u"nTim DESC"_s, false, session_.settings, session_.progress,
             session_.prompter);
    // An entry the server refused stands out, with the server's reason.
    const int idColumn = grid_.columnOfField(u"ID"_s);
    const int refusalColumn = grid_.columnOfField(RefusalField);
    for (int row = 0; row < grid_.rowCount(); ++row) {
        // Looks up one parameter per row; an empty result leaves the row unmarked.
        const QString refusal = RoutineRefusal(session_, grid_.text(row, idColumn).toInt());
        if (!refusal.isEmpty()) {
            grid_.setText(row, refusalColumn, refusal);
            grid_.setRowForeground(row, RefusedColour);
        }
    }
    // With an empty grid there is no current row, so currentEntry returns 0.
    if (grid_.rowCount() > 0)
        SelectGridRow(grid_, 0);
}

RoutineTaskList::CommandResult RoutineTaskList::execute(int command, const QString& keyword)
{
    switch (command) {
    // A new entry opens the editor with ID 0.
    case NewCommand: return {true, 0};
    case ModifyCommand: {
        const int entry = currentEntry();
        // The editor opens only when a current row holds a positive ID.
        return {entry > 0, entry};
    }
    // These commands act here, and the default result opens no editor.
    case DeleteCommand: deleteSelected(); break;
    case SearchCommand: SearchGrid(grid_, keyword, session_.prompter); break;
    case RefreshCommand: refill(); break;
    default: break;
    }
    return {};
}

RoutineTaskList::CommandResult RoutineTaskList::activate(int row)
{
    // An out-of-range row changes nothing and opens no editor.
    if (row < 0 || row >= grid_.rowCount())
        return {};
    SelectGridRow(grid_, row);
    return execute(ModifyCommand);
}

int RoutineTaskList::currentEntry() const
{
    const int row = grid_.currentRow();
    return row < 0 ? 0 : grid_.text(row, grid_.columnOfField(u"ID"_s)).toInt();
}

bool RoutineTaskList::deleteSelected()
{
    const int first = grid_.selectionFirst();
    const int last = grid_.selectionLast();
    // A negative first index means nothing is selected.
    if (first < 0 || last >= grid_.rowCount())
        return false;
    if (!session_.prompter.askYesNo(u"您确定要删除第"_s + QString::number(first + 1) + u"行-第"_s +
                                    QString::number(last + 1) + u"行记录？"_s))
        return false;
    const int idColumn = grid_.columnOfField(u"ID"_s);
    const int templateColumn = grid_.columnOfField(u"MID"_s);
    // Built once, with the table name quoted, and reused for every row.
    const QString deleteEntry = u"DELETE FROM "_s + QuotedTableName(ScheduleTable(session_)) + u" WHERE ID=?"_s;
    bool ok = false;
    {
        // An entry must never outlive its template or the other way round: all rows or none.
        Transaction transaction(session_.db);
        // If the transaction could not start, no row is touched and ok stays false.
        ok = transaction.isActive();
        // The loop stops at the first failed statement, and the commit is then skipped.
        for (int row = first; ok && row <= last; ++row) {
            const int entry = grid_.text(row, idColumn).toInt();
            ok = session_.db.ExecuteSql(u"DELETE FROM 模板 WHERE nID=?"_s, {grid_.text(row, templateColumn).toInt()}) &&
                 session_.db.ExecuteSql(deleteEntry, {entry});
            if (ok)
                ForgetRoutineRefusal(session_, entry);
        }
        ok = ok && transaction.commit();
    }
    if (!ok)
        session_.prompter.message(u"删除失败！"_s);
    // The grid is refilled whether or not the delete succeeded, so it shows what the table now
    // holds.
    refill();
    return ok;
}
