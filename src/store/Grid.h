#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

class GridModel;
class LocalDatabase;
class Progress;
class Prompter;
class QVariant;
class Settings;

// The mark of a chosen row in a "选择" column.
inline const QString MarkText = QStringLiteral("√");
// The title of the running-number column; the columns left of it are hidden.
inline const QString RowNumberTitle = QStringLiteral("序号");
inline const QString MarkColumnTitle = QStringLiteral("选择");

// Sets the columns of the grid (fields and titles must have the same length; false and no
// change otherwise) and empties it.
bool SetupGridColumns(GridModel& grid, const QStringList& fields, const QStringList& titles);

// Fills the grid from its tag: a table (with condition, whose "?" take binds, and order) or
// a complete SQL statement. Returns shown + "/" + rows of the whole table, or capacity + "/"
// when the grid could not hold every row. rowLimit > 0 reads at most that many rows.
QString FillGrid(GridModel& grid, LocalDatabase& db, const QString& condition,
                 const QVariantList& binds, const QString& order, bool shortDates,
                 const Settings& settings, Progress& progress, Prompter& prompter,
                 int rowLimit = 0);

// Writes one stored value into a cell by its type and the column's field; numbers right-align
// the column when written into the first row, a "Cor" column takes the value as its colour.
void FormatCell(GridModel& grid, int row, int column, const QVariant& value, bool shortDates,
                const Settings& settings);

// Looks for the keyword (case-insensitive) from the row after the current one, wrapping
// round to the current row, and selects the row found. Not found: a message, false.
bool SearchGrid(GridModel& grid, const QString& keyword, Prompter& prompter);
void SelectGridRow(GridModel& grid, int row);
void SwapGridRows(GridModel& grid, int a, int b);
// Sorts by the column: numerically when it is right-aligned, else as text; ascending first,
// descending when the column is already marked "△"; the title carries the marker.
void SortGridByColumn(GridModel& grid, int column);
void RenumberGrid(GridModel& grid);
// Deletes the selected rows from the grid and, when the tag names a table, their records
// (by the column whose field is "ID") in one transaction. False when nothing was deleted.
bool DeleteGridRows(GridModel& grid, LocalDatabase& db, bool confirm, Prompter& prompter,
                    Progress& progress);

QString ToggleMark(const QString& text);
// Toggles the cell when its column is a "选择" column; false otherwise.
bool ToggleMarkCell(GridModel& grid, int row, int column);
// Value-column texts of the marked rows, joined by ";".
QString MarkedValues(const GridModel& grid, int markColumn, int valueColumn);
// The leading number of the first marked row's value; 0 when none is marked.
qint64 FirstMarkedValue(const GridModel& grid, int markColumn, int valueColumn);
