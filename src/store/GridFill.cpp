/*
 * Fills a GridModel from a LocalDatabase query, rewrites single cells after a fill, and deletes
 * selected rows together with their records. FillGrid builds a SELECT from the grid's tag, or runs
 * the tag itself when it holds a space. It counts the matching rows first, to warn and to cap the
 * read at GridRowCapacity. PlanColumns then resolves each column once into a ColumnPlan before the
 * row loop, and each plan decides whether a cell gets the running number, a CellFormatter text, a
 * cached lookup into another table, or a background colour. The rows reach the grid in one setRows
 * call, and columns whose first-row value was a number are right-aligned after that.
 */
#include "store/Grid.h"

#include "base/Progress.h"
#include "base/Prompter.h"
#include "store/Database.h"
#include "store/GridFormat.h"
#include "store/GridModel.h"
#include "store/SqlText.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace {

// Only a field that is exactly this name is a colour column; it sets the cell's background and
// leaves its text empty.
const QString ColourField = u"Cor"_s;
constexpr Qt::Alignment NumberAlignment = Qt::AlignRight | Qt::AlignVCenter;

// What the fill writes into one column, resolved once per fill.
struct ColumnPlan {
    // Blank is kept when the field is empty, names no column of the recordset, has neither one nor
    // four ':'-separated parts, or is a lookup whose table or columns do not exist; such cells
    // stay empty in every row.
    enum Kind { Blank, RowNumber, Field, Colour, Lookup } kind = Blank;
    // Stays -1 for RowNumber columns and for fields the recordset lacks, and such plans are never
    // read through it.
    int index = -1;  // of the record's column
    QString field;
    QString table;
    QString keyColumn;
    QString valueColumn;
    QHash<QString, QString> cache;  // lookups repeat the same keys row after row
};

// By name rather than by running the lookup: SQLite reads an unknown "column" as a text
// literal, so a misspelt stored field would show its own name in every row.
bool LookupColumnsExist(LocalDatabase& db, const QString& table, const QString& keyColumn,
                        const QString& valueColumn)
{
    // LIMIT 0 reads no rows but still yields the column names, so the check never scans the table.
    const Recordset columns = db.OpenRecordset(u"SELECT * FROM "_s + QuotedTableName(table) + u" LIMIT 0"_s);
    return columns.columnIndex(keyColumn) >= 0 && columns.columnIndex(valueColumn) >= 0;
}

// A field is either "column" or "column:table:keyColumn:valueColumn". For "DeptID:Dept:ID:Name"
// the cell shows Name from the Dept row whose ID equals this record's DeptID. Only a column titled
// RowNumberTitle with an empty field gets the running number; a field there is read like any
// other.
QList<ColumnPlan> PlanColumns(const GridModel& grid, const Recordset& records, LocalDatabase& db)
{
    QList<ColumnPlan> plans(grid.columnCount());
    for (int c = 0; c < plans.size(); ++c) {
        ColumnPlan& plan = plans[c];
        plan.field = grid.field(c);
        if (GridModel::bareTitle(grid.title(c)) == RowNumberTitle && plan.field.isEmpty()) {
            plan.kind = ColumnPlan::RowNumber;
            continue;
        }
        const QStringList parts = plan.field.split(u':');
        // Only the part before the first ':' must be a column of the recordset; an empty field is
        // never looked up.
        plan.index = plan.field.isEmpty() ? -1 : records.columnIndex(parts.first());
        if (plan.index < 0)
            continue;
        if (parts.size() == 1) {
            plan.kind = plan.field == ColourField ? ColumnPlan::Colour : ColumnPlan::Field;
        } else if (parts.size() == 4 && db.TableExists(parts.at(1))
                   && LookupColumnsExist(db, parts.at(1), parts.at(2), parts.at(3))) {
            plan.kind = ColumnPlan::Lookup;
            plan.table = parts.at(1);
            plan.keyColumn = parts.at(2);
            plan.valueColumn = parts.at(3);
        }
    }
    return plans;
}

// Keys are cached by their text, so 5 and "5" share one entry. Whatever LookupValue returns, an
// empty result included, is cached, so each distinct key is queried at most once per fill. A null
// key gives an empty cell and touches neither the database nor the cache.
QString LookedUp(ColumnPlan& plan, LocalDatabase& db, const QVariant& key)
{
    if (key.isNull())
        return {};
    const QString cacheKey = key.toString();
    auto it = plan.cache.constFind(cacheKey);
    if (it == plan.cache.constEnd())
        it = plan.cache.insert(cacheKey, db.LookupValue(plan.table, key, plan.keyColumn, plan.valueColumn));
    return it.value();
}

// Rows of a statement that yields one count; -1 when it could not be run.
int CountOf(LocalDatabase& db, const QString& sql, const QVariantList& binds)
{
    // Also -1 when the statement runs but yields no row.
    Recordset count = db.OpenRecordset(sql, binds);
    if (!count.isOpen() || !count.next())
        return -1;
    return count.value(0).toInt();
}

// A cell text that parses as a whole number is bound as an integer, e.g. "42" binds 42; anything
// else, such as "A12", binds as text.
QVariant IdValue(const QString& text)
{
    bool ok = false;
    const qlonglong id = text.toLongLong(&ok);
    return ok ? QVariant(id) : QVariant(text);
}

}  // namespace

// clearRows comes first, so a grid whose tag is not a table, or whose count fails, is left empty
// and reports "0/0".
QString FillGrid(GridModel& grid, LocalDatabase& db, const QString& condition,
                 const QVariantList& binds, const QString& order, bool shortDates,
                 const Settings& settings, Progress& progress, Prompter& prompter, int rowLimit)
{
    grid.clearRows();
    const QString tag = grid.tag();
    // Any space makes the tag a statement that is run as it stands; condition and order are then
    // ignored, but binds still go to both the count and the query.
    const bool tagIsSql = tag.contains(u' ');
    QString sql;
    QString countSql;
    if (tagIsSql) {
        sql = tag;
        // Wrapping the statement as a subquery counts its rows without knowing its shape.
        countSql = u"SELECT COUNT(*) FROM ("_s + tag + u')';
    } else {
        if (!IsValidTableName(tag) || !db.TableExists(tag))
            return u"0/0"_s;
        const QString from = u" FROM "_s + QuotedTableName(tag)
                             + (condition.isEmpty() ? QString() : u" WHERE "_s + condition);
        sql = u"SELECT *"_s + from + (order.isEmpty() ? QString() : u" ORDER BY "_s + order);
        countSql = u"SELECT COUNT(*)"_s + from;
    }

    // The count uses the same WHERE and binds as the query, so it matches the rows the query will
    // return, before any cut.
    const int matching = CountOf(db, countSql, binds);
    if (matching < 0)
        return u"0/0"_s;
    // With 7 columns, 350000 / 7 - 0.5 = 49999.5 rounds to 50000 and the capacity is 49998. The
    // warning is raised only when the matches exceed that capacity, never for rowLimit; rowLimit
    // can only lower the limit further.
    const int capacity = GridRowCapacity(grid.columnCount());
    const bool cut = matching > capacity;
    if (cut)
        prompter.message(u"数据库里共有"_s + QString::number(matching) + u"条记录，表格只能显示"_s
                         + QString::number(capacity) + u"条记录，因此无法全部显示，请修改筛选条件。"_s);
    const int limit = rowLimit > 0 ? std::min(rowLimit, capacity) : capacity;

    Recordset records = db.OpenRecordset(sql, binds);
    QList<GridModel::Row> rows;
    if (records.isOpen()) {
        const int expected = std::min(matching, limit);
        // Reads of 100 rows or fewer show no progress window and cannot be cancelled.
        const bool withProgress = expected > 100;
        if (withProgress)
            progress.ShowProgress(u"正在读取记录……"_s, expected);
        QList<ColumnPlan> plans = PlanColumns(grid, records, db);
        const CellFormatter formatter(settings, shortDates);
        // Alignment is decided by the first row alone. A null there formats as non-numeric, so the
        // column stays left-aligned even when later rows hold numbers.
        QList<bool> numeric(plans.size(), false);
        rows.reserve(expected);
        // The loop ends at the limit, at the end of the records, or on a cancel; rows read before
        // a cancel are still shown.
        while (rows.size() < limit && records.next()) {
            const bool firstRow = rows.isEmpty();
            GridModel::Row row;
            row.cells.resize(plans.size());
            for (int c = 0; c < plans.size(); ++c) {
                ColumnPlan& plan = plans[c];
                switch (plan.kind) {
                case ColumnPlan::Blank:
                    break;
                case ColumnPlan::RowNumber:
                    // rows.size() is taken before this row is appended, so numbering starts at 1.
                    row.cells[c] = QString::number(rows.size() + 1);
                    break;
                case ColumnPlan::Lookup:
                    row.cells[c] = LookedUp(plan, db, records.value(plan.index));
                    break;
                case ColumnPlan::Colour: {
                    const QVariant value = records.value(plan.index);
                    if (value.isNull())
                        break;
                    // The background list is created only for rows that carry a colour; a row left
                    // without one keeps an empty list and shows no background.
                    if (row.background.isEmpty())
                        row.background.resize(plans.size());
                    row.background[c] = ColourFromNumber(value.toLongLong());
                    break;
                }
                case ColumnPlan::Field: {
                    bool isNumber = false;
                    row.cells[c] = formatter.text(plan.field, records.value(plan.index), &isNumber);
                    if (firstRow)
                        numeric[c] = isNumber;
                    break;
                }
                }
            }
            rows.append(std::move(row));
            if (withProgress) {
                progress.StepProgress(1);
                if (progress.ProgressCancelled())
                    break;
            }
        }
        if (withProgress)
            progress.CloseProgress();
        // When the query could not be opened, nothing is set and the grid stays empty from
        // clearRows, so the result reads "0/" followed by the total.
        grid.setRows(std::move(rows));
        for (int c = 0; c < numeric.size(); ++c)
            if (numeric.at(c))
                grid.setColumnAlignment(c, NumberAlignment);
    }

    const QString shown = QString::number(grid.rowCount());
    if (cut)
        return shown + u'/';
    // With a condition on a table, the number after "/" is the whole table's record count, not the
    // matching count: 120 matches in a 5000-record table give "120/5000".
    const int total = tagIsSql || condition.isEmpty() ? matching : db.CountRecords(tag);
    return shown + u'/' + QString::number(total);
}

// A new CellFormatter is built on each call and splits all five date settings again; FillGrid
// shares one across a whole fill. A null colour leaves the background unchanged, and the cell text
// of a colour column is never written.
void FormatCell(GridModel& grid, int row, int column, const QVariant& value, bool shortDates,
                const Settings& settings)
{
    const QString field = grid.field(column);
    if (field == ColourField) {
        if (!value.isNull())
            grid.setBackground(row, column, ColourFromNumber(value.toLongLong()));
        return;
    }
    bool isNumber = false;
    grid.setText(row, column, CellFormatter(settings, shortDates).text(field, value, &isNumber));
    // Only a number in row 0 right-aligns the column; no call here sets it back to left.
    if (isNumber && row == 0)
        grid.setColumnAlignment(column, NumberAlignment);
}

// The range runs from the lowest to the highest selected or current row, so unselected rows lying
// between two selected ranges are deleted too.
bool DeleteGridRows(GridModel& grid, LocalDatabase& db, bool confirm, Prompter& prompter,
                    Progress& progress)
{
    const int first = grid.selectionFirst();
    const int last = grid.selectionLast();
    // first is -1 when there is neither a current row nor a selection.
    if (first < 0 || last >= grid.rowCount())
        return false;
    if (confirm
        && !prompter.askYesNo(u"您确定要删除第"_s + QString::number(first + 1) + u'-'
                              + QString::number(last + 1) + u"行数据？"_s))
        return false;

    const QString tag = grid.tag();
    // A statement tag, or a name with no such table, deletes the grid rows only and leaves the
    // database untouched.
    const bool fromTable = !tag.contains(u' ') && IsValidTableName(tag) && db.TableExists(tag);
    const int idColumn = grid.columnOfField(u"ID"_s);
    // A table-backed grid with no "ID" column deletes nothing, even after the user confirmed.
    if (fromTable && idColumn < 0)
        return false;

    const int count = last - first + 1;
    const bool withProgress = count > 100;
    // The first half of the range is stepped while IDs are read; the second half is added in one
    // step once the grid rows are gone.
    if (withProgress)
        progress.ShowProgress(u"正在删除记录……"_s, 2 * count);
    bool ok = true;
    if (fromTable) {
        // The rows are read with the window responsive (its close stops the deletion), then
        // deleted in one transaction with no event inside: a grid that lost rows its table
        // still holds would lie to the user, and a write an event made inside would be lost
        // with a rollback.
        QVariantList ids;
        for (int r = first; ok && r <= last; ++r) {
            ids << IdValue(grid.text(r, idColumn));
            if (withProgress) {
                progress.StepProgress(1);
                // A cancel leaves ok false, so no DELETE runs and the grid keeps all its rows.
                ok = !progress.ProgressCancelled();
            }
        }
        Transaction transaction(db);
        ok = ok && transaction.isActive();
        const QString sql = u"DELETE FROM "_s + QuotedTableName(tag) + u" WHERE ID=?"_s;
        // The first DELETE that fails stops the loop, commit is skipped, and the grid keeps its
        // rows.
        for (qsizetype i = 0; ok && i < ids.size(); ++i)
            ok = db.ExecuteSql(sql, {ids.at(i)});
        ok = ok && transaction.commit();
    }
    if (ok) {
        // removeRows moves the selection to the row that took the first deleted row's place, and
        // RenumberGrid closes the gap in the running numbers.
        grid.removeRows(first, last);
        RenumberGrid(grid);
        if (withProgress)
            progress.StepProgress(count);
    }
    if (withProgress)
        progress.CloseProgress();
    return ok;
}
