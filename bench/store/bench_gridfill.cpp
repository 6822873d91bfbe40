// Fills a 10,000-row, 20-column task table (six date columns, one lookup column) into a grid
// model and compares the time with a plain SELECT of the same rows read into memory.
#include "SilentPrompter.h"

#include "base/Progress.h"
#include "base/Settings.h"
#include "store/Database.h"
#include "store/Grid.h"
#include "store/GridModel.h"
#include "store/TableNames.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Each run reads all of these rows twice, once by a plain SELECT and once into the grid.
constexpr int Rows = 10000;
// An odd count lets Median return the single middle sample, index 3 of the 7 sorted timings.
constexpr int Runs = 7;

// Creates the table with the structure of TK, then inserts Rows rows of 20 positional values. It
// returns false at the first failed copy or insert, and the transaction is then left uncommitted.
bool FillTable(LocalDatabase& db, const QString& table)
{
    if (!db.CopyTableStructure(u"TK"_s, table))
        return false;
    // A single transaction wraps all 10,000 inserts, so they commit together rather than once per
    // statement.
    Transaction transaction(db);
    const QString sql = u"INSERT INTO \"%1\" VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s.arg(table);
    const QDateTime base(QDate(2010, 1, 1), QTime(8, 0));
    // Each row is shifted by 3571 seconds and each offset adds whole days. For example, row 2 with
    // offset 3 is 2010-01-01 08:00 plus 7142 s plus 3 days, which gives 2010-01-04 09:59:02.
    const auto date = [&](int i, int offset) {
        return base.addSecs(qint64(i) * 3571 + offset * 86400).toString(u"yyyy-MM-dd HH:mm:ss"_s);
    };
    for (int i = 1; i <= Rows; ++i) {
        // The ninth value is a real date only when i is a multiple of 3; other rows get the fixed
        // 1900 text. The twelfth value, i % 6, runs from 0 to 5, matching the six IDs put into the
        // lookup table below.
        const QVariantList values = {
            i, u"0|%1;1|%2;2|%1;3|%3;"_s.arg(i % 40 + 1).arg(i % 17 + 1).arg(i % 23 + 1),
            u"第%1号任务：整理客户资料并提交月度报告"_s.arg(i), u"执行说明 %1"_s.arg(i % 97),
            u"确认说明"_s, date(i, 0), date(i, 1), date(i, 3), i % 3 ? u"1900-01-01 00:00:00"_s : date(i, 4),
            date(i, 5), date(i, 6), i % 6, u"本职工作"_s, i % 4, u"0"_s, QString(), QString(),
            u"备注"_s, QString(), QString()};
        if (!db.ExecuteSql(sql, values))
            return false;
    }
    // The fill succeeds only if the commit does.
    return transaction.commit();
}

// Takes the samples by value and sorts the copy. For an even count it returns the upper of the two
// middle samples; it is only called with Runs samples.
qint64 Median(QList<qint64> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples.at(samples.size() / 2);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    SilentPrompter prompter;
    NoProgress progress;
    LocalDatabase db(prompter, progress);
    const QString table = TaskTableName(42);
    // Exits with 1 if the database cannot be opened in the temporary directory or the table cannot
    // be filled.
    if (!db.ConnectDatabase(dir.path()) || !FillTable(db, table)) {
        std::fprintf(stderr, "could not build the table\n");
        return 1;
    }

    // The last column looks the state's name up in a small table, as the routine-task list does.
    if (!db.ExecuteSql(u"CREATE TABLE \"状态\" (ID INTEGER, Name TEXT)"_s)
        || !db.ExecuteSql(u"INSERT INTO \"状态\" VALUES (0, '待执行'), (1, '执行中'), (2, '待确认'), "
                          "(3, '已完成'), (4, '已取消'), (5, '已暂停')"_s)) {
        std::fprintf(stderr, "could not build the lookup table\n");
        return 1;
    }
    // There are twenty entries. The last one names the iSTA column, the 状态 table and that table's
    // ID and Name columns, so it forms the lookup column.
    const QStringList columns = {u"nID"_s,  u"sSID"_s, u"sTCON"_s, u"sECON"_s, u"sCCON"_s, u"D1"_s,  u"D2"_s,
                                 u"D3"_s,   u"D4"_s,   u"D5"_s,    u"D6"_s,    u"iSTA"_s,  u"sCLS"_s, u"iVI"_s,
                                 u"sR1"_s,  u"sR2"_s,  u"sR3"_s,   u"sR4"_s,   u"sR5"_s,   u"iSTA:状态:ID:Name"_s};
    QStringList fields = columns;
    QStringList titles = columns;
    // An empty field and the RowNumberTitle title are inserted at index 1 of both lists, so the
    // grid gets 21 columns and the lookup column stays last.
    fields.insert(1, QString());
    titles.insert(1, RowNumberTitle);
    GridModel grid;
    SetupGridColumns(grid, fields, titles);
    // The table name reaches the grid only through this tag; the FillGrid call below passes just
    // the order "nID DESC".
    grid.setTag(table);
    const Settings settings;

    QList<qint64> plain;
    QList<qint64> fill;
    QString shown;
    for (int run = 0; run < Runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        QList<QVariantList> rows;
        rows.reserve(Rows);
        // The baseline reads the same rows in the same descending order and copies every column
        // value, so both timings cover identical data.
        Recordset records = db.OpenRecordset(u"SELECT * FROM \"%1\" ORDER BY nID DESC"_s.arg(table));
        const int n = records.columnCount();
        while (records.next()) {
            QVariantList row;
            row.reserve(n);
            for (int c = 0; c < n; ++c)
                row.append(records.value(c));
            rows.append(std::move(row));
        }
        plain << clock.elapsed();

        clock.start();
        // Only the text returned by the last run is kept, and it is printed in the summary.
        shown = FillGrid(grid, db, {}, {}, u"nID DESC"_s, true, settings, progress, prompter);
        fill << clock.elapsed();
    }

    // The first row's last cell must hold a state name; an empty cell means the lookup produced
    // nothing, and the run exits with 1.
    if (grid.text(0, grid.columnCount() - 1).isEmpty()) {
        std::fprintf(stderr, "the lookup column stayed empty\n");
        return 1;
    }
    const qint64 plainMs = Median(plain);
    const qint64 fillMs = Median(fill);
    std::printf("FillGrid %d rows x %d columns (%s): %lld ms (median of %d)\n", grid.rowCount(),
                int(columns.size()), qPrintable(shown), static_cast<long long>(fillMs), Runs);
    std::printf("baseline plain SELECT into memory: %lld ms\n", static_cast<long long>(plainMs));
    // This is the ratio of the two medians. The max with 1 avoids a division by zero when the
    // baseline rounds to 0 ms.
    std::printf("ratio: %.2fx (goal <= 3x)\n",
                static_cast<double>(fillMs) / static_cast<double>(std::max<qint64>(plainMs, 1)));
    return 0;
}
