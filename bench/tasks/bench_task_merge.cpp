// MergeTaskRecords of 10,000 downloaded tasks (descriptions of about 1 KB, every fifth over
// several lines) against a raw SQLite batch insert of the same rows in one transaction; a
// second merge of the same, unchanged records; the merge's two phases apart (parsing the
// reply, then the one transaction that writes it); and the same merge into a table that
// already holds 10,000 other tasks against one that holds 1,000.
#include "SilentPrompter.h"

#include "base/Progress.h"
#include "store/Database.h"
#include "store/TableNames.h"
#include "tasks/TaskRecord.h"
#include "tasks/TaskSync.h"
#include "wire/Framing.h"
#include "wire/WireDate.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// The merge into an empty table must report exactly this many changed records.
constexpr int Records = 10000;
constexpr int Runs = 7;

// Produces records with ids firstId to firstId + count - 1, so Payload(100001, 1000) never
// overlaps ids 1 to 10,000. Each description is a prefix plus 16 copies of a 21-character
// sentence. For ids divisible by 5, a LineBreak follows sentences 4, 8, 12 and 16.
QString Payload(int firstId, int count)
{
    const QDateTime base(QDate(2010, 1, 1), QTime(8, 0));
    const auto date = [&](int i, int days) {
        return base.addSecs(qint64(i) * 613 + qint64(days) * 86400).toString(u"yyyy-MM-dd HH:mm:ss"_s);
    };
    const QString sentence = u"整理客户反馈的问题清单并输出需求说明文档，"_s;  // 21 characters
    QString payload;
    // Reserves about 1400 characters per record, so appending rarely reallocates.
    payload.reserve(qsizetype(count) * 1400);
    for (int i = firstId; i < firstId + count; ++i) {
        QString description = u"第%1号任务："_s.arg(i);
        for (int k = 0; k < 16; ++k)
            description += sentence + (i % 5 == 0 && k % 4 == 3 ? Separator::LineBreak : QString());
        const QStringList positions{
            QString::number(i), u"0|%1;1|%2;2|%1;3|%3;"_s.arg(i % 40 + 1).arg(i % 17 + 1).arg(i % 23 + 1),
            QString::number(i % 40 + 1), description, u"执行说明 %1"_s.arg(i % 97), u"确认说明"_s, date(i, 0),
            date(i, 1), date(i, 3), i % 3 ? UnsetWireDateTime : date(i, 4), UnsetWireDateTime, date(i, 6),
            QString::number(i % 6), u"本职工作"_s, QString::number(i % 4), u"0"_s, QString(), QString(),
            u"备注"_s, u"||||||"_s, QString()};
        payload += positions.join(Separator::TaskField) + Separator::TaskRecordEnd;
    }
    // The text ends with "<BR>" after the last record end.
    return payload + u"<BR>"_s;
}

// The rows the merge stores, converted beforehand: the baseline pays for nothing but SQLite.
QList<DecodedTask> Decoded(const QString& payload)
{
    QList<DecodedTask> tasks;
    // Pieces that DecodeTaskRecord rejects are dropped, so the list can hold fewer entries than
    // there are pieces.
    for (const QStringView piece : QStringView(payload).split(Separator::TaskRecordEnd))
        if (const std::optional<DecodedTask> task = DecodeTaskRecord(piece))
            tasks << *task;
    return tasks;
}

// Opens the database file through SQLite directly, read-write without create, so the file must
// already exist. It binds one parameter per task column except sR2, which gives 19 values. Number
// columns are bound as 64-bit integers and all others as UTF-16 text, whose byte length is twice
// the character count.
bool RawInsert(const QString& file, const QString& table, const QList<DecodedTask>& tasks)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return false;
    // Relaxes syncing to NORMAL on this connection only.
    sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    const QByteArray sql = u"INSERT INTO \"%1\" (nID, sSID, sTCON, sECON, sCCON, D1, D2, D3, D4, D5, D6, iSTA, sCLS, "
                           "iVI, sR1, sR3, sR4, sR5, sR6) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"_s.arg(table).toUtf8();
    sqlite3_stmt* insert = nullptr;
    bool ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK
              && sqlite3_prepare_v2(db, sql.constData(), -1, &insert, nullptr) == SQLITE_OK;
    // The loop stops at the first failed step, and COMMIT is then skipped.
    for (qsizetype t = 0; ok && t < tasks.size(); ++t) {
        int index = 1;
        for (int c = 0; c < TaskColumnCount; ++c) {
            if (c == sR2Column)
                continue;
            const QVariant& value = tasks.at(t).values.at(c);
            if (KindOfColumn(TaskColumnNames().at(c)) == ColumnKind::Number) {
                sqlite3_bind_int64(insert, index++, value.toLongLong());
            } else {
                const QString text = value.toString();
                // SQLITE_TRANSIENT makes SQLite copy the text, because the QString is destroyed at
                // the end of each iteration.
                sqlite3_bind_text16(insert, index++, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT);
            }
        }
        ok = sqlite3_step(insert) == SQLITE_DONE;
        // Resetting lets the same prepared statement run again; every parameter is rebound on the
        // next row.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

qint64 Median(QList<qint64> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples.at(samples.size() / 2);
}

// Reports the peak resident size recorded by getrusage; the summary divides it by 1024 as
// kilobytes.
long PeakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    SilentPrompter prompter;
    NoProgress progress;
    LocalDatabase db(prompter, progress);
    if (!db.ConnectDatabase(dir.path()))
        return 1;

    const QString payload = Payload(1, Records);
    const QList<DecodedTask> rows = Decoded(payload);
    // The size is the QString's UTF-16 byte count, two bytes per character, in megabytes.
    std::printf("payload: %d records, %.1f MB of text\n", int(rows.size()), double(payload.size()) * 2 / 1e6);

    QList<qint64> raw, first, second, parse, write;
    for (int run = 0; run < Runs; ++run) {
        // Each run writes to fresh tables (R<run>, plus ids offset by 1000 and 4000), so no run
        // sees rows from an earlier one.
        const QString rawTable = u"R%1"_s.arg(run);
        const QString table = TaskTableName(1000 + run);
        if (!db.CopyTableStructure(u"TK"_s, rawTable))
            return 1;
        QElapsedTimer timer;
        timer.start();
        if (!RawInsert(db.filePath(), rawTable, rows))
            return 1;
        raw << timer.nsecsElapsed();

        timer.restart();
        // The two merges are timed separately, in nanoseconds.
        const MergeResult merged = MergeTaskRecords(db, table, payload, true);
        first << timer.nsecsElapsed();
        timer.restart();
        const MergeResult again = MergeTaskRecords(db, table, payload, true);
        second << timer.nsecsElapsed();
        // The first merge must change every record, and a second merge of identical text must
        // change none; otherwise the run exits with 1.
        if (!merged.ok || merged.changed != Records || !again.ok || again.changed != 0)
            return 1;

        // The two phases apart: parsing (events may run) and the one transaction that writes.
        timer.restart();
        const QList<DecodedTask> parsed = ParseTaskRecords(payload);
        parse << timer.nsecsElapsed();
        timer.restart();
        // The parsed list is written to its own table, and it must likewise change every record.
        const MergeResult written = WriteTaskRecords(db, TaskTableName(4000 + run), parsed, true);
        write << timer.nsecsElapsed();
        if (!written.ok || written.changed != Records)
            return 1;
    }
    const double rawMs = double(Median(raw)) / 1e6;
    const double firstMs = double(Median(first)) / 1e6;
    const double secondMs = double(Median(second)) / 1e6;
    std::printf("raw SQLite batch insert:          %8.1f ms\n", rawMs);
    std::printf("merge of new records:             %8.1f ms  ratio %.2f (goal <= 2)\n", firstMs, firstMs / rawMs);
    std::printf("merge of the same, unchanged:     %8.1f ms  ratio %.2f (goal <= 2)\n", secondMs, secondMs / rawMs);
    const double parseMs = double(Median(parse)) / 1e6;
    const double writeMs = double(Median(write)) / 1e6;
    std::printf("  of which parsing (events may run): %6.1f ms\n", parseMs);
    std::printf("  of which the one write transaction: %5.1f ms  ratio %.2f\n", writeMs, writeMs / rawMs);

    // The table's size must not slow the merge: every lookup goes through the nID index.
    QList<qint64> small, large;
    for (int run = 0; run < Runs; ++run) {
        const QString smallTable = TaskTableName(2000 + run);
        const QString largeTable = TaskTableName(3000 + run);
        // The prefill uses ids from 100001, so the timed merges of ids 1 to 10,000 add only new
        // rows. The small table then holds 1,000 rows first and the large one 10,000; the timed
        // merges' results are not checked.
        if (!MergeTaskRecords(db, smallTable, Payload(100001, 1000), false).ok
            || !MergeTaskRecords(db, largeTable, Payload(100001, 10000), false).ok)
            return 1;
        QElapsedTimer timer;
        timer.start();
        MergeTaskRecords(db, smallTable, payload, false);
        small << timer.nsecsElapsed();
        timer.restart();
        MergeTaskRecords(db, largeTable, payload, false);
        large << timer.nsecsElapsed();
    }
    const double smallMs = double(Median(small)) / 1e6;
    const double largeMs = double(Median(large)) / 1e6;
    std::printf("merge into a table of 1,000:      %8.1f ms\n", smallMs);
    // A ratio near 1 means the number of rows already in the table does not slow the merge.
    std::printf("merge into a table of 10,000:     %8.1f ms  ratio %.2f (goal <= 1.5)\n", largeMs, largeMs / smallMs);
    std::printf("peak RSS: %.1f MB\n", double(PeakRssKb()) / 1024);
    return 0;
}
