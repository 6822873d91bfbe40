#include "store/Export.h"

#include "base/Progress.h"
#include "base/Prompter.h"
#include "store/GridModel.h"
#include "wire/Gbk.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <QTemporaryFile>

#include <xlsxwriter.h>

using namespace Qt::StringLiterals;

namespace {

const QString SaveErrorText = u"文件保存出错！"_s;

// Spreadsheet column widths are counted in twips / 123; a pixel of the grid is 15 twips.
constexpr double TwipsPerPixel = 15;
constexpr double TwipsPerWidthUnit = 123;
constexpr lxw_color_t TitleFill = 0xFFC080;
constexpr qsizetype MaxSheetNameLength = 31;

// The model rows and columns a shape shows, in order; row -1 is the title row, always first.
struct ShownCells {
    QList<int> rows;
    QList<int> columns;

    bool empty() const { return rows.size() < 2 || columns.isEmpty(); }
};

ShownCells ShownCellsOf(const GridModel& grid, const GridShape& shape)
{
    ShownCells shown;
    shown.rows << -1;
    for (int r = 0; r < grid.rowCount(); ++r)
        if (!shape.rowHidden.value(r))
            shown.rows << r;
    // The ID columns stay out whatever width a view gives them.
    for (int c = 0; c < grid.columnCount(); ++c)
        if (!grid.isColumnHidden(c) && shape.columnWidths.value(c) > 0)
            shown.columns << c;
    return shown;
}

QString CellText(const GridModel& grid, int row, int column)
{
    return row < 0 ? grid.title(column) : grid.text(row, column);
}

// The tab keeps a spreadsheet program from reading a cell as a number or a date.
QString CsvField(const QString& text)
{
    QString field = text + u'\t';
    field.replace(u'"', u"\"\""_s);
    if (field.contains(u',') || field.contains(u'"') || field.contains(u'\n') || field.contains(u'\r'))
        return u'"' + field + u'"';
    return field;
}

// Where an export goes: the file appears only once it is complete (QSaveFile writes beside it
// and renames), and what stands in the way is told to the user before any work is done.
class ExportTarget {
public:
    ExportTarget(const QString& fileName, Prompter& prompter) : file_(fileName), prompter_(prompter) {}

    bool open()
    {
        const QFileInfo info(file_.fileName());
        existed_ = info.exists();
        // Renaming over a file needs only the folder's permission, and root needs none at
        // all: a file the user made read-only is refused here.
        if (existed_ && (!info.isWritable() || !info.permissions().testFlag(QFileDevice::WriteOwner))) {
            prompter_.message(u"该文件是只读文件，无法覆盖！"_s);
            return false;
        }
        if (!file_.open(QIODevice::WriteOnly)) {
            prompter_.message(u"无法在该文件夹中保存文件，请选择其他文件夹！"_s);
            return false;
        }
        return true;
    }

    bool commit(const QByteArray& bytes)
    {
        if (file_.write(bytes) != bytes.size()) {
            prompter_.message(SaveErrorText);
            return false;
        }
        if (!file_.commit()) {
            prompter_.message(existed_ ? u"该文件无法覆盖，请确认该文件没被其他软件打开！"_s
                                       : SaveErrorText);
            return false;
        }
        return true;
    }

private:
    QSaveFile file_;
    Prompter& prompter_;
    bool existed_ = false;
};

// libxlsxwriter writes only to a path; the workbook is made in a scratch file of its own.
class Workbook {
public:
    Workbook() : scratch_(QDir::temp().filePath(u"zentrel-export-XXXXXX.xlsx"_s))
    {
        if (scratch_.open()) {
            scratch_.close();
            book_ = workbook_new(QFile::encodeName(scratch_.fileName()).constData());
        }
    }
    ~Workbook()
    {
        if (book_)
            workbook_close(book_);
    }
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    lxw_workbook* book() const { return book_; }

    // Writes the file and reads it back; empty on failure.
    QByteArray close()
    {
        const lxw_error error = workbook_close(book_);
        book_ = nullptr;
        if (error != LXW_NO_ERROR || !scratch_.open())
            return {};
        return scratch_.readAll();
    }

private:
    QTemporaryFile scratch_;
    lxw_workbook* book_ = nullptr;
};

}  // namespace

QString WorksheetName(const QString& title)
{
    QString name;
    for (const QChar ch : title)
        if (!u"[]:*?/\\"_s.contains(ch))
            name += ch;
    while (name.startsWith(u'\''))
        name.remove(0, 1);
    if (name.size() > MaxSheetNameLength) {
        name.truncate(MaxSheetNameLength);
        if (name.back().isHighSurrogate())
            name.chop(1);
    }
    while (name.endsWith(u'\''))
        name.chop(1);
    return name.isEmpty() ? u"Sheet1"_s : name;
}

bool ExportGrid(const GridModel& grid, const GridShape& shape, const QString& title, Prompter& prompter,
                Progress& progress)
{
    if (ShownCellsOf(grid, shape).empty()) {
        prompter.message(u"表格中没有数据！"_s);
        return false;
    }
    const QString fileName
        = prompter.saveFileName(u"导出表格"_s, title, u"CSV (逗号分隔)(*.csv);;MS Excel文件  (*.xlsx)"_s);
    if (fileName.isEmpty())
        return false;
    if (QFileInfo::exists(fileName) && !prompter.askYesNo(u"该文件已存在，是否覆盖？"_s))
        return false;
    if (fileName.right(3).toLower() == u"csv"_s)
        return ExportGridCsv(grid, shape, fileName, prompter, progress);
    return ExportGridWorkbook(grid, shape, fileName, title, prompter, progress);
}

bool ExportGridCsv(const GridModel& grid, const GridShape& shape, const QString& fileName, Prompter& prompter,
                   Progress& progress)
{
    const ShownCells shown = ShownCellsOf(grid, shape);
    ExportTarget target(fileName, prompter);
    if (!target.open())
        return false;
    progress.ShowProgress(u"正在导出数据至CSV格式文件……"_s, static_cast<int>(shown.rows.size()));
    QString text;
    bool cancelled = false;
    for (qsizetype i = 0; !cancelled && i < shown.rows.size(); ++i) {
        QStringList fields;
        for (const int column : shown.columns)
            fields << CsvField(CellText(grid, shown.rows.at(i), column));
        text += fields.join(u',') + u"\r\n"_s;
        progress.StepProgress(1);
        cancelled = progress.ProgressCancelled();
    }
    progress.CloseProgress();
    return !cancelled && target.commit(ToGbk(text));
}

bool ExportGridWorkbook(const GridModel& grid, const GridShape& shape, const QString& fileName,
                        const QString& title, Prompter& prompter, Progress& progress)
{
    const ShownCells shown = ShownCellsOf(grid, shape);
    ExportTarget target(fileName, prompter);
    if (!target.open())
        return false;

    Workbook workbook;
    lxw_workbook* book = workbook.book();
    lxw_worksheet* sheet = book ? workbook_add_worksheet(book, WorksheetName(title).toUtf8().constData()) : nullptr;
    bool ok = sheet != nullptr;
    lxw_format* titleFormat = nullptr;
    lxw_format* cellFormat = nullptr;
    if (ok) {
        titleFormat = workbook_add_format(book);
        format_set_bold(titleFormat);
        format_set_pattern(titleFormat, LXW_PATTERN_SOLID);
        format_set_bg_color(titleFormat, TitleFill);
        format_set_border(titleFormat, LXW_BORDER_THIN);
        cellFormat = workbook_add_format(book);
        format_set_border(cellFormat, LXW_BORDER_THIN);
    }

    progress.ShowProgress(u"正在将数据导出到EXCEL文件 …"_s, static_cast<int>(shown.rows.size() - 1));
    bool cancelled = false;
    for (qsizetype i = 0; ok && !cancelled && i < shown.rows.size(); ++i) {
        const auto row = static_cast<lxw_row_t>(i);
        lxw_format* format = i == 0 ? titleFormat : cellFormat;
        for (qsizetype j = 0; ok && j < shown.columns.size(); ++j) {
            const int column = shown.columns.at(j);
            const auto col = static_cast<lxw_col_t>(j);
            // Empty cells are written too: the borders cover the whole range. A cell breaks
            // its lines with LF alone; a CR would stay in the file as a stray "_x000D_".
            QString text = CellText(grid, shown.rows.at(i), column);
            text.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
            ok = (text.isEmpty() ? worksheet_write_blank(sheet, row, col, format)
                                 : worksheet_write_string(sheet, row, col, text.toUtf8().constData(), format))
                 == LXW_NO_ERROR;
            if (ok && i == 0) {
                const double width = shape.columnWidths.value(column) * TwipsPerPixel / TwipsPerWidthUnit;
                ok = worksheet_set_column(sheet, col, col, width, nullptr) == LXW_NO_ERROR;
            }
        }
        if (i > 0) {
            progress.StepProgress(1);
            cancelled = progress.ProgressCancelled();
        }
    }
    const QByteArray bytes = ok && !cancelled ? workbook.close() : QByteArray();
    progress.CloseProgress();
    if (cancelled)
        return false;
    if (bytes.isEmpty()) {
        prompter.message(SaveErrorText);
        return false;
    }
    return target.commit(bytes);
}
