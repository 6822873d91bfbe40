#pragma once

#include <QList>
#include <QString>

class GridModel;
class Progress;
class Prompter;

// What a view shows of its grid: each column's width in pixels (a column without one is
// hidden) and the rows it hides. An export writes exactly that, the title row first; the
// grid's ID columns never.
struct GridShape {
    QList<int> columnWidths;
    QList<bool> rowHidden;
};

// A sheet name a spreadsheet program accepts for the title: at most 31 characters, none of
// []:*?/\ and no apostrophe at either end; "Sheet1" when nothing is left.
QString WorksheetName(const QString& title);

// Asks where to write the grid and whether to overwrite, then writes it as CSV when the name
// ends in "csv" (any case), else as a workbook. Every failure is told to the user; a cancelled
// dialog or a refused overwrite ends silently. True when the file was written.
bool ExportGrid(const GridModel& grid, const GridShape& shape, const QString& title, Prompter& prompter,
                Progress& progress);

// Both write to a temporary file beside fileName and rename it into place, so the target is
// either untouched or complete. A read-only target, a folder that cannot be written and a
// failed write each have their message; closing the progress window ends without one.
bool ExportGridCsv(const GridModel& grid, const GridShape& shape, const QString& fileName, Prompter& prompter,
                   Progress& progress);
bool ExportGridWorkbook(const GridModel& grid, const GridShape& shape, const QString& fileName,
                        const QString& title, Prompter& prompter, Progress& progress);
