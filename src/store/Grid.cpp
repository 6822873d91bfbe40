/*
 * Helpers that act on a GridModel: setting up columns, a wrap-around keyword search, sorting that
 * toggles arrow marks in titles, renumbering a row-number column and toggling a mark column.
 * Sorting strips the arrows from all titles, reorders the rows, marks the sorted column and then
 * renumbers, so the row-number column follows the new order.
 */
#include "store/Grid.h"

#include "base/Prompter.h"
#include "base/Settings.h"
#include "store/GridModel.h"

#include <QList>

#include <algorithm>
#include <numeric>

using namespace Qt::StringLiterals;

bool SetupGridColumns(GridModel& grid, const QStringList& fields, const QStringList& titles)
{
    if (fields.size() != titles.size())
        return false;
    // Passes RowNumberTitle's position among the titles, or 0 when it is absent (indexOf gives
    // -1).
    grid.setColumns(fields, titles, std::max(static_cast<int>(titles.indexOf(RowNumberTitle)), 0));
    return true;
}

bool SearchGrid(GridModel& grid, const QString& keyword, Prompter& prompter)
{
    const int rows = grid.rowCount();
    const int columns = grid.columnCount();
    // The search starts below the current row and wraps. With 5 rows and current row 3 it visits
    // rows 4, 0, 1, 2 and 3. An empty grid skips the loop and shows the message.
    const int start = grid.currentRow() + 1;
    for (int k = 0; k < rows; ++k) {
        const int row = (start + k) % rows;
        for (int c = 0; c < columns; ++c) {
            if (grid.text(row, c).contains(keyword, Qt::CaseInsensitive)) {
                SelectGridRow(grid, row);
                return true;
            }
        }
    }
    prompter.message(u"没找到含有关键词“"_s + keyword + u"”的记录！"_s);
    return false;
}

void SelectGridRow(GridModel& grid, int row)
{
    grid.setSelection(row, row);
}

void SwapGridRows(GridModel& grid, int a, int b)
{
    grid.swapRows(a, b);
}

void SortGridByColumn(GridModel& grid, int column)
{
    if (column < 0 || column >= grid.columnCount())
        return;
    // A title ending in △ means the column is now ascending, so this call sorts descending. Any
    // other title, with ▽ or no arrow, sorts ascending.
    const bool descending = grid.title(column).endsWith(u'△');
    for (int c = 0; c < grid.columnCount(); ++c) {
        const QString bare = GridModel::bareTitle(grid.title(c));
        if (bare != grid.title(c))
            grid.setTitle(c, bare);
    }

    QList<int> order(grid.rowCount());
    std::iota(order.begin(), order.end(), 0);
    // Right-aligned columns sort by their leading number, the rest by case-insensitive text.
    // stable_sort keeps rows with equal keys in their current order.
    if (grid.isRightAligned(column)) {
        QList<double> keys(order.size());
        for (int r = 0; r < keys.size(); ++r)
            keys[r] = LeadingNumber(grid.text(r, column));
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return descending ? keys.at(a) > keys.at(b) : keys.at(a) < keys.at(b);
        });
    } else {
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const int cmp = grid.text(a, column).compare(grid.text(b, column), Qt::CaseInsensitive);
            return descending ? cmp > 0 : cmp < 0;
        });
    }
    grid.reorderRows(order);
    // For example, "金额△" is sorted descending and becomes "金额▽"; the next call sorts ascending
    // again.
    grid.setTitle(column, grid.title(column) + (descending ? u"▽"_s : u"△"_s));
    RenumberGrid(grid);
}

void RenumberGrid(GridModel& grid)
{
    const int column = grid.columnOfTitle(RowNumberTitle);
    if (column < 0)
        return;
    // Numbers rows from 1 in their current display order.
    for (int r = 0; r < grid.rowCount(); ++r)
        grid.setText(r, column, QString::number(r + 1));
}

QString ToggleMark(const QString& text)
{
    return text.isEmpty() ? MarkText : QString();
}

bool ToggleMarkCell(GridModel& grid, int row, int column)
{
    // Only cells under the mark column's title, with any sort arrow ignored, can be toggled.
    if (row < 0 || row >= grid.rowCount() || GridModel::bareTitle(grid.title(column)) != MarkColumnTitle)
        return false;
    grid.setText(row, column, ToggleMark(grid.text(row, column)));
    return true;
}

QString MarkedValues(const GridModel& grid, int markColumn, int valueColumn)
{
    QStringList values;
    for (int r = 0; r < grid.rowCount(); ++r)
        if (grid.text(r, markColumn) == MarkText)
            values << grid.text(r, valueColumn);
    // Values of marked rows in row order, joined by ";"; empty text when no row is marked.
    return values.join(u';');
}

qint64 FirstMarkedValue(const GridModel& grid, int markColumn, int valueColumn)
{
    for (int r = 0; r < grid.rowCount(); ++r)
        if (grid.text(r, markColumn) == MarkText)
            return static_cast<qint64>(LeadingNumber(grid.text(r, valueColumn)));
    return 0;
}
