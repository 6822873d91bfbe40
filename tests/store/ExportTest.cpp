/*
 * Tests the grid export using fake prompters and fake progress windows. The CSV and workbook
 * writers get one sample grid that has a model-hidden column, a view-hidden column and a
 * view-hidden row. Their output is compared byte for byte, or read back through openpyxl in a
 * Python child process. ExportGrid is driven end to end by queuing a file name and yes/no answers
 * in a ScriptedPrompter. The tests then check which prompts appeared, in what order, and which
 * entries remain in the temporary folder. Failure cases expect false, no new file, and any
 * existing file untouched.
 */
#include "FakeProgress.h"
#include "ScriptedPrompter.h"

#include "store/Export.h"
#include "store/Grid.h"
#include "store/GridModel.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Expected prompt and dialog texts; the tests compare the prompter's shown list against these
// exactly, so a change of wording in the export must be made here too.
const QString NoData = u"表格中没有数据！"_s;
const QString FolderRefused = u"无法在该文件夹中保存文件，请选择其他文件夹！"_s;
const QString ReadOnly = u"该文件是只读文件，无法覆盖！"_s;
const QString Overwrite = u"该文件已存在，是否覆盖？"_s;
const QString Dialog = u"导出表格"_s;

// ID (hidden by the model) | 序号 | 内容 | Note | Spare (hidden by the view); the second row is
// hidden by the view as well.
void SetupSample(GridModel& grid)
{
    // Field names come first, then titles; the empty field under RowNumberTitle is the row-number
    // column, which holds 1-based numbers as the second column of each row shows.
    QVERIFY(SetupGridColumns(grid, {u"ID"_s, QString(), u"sText"_s, u"sNote"_s, u"sSpare"_s},
                             {u"ID"_s, RowNumberTitle, u"内容"_s, u"Note"_s, u"Spare"_s}));
    // A comma, a double quote and a CRLF line break each force quoting in the CSV, and the last
    // row's empty 内容 cell checks an empty value.
    grid.appendRow({u"7"_s, u"1"_s, u"a,b"_s, u"5\"x"_s, u"spare"_s});
    grid.appendRow({u"8"_s, u"2"_s, u"hidden row"_s, QString(), u"spare"_s});
    grid.appendRow({u"9"_s, u"3"_s, u"one\r\ntwo"_s, u"中文"_s, u"spare"_s});
    grid.appendRow({u"10"_s, u"4"_s, QString(), u"plain"_s, u"spare"_s});
}

// One width per model column; a zero width hides Spare. The second list flags rows hidden by the
// view, so only the second row is hidden.
GridShape SampleShape()
{
    // The ID column has a width: the export leaves it out all the same.
    return {{40, 40, 80, 160, 0}, {false, true, false, false}};
}

// Every cell is followed by a tab, cells are separated by commas and rows end in CRLF. A cell
// holding a comma, quote or line break is quoted with inner quotes doubled, so 5"x becomes
// "5""x\t". The ID and Spare columns and the second row are absent.
const QByteArray SampleCsv = "\xD0\xF2\xBA\xC5\t,\xC4\xDA\xC8\xDD\t,Note\t\r\n"
                             "1\t,\"a,b\t\",\"5\"\"x\t\"\r\n"
                             "3\t,\"one\r\ntwo\t\",\xD6\xD0\xCE\xC4\t\r\n"
                             "4\t,\t,plain\t\r\n";

// An empty array when the file cannot be opened, so a missing file never matches expected
// non-empty content.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only when the whole buffer was written.
bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Hidden and system entries are listed too, so a leftover temporary or partial file is noticed;
// sorting by name keeps the comparison stable.
QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Passed through the test table as int, since the data column is declared as int.
enum Obstacle { None, NoRows, NoColumnShown, ParentIsFile, ReadOnlyTarget, ProgressClosed };

// The user closes the progress window at its first step.
class ClosedProgress final : public Progress {
public:
    // Each showing starts uncancelled and the first step sets the flag, so the export sees a
    // cancel at its first progress step.
    void ShowProgress(const QString&, int) override { cancelled_ = false; }
    void StepProgress(int) override { cancelled_ = true; }
    void CloseProgress() override {}
    bool ProgressCancelled() const override { return cancelled_; }
    // Reports not showing, like a window the user has just closed.
    bool isShowing() const override { return false; }

private:
    bool cancelled_ = false;
};

// Reads a workbook with openpyxl: the sheet names, each cell's value and style, and the
// column widths.
const char* const ReadWorkbook = R"(
import json, sys, openpyxl
from openpyxl.utils import get_column_letter
book = openpyxl.load_workbook(sys.argv[1])
sheet = book.worksheets[0]
def style(cell):
    fill = cell.fill.fgColor.rgb if cell.fill.fill_type else 'none'
    sides = [cell.border.left, cell.border.right, cell.border.top, cell.border.bottom]
    return ' '.join(['bold' if cell.font.b else 'plain', fill] + [str(side.style) for side in sides])
rows = list(sheet.iter_rows())
print(json.dumps({
    'sheets': book.sheetnames,
    'values': [['' if c.value is None else c.value for c in row] for row in rows],
    'styles': [[style(c) for c in row] for row in rows],
    'widths': [sheet.column_dimensions[get_column_letter(i)].width for i in range(1, sheet.max_column + 1)],
}, ensure_ascii=False))
)";

// Returns an empty object when Python is missing, takes over 60 seconds or exits non-zero; the
// caller treats that as failure, and stderr is logged to show why.
QJsonObject ReadBack(const QString& path)
{
    // Debian's python3-openpyxl belongs to the system's interpreter, which another one on the
    // path may hide.
    const QString interpreter = QFile::exists(u"/usr/bin/python3"_s) ? u"/usr/bin/python3"_s : u"python3"_s;
    QProcess python;
    // The script runs via -c, and the workbook path becomes sys.argv[1].
    python.start(interpreter, {u"-c"_s, QString::fromUtf8(ReadWorkbook), path});
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        qWarning().noquote() << "openpyxl (Debian's python3-openpyxl) could not read the workbook:"
                             << QString::fromUtf8(python.readAllStandardError());
        return {};
    }
    // Output that is not a JSON object also yields an empty object.
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// Turns the JSON array of rows into string lists so whole tables can be compared with QCOMPARE.
QList<QStringList> Table(const QJsonValue& value)
{
    QList<QStringList> table;
    for (const QJsonValue& row : value.toArray())
        table << row.toVariant().toStringList();
    return table;
}

}  // namespace

class TestExport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void worksheetName_data();
    void worksheetName();
    void csvIsWhatTheGridShows();
    void workbookReadsBack();
    void exportAsksAndChoosesFormat_data();
    void exportAsksAndChoosesFormat();
    void badInputLeavesNothing_data();
    void badInputLeavesNothing();
};

// Each row pairs a grid title with the sheet name expected from it.
void TestExport::worksheetName_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("name");
    QTest::newRow("kept") << u"我的任务"_s << u"我的任务"_s;
    QTest::newRow("forbidden characters dropped") << u"a[b]c:d*e?f/g\\h"_s << u"abcdefgh"_s;
    // Forty characters are cut to the 31 allowed.
    QTest::newRow("31 characters at most") << QString(40, u'任') << QString(31, u'任');
    // An apostrophe left at the end by the cut is dropped as well.
    QTest::newRow("no apostrophe at either end") << u"'"_s + QString(30, u'x') + u"'y"_s << QString(30, u'x');
    // The emoji takes two UTF-16 units, making 32; a cut at 31 would split the pair, so the whole
    // pair goes and 30 x remain.
    QTest::newRow("pair not split") << QString(30, u'x') + u"😀"_s << QString(30, u'x');
    // Every character is forbidden or stripped, so the fallback name is used.
    QTest::newRow("nothing left") << u"[]'"_s << u"Sheet1"_s;
}

void TestExport::worksheetName()
{
    QFETCH(QString, title);
    QTEST(WorksheetName(title), "name");
}

void TestExport::csvIsWhatTheGridShows()
{
    GridModel grid;
    SetupSample(grid);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"out.csv"_s);
    ScriptedPrompter prompter;
    FakeProgress progress;
    // ExportGridCsv is called directly, so the choice of format by extension is not under test
    // here.
    QVERIFY(ExportGridCsv(grid, SampleShape(), path, prompter, progress));
    QCOMPARE(ReadAll(path), SampleCsv);
    // A successful export shows no prompt.
    QCOMPARE(prompter.shown, QStringList());
    // The caption must match exactly, and the window must be closed once.
    QCOMPARE(progress.captions, QStringList{u"正在导出数据至CSV格式文件……"_s});
    QCOMPARE(progress.closes, 1);
}

void TestExport::workbookReadsBack()
{
    GridModel grid;
    SetupSample(grid);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"任务.xlsx"_s);
    ScriptedPrompter prompter;
    NoProgress progress;
    // The slash, colon and brackets in the title are dropped from the sheet name, as the expected
    // name below shows.
    QVERIFY(ExportGridWorkbook(grid, SampleShape(), path, u"任务/提醒:[清单]"_s, prompter, progress));
    QCOMPARE(prompter.shown, QStringList());

    const QJsonObject book = ReadBack(path);
    QVERIFY(!book.isEmpty());
    QCOMPARE(book.value(u"sheets"_s).toVariant().toStringList(), QStringList{u"任务提醒清单"_s});
    // Only the three shown columns and the three shown rows below the title row come back; the
    // CRLF in a cell reads back as a single LF.
    const QList<QStringList> values = {{RowNumberTitle, u"内容"_s, u"Note"_s},
                                       {u"1"_s, u"a,b"_s, u"5\"x"_s},
                                       {u"3"_s, u"one\ntwo"_s, u"中文"_s},
                                       {u"4"_s, QString(), u"plain"_s}};
    QCOMPARE(Table(book.value(u"values"_s)), values);
    // Title cells are bold with a fill colour, body cells plain without fill, and every cell has
    // thin borders on all four sides.
    const QString title = u"bold FFFFC080 thin thin thin thin"_s;
    const QString cell = u"plain none thin thin thin thin"_s;
    const QList<QStringList> styles
        = {{title, title, title}, {cell, cell, cell}, {cell, cell, cell}, {cell, cell, cell}};
    QCOMPARE(Table(book.value(u"styles"_s)), styles);
    // Grid pixels as twips / 123; the file adds the program's own padding of under a unit.
    const QJsonArray widths = book.value(u"widths"_s).toArray();
    QCOMPARE(widths.size(), 3);
    // First column: 40 * 15 = 600 twips, and 600 / 123 ≈ 4.88 units; the tolerance of 1.0 absorbs
    // the padding.
    const double expected[] = {40 * 15 / 123.0, 80 * 15 / 123.0, 160 * 15 / 123.0};
    for (int c = 0; c < 3; ++c)
        QVERIFY2(std::abs(widths.at(c).toDouble() - expected[c]) < 1.0, qPrintable(QString::number(c)));
}

void TestExport::exportAsksAndChoosesFormat_data()
{
    QTest::addColumn<QString>("name");  // empty: the dialog is cancelled
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<bool>("written");
    QTest::addColumn<QByteArray>("starts");  // how the file begins; empty: there is none

    // Each row gives the name the prompter returns, whether an old file exists first, the yes/no
    // answer, the expected prompts, the return value and how the file must begin.
    QTest::newRow("csv by its name") << u"out.csv"_s << false << true << QStringList{Dialog} << true
                                     << SampleCsv.left(4);
    // The extension is matched without regard to case.
    QTest::newRow("CSV in capitals") << u"out.CSV"_s << false << true << QStringList{Dialog} << true
                                     << SampleCsv.left(4);
    // Any other extension gives a workbook, recognised by the zip local header at the start of
    // every xlsx file.
    QTest::newRow("workbook otherwise") << u"out.xlsx"_s << false << true << QStringList{Dialog}
                                        << true << QByteArray("PK\x03\x04");
    // An existing file brings the overwrite question after the dialog.
    QTest::newRow("overwrite agreed") << u"out.csv"_s << true << true << QStringList{Dialog, Overwrite}
                                      << true << SampleCsv.left(4);
    // Refusing keeps the old content and makes the export return false.
    QTest::newRow("overwrite refused") << u"out.csv"_s << true << false << QStringList{Dialog, Overwrite}
                                       << false << QByteArray("old");
    QTest::newRow("dialog cancelled") << QString() << false << true << QStringList{Dialog} << false << QByteArray();
}

void TestExport::exportAsksAndChoosesFormat()
{
    QFETCH(QString, name);
    QFETCH(bool, exists);
    QFETCH(bool, overwrite);
    QFETCH(bool, written);
    QFETCH(QByteArray, starts);
    GridModel grid;
    SetupSample(grid);
    QTemporaryDir dir;
    const QString path = name.isEmpty() ? QString() : dir.filePath(name);
    if (exists)
        QVERIFY(WriteFile(path, "old"));
    ScriptedPrompter prompter;
    // One answer for the file dialog and one for the overwrite question; the yes/no answer is
    // consumed only when the file exists.
    prompter.fileNames << path;
    prompter.yesNo << overwrite;
    NoProgress progress;

    QCOMPARE(ExportGrid(grid, SampleShape(), u"我的任务"_s, prompter, progress), written);
    QTEST(prompter.shown, "asked");
    // The folder must hold exactly the chosen file or nothing, so no temporary file may remain.
    QCOMPARE(Entries(dir.path()), starts.isEmpty() ? QStringList() : QStringList{name});
    if (!starts.isEmpty())
        QVERIFY(ReadAll(path).startsWith(starts));
}

void TestExport::badInputLeavesNothing_data()
{
    QTest::addColumn<int>("obstacle");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<QStringList>("left");

    // An empty grid, or one with no visible column, is reported before the file dialog opens, so
    // only NoData is expected.
    QTest::newRow("grid without rows") << int(NoRows) << u"out.csv"_s << QStringList{NoData} << QStringList();
    QTest::newRow("no column shown") << int(NoColumnShown) << u"out.xlsx"_s << QStringList{NoData}
                                     << QStringList();
    // A regular file named plain sits where the folder should be.
    QTest::newRow("folder is a file, csv") << int(ParentIsFile) << u"plain/out.csv"_s
                                           << QStringList{Dialog, FolderRefused} << QStringList{u"plain"_s};
    QTest::newRow("folder is a file, workbook") << int(ParentIsFile) << u"plain/out.xlsx"_s
                                                << QStringList{Dialog, FolderRefused} << QStringList{u"plain"_s};
    // The folder does not exist, and nothing may be created.
    QTest::newRow("missing folder") << int(None) << u"none/out.xlsx"_s << QStringList{Dialog, FolderRefused}
                                    << QStringList();
    // The overwrite question comes first, then the read-only refusal.
    QTest::newRow("read-only csv") << int(ReadOnlyTarget) << u"old.csv"_s
                                   << QStringList{Dialog, Overwrite, ReadOnly} << QStringList{u"old.csv"_s};
    QTest::newRow("read-only workbook") << int(ReadOnlyTarget) << u"old.xlsx"_s
                                        << QStringList{Dialog, Overwrite, ReadOnly} << QStringList{u"old.xlsx"_s};
    // Cancelling mid-export must remove whatever was written.
    QTest::newRow("progress closed, csv") << int(ProgressClosed) << u"out.csv"_s << QStringList{Dialog}
                                          << QStringList();
    QTest::newRow("progress closed, workbook") << int(ProgressClosed) << u"out.xlsx"_s << QStringList{Dialog}
                                               << QStringList();
}

void TestExport::badInputLeavesNothing()
{
    QFETCH(int, obstacle);
    QFETCH(QString, name);
    QFETCH(QStringList, left);
    GridModel grid;
    SetupSample(grid);
    GridShape shape = SampleShape();
    // Only the rows go; the columns stay set up.
    if (obstacle == NoRows)
        grid.clearRows();
    if (obstacle == NoColumnShown)
        shape.columnWidths = {40, 0, 0, 0, 0};
    QTemporaryDir dir;
    // Root writes where permissions forbid it, so the folder that cannot be written is a file.
    if (obstacle == ParentIsFile)
        QVERIFY(WriteFile(dir.filePath(u"plain"_s), "plain"));
    if (obstacle == ReadOnlyTarget) {
        QVERIFY(WriteFile(dir.filePath(name), "old"));
        // Owner and group may only read, so the export cannot replace the file.
        QVERIFY(QFile::setPermissions(dir.filePath(name), QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    }
    ScriptedPrompter prompter;
    // Every case queues a file name, even those expected to stop before the dialog.
    prompter.fileNames << dir.filePath(name);
    ClosedProgress closed;
    NoProgress running;

    // The two progress objects have different types, so the cast gives the conditional operator
    // the common type Progress&.
    QVERIFY(!ExportGrid(grid, shape, u"我的任务"_s, prompter,
                        obstacle == ProgressClosed ? static_cast<Progress&>(closed) : running));
    QTEST(prompter.shown, "asked");
    QCOMPARE(Entries(dir.path()), left);
    // The file blocking the folder must keep its content.
    if (obstacle == ParentIsFile)
        QCOMPARE(ReadAll(dir.filePath(u"plain"_s)), QByteArray("plain"));
    if (obstacle == ReadOnlyTarget)
        QCOMPARE(ReadAll(dir.filePath(name)), QByteArray("old"));
}

QTEST_GUILESS_MAIN(TestExport)
#include "ExportTest.moc"
