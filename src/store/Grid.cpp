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
    grid.SetColumns(fields, titles, std::max(static_cast<int>(titles.indexOf(RowNumberTitle)), 0));
    return true;
}

bool SearchGrid(GridModel& grid, const QString& keyword, Prompter& prompter)
{
    const int rows = grid.rowCount();
    const int columns = grid.columnCount();
    const int start = grid.CurrentRow() + 1;
    for (int k = 0; k < rows; ++k) {
        const int row = (start + k) % rows;
        for (int c = 0; c < columns; ++c) {
            if (grid.Text(row, c).contains(keyword, Qt::CaseInsensitive)) {
                SelectGridRow(grid, row);
                return true;
            }
        }
    }
    prompter.Message(u"没找到含有关键词“"_s + keyword + u"”的记录！"_s);
    return false;
}

void SelectGridRow(GridModel& grid, int row)
{
    grid.SetSelection(row, row);
}

void SwapGridRows(GridModel& grid, int a, int b)
{
    grid.SwapRows(a, b);
}

void SortGridByColumn(GridModel& grid, int column)
{
    if (column < 0 || column >= grid.columnCount())
        return;
    const bool descending = grid.Title(column).endsWith(u'△');
    for (int c = 0; c < grid.columnCount(); ++c) {
        const QString bare = GridModel::BareTitle(grid.Title(c));
        if (bare != grid.Title(c))
            grid.SetTitle(c, bare);
    }

    QList<int> order(grid.rowCount());
    std::iota(order.begin(), order.end(), 0);
    if (grid.IsRightAligned(column)) {
        QList<double> keys(order.size());
        for (int r = 0; r < keys.size(); ++r)
            keys[r] = LeadingNumber(grid.Text(r, column));
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return descending ? keys.at(a) > keys.at(b) : keys.at(a) < keys.at(b);
        });
    } else {
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const int cmp = grid.Text(a, column).compare(grid.Text(b, column), Qt::CaseInsensitive);
            return descending ? cmp > 0 : cmp < 0;
        });
    }
    grid.ReorderRows(order);
    grid.SetTitle(column, grid.Title(column) + (descending ? u"▽"_s : u"△"_s));
    RenumberGrid(grid);
}

void RenumberGrid(GridModel& grid)
{
    const int column = grid.ColumnOfTitle(RowNumberTitle);
    if (column < 0)
        return;
    for (int r = 0; r < grid.rowCount(); ++r)
        grid.SetText(r, column, QString::number(r + 1));
}

QString ToggleMark(const QString& text)
{
    return text.isEmpty() ? MarkText : QString();
}

bool ToggleMarkCell(GridModel& grid, int row, int column)
{
    if (row < 0 || row >= grid.rowCount() || GridModel::BareTitle(grid.Title(column)) != MarkColumnTitle)
        return false;
    grid.SetText(row, column, ToggleMark(grid.Text(row, column)));
    return true;
}

QString MarkedValues(const GridModel& grid, int markColumn, int valueColumn)
{
    QStringList values;
    for (int r = 0; r < grid.rowCount(); ++r)
        if (grid.Text(r, markColumn) == MarkText)
            values << grid.Text(r, valueColumn);
    return values.join(u';');
}

qint64 FirstMarkedValue(const GridModel& grid, int markColumn, int valueColumn)
{
    for (int r = 0; r < grid.rowCount(); ++r)
        if (grid.Text(r, markColumn) == MarkText)
            return static_cast<qint64>(LeadingNumber(grid.Text(r, valueColumn)));
    return 0;
}
