/*
 * Keeps a local task table in step with the server. GetSyncWatermark tells where the next download
 * starts. ParseTaskRecords decodes a downloaded payload outside any transaction, and
 * WriteTaskRecords then merges the records in one transaction: new numbers are inserted, changed
 * rows are updated and identical ones are left alone. A task may be stored under its number or its
 * negative, so every lookup and delete matches both. SyncTableDeletions asks the server which
 * tasks left a table since a stored deletion watermark, deletes them and moves the watermark to
 * the server's time in the same transaction.
 */
#include "tasks/TaskSync.h"

#include "base/Clock.h"
#include "base/Progress.h"
#include "base/Session.h"
#include "net/Requests.h"
#include "net/ServerPages.h"
#include "store/Database.h"
#include "store/GridModel.h"
#include "store/Params.h"
#include "store/PreparedQuery.h"
#include "store/SqlText.h"
#include "store/TableNames.h"
#include "tasks/Reminders.h"
#include "tasks/TaskRecord.h"
#include "wire/Encoding.h"
#include "wire/Framing.h"

#include <QSet>
#include <QStringTokenizer>


using namespace Qt::StringLiterals;

namespace {

const QString TaskTemplate = u"TK"_s;
// The change time of a table with no positive task number; GetSyncWatermark replaces it with the
// 最大天数 floor whenever that floor is later.
const QDateTime EmptyTableChange(QDate(2000, 1, 1), QTime(0, 0));

// The columns a downloaded record writes: every column but sR2, which is never on the wire.
QList<int> MergedColumns()
{
    QList<int> columns;
    for (int c = 0; c < TaskColumnCount; ++c)
        if (c != sR2Column)
            columns << c;
    return columns;
}

QString ColumnList(const QList<int>& columns, const QString& suffix)
{
    QStringList parts;
    for (const int c : columns)
        parts << TaskColumnNames().at(c) + suffix;
    return parts.join(u", "_s);
}

// Equal texts match at once; otherwise both are parsed, so two spellings of one moment count as
// the same date, while two differing texts that cannot be read never match.
bool SameDate(const QVariant& stored, const QString& incoming)
{
    const QString text = stored.toString();
    if (text == incoming)
        return true;
    const QDateTime at = ParseTaskDate(text);
    return at.isValid() && at == ParseTaskDate(incoming);
}

// Whether the stored value differs from the downloaded one in a way the user should see.
bool Differs(int column, const QVariant& stored, const QVariant& incoming)
{
    // A null on either side, the change time D6 and the read flag sR1 never count as a difference,
    // so a download that only moves D6 or meets a row already read is not reported as a change.
    if (stored.isNull() || incoming.isNull() || column == D6Column || column == sR1Column)
        return false;
    switch (KindOfColumn(TaskColumnNames().at(column))) {
    case ColumnKind::Number:
        return stored.toLongLong() != incoming.toLongLong();
    case ColumnKind::Text:
        return stored.toString() != incoming.toString();
    case ColumnKind::Date:
        return !SameDate(stored, incoming.toString());
    case ColumnKind::None:
        break;
    }
    return false;
}

// The stored value is exactly the one a write would store.
bool Unchanged(int column, const QVariant& stored, const QVariant& incoming)
{
    // Unlike Differs, a null matches only a null.
    if (stored.isNull() || incoming.isNull())
        return stored.isNull() && incoming.isNull();
    // A number stored as text is taken as not equal, so a stored "5" against 5 forces a write even
    // though Differs sees no change.
    if (KindOfColumn(TaskColumnNames().at(column)) == ColumnKind::Number)
        return stored.typeId() != QMetaType::QString && stored.toLongLong() == incoming.toLongLong();
    return stored.toString() == incoming.toString();
}

QDateTime StoredMoment(const QVariant& value)
{
    return value.isNull() ? QDateTime() : ParseTaskDate(value.toString());
}

}  // namespace

SyncWatermark GetSyncWatermark(Session& session, const QString& table)
{
    LocalDatabase& db = session.db;
    // Creates the table from TK when missing, so the MAX query below always has a table to read.
    db.CopyTableStructure(TaskTemplate, table);
    SyncWatermark mark{0, EmptyTableChange};
    // Negative numbers are left out of both maxima; when no positive number exists, MAX(nID) is
    // null and the mark keeps 0 and EmptyTableChange.
    Recordset highest = db.OpenRecordset(u"SELECT MAX(D6), MAX(nID) FROM "_s + QuotedTableName(table)
                                         + u" WHERE nID > 0"_s);
    if (highest.next() && !highest.value(1).isNull()) {
        mark.highestId = highest.value(1).toInt();
        const QDateTime changed = StoredMoment(highest.value(0));
        if (changed.isValid())
            mark.changedAt = changed;
    }
    // Example: with 最大天数 at 30, the download never starts earlier than 30 days before now, however
    // old the table's newest D6 is.
    const double days = session.settings.number(MaxDaysSetting);
    const QDateTime floor = session.clock.now().addMSecs(-qint64(days * 86400.0 * 1000.0));
    if (mark.changedAt < floor)
        mark.changedAt = floor;
    return mark;
}

QList<DecodedTask> ParseTaskRecords(QStringView payload, Progress* progress, bool* cancelled)
{
    QList<DecodedTask> tasks;
    // Each piece between record ends is one record; empty pieces are skipped before any decoding
    // or progress step.
    for (const QStringView piece : QStringTokenizer(payload, Separator::TaskRecordEnd)) {
        if (piece.isEmpty())
            continue;
        if (std::optional<DecodedTask> task = DecodeTaskRecord(piece, DecodedText::Shared))
            tasks.append(std::move(*task));
        // Every non-empty piece advances the progress by one, including one that DecodeTaskRecord
        // rejects, so the steps count pieces, not kept records.
        if (progress) {
            // Lets the window paint and take its close: nothing is written yet.
            progress->StepProgress(1);
            if (progress->ProgressCancelled()) {
                if (cancelled)
                    *cancelled = true;
                // A cancel drops everything decoded so far.
                return {};
            }
        }
    }
    return tasks;
}

MergeResult WriteTaskRecords(LocalDatabase& db, const QString& table, const QList<DecodedTask>& tasks,
                             bool recordUpdates)
{
    // An invalid name returns a result with ok false before any SQL is built from it; every later
    // early return likewise skips the commit and leaves ok false.
    if (!IsValidTableName(table))
        return {};
    // No event may run from here to the commit: whatever it wrote would join this transaction.
    Transaction transaction(db);
    if (!transaction.isActive() || !db.CopyTableStructure(TaskTemplate, table))
        return {};

    const QString quoted = QuotedTableName(table);
    const QList<int> columns = MergedColumns();
    // Matched on nID IN (n, -n) so the index serves it: a local copy may carry the negative
    // number, and ABS(nID) would scan the whole table for every record.
    PreparedQuery find(db, u"SELECT rowid, "_s + ColumnList(columns, {}) + u" FROM "_s + quoted
                               + u" WHERE nID IN (?, ?) ORDER BY nID DESC LIMIT 1"_s);
    QStringList marks(columns.size(), u"?"_s);
    PreparedQuery insert(db, u"INSERT INTO "_s + quoted + u" ("_s + ColumnList(columns, {}) + u") VALUES ("_s
                                 + marks.join(u", "_s) + u')');
    PreparedQuery update(db, u"UPDATE "_s + quoted + u" SET "_s + ColumnList(columns, u" = ?"_s)
                                 + u" WHERE rowid = ?"_s);
    // A moved due time, or a task taken up again, is reminded afresh.
    PreparedQuery resetReminders(db, u"UPDATE "_s + quoted + u" SET sR2 = '0' WHERE rowid = ?"_s);
    if (!find.isPrepared() || !insert.isPrepared() || !update.isPrepared() || !resetReminders.isPrepared())
        return {};
    // Positions in columns, not column numbers: sR2 is missing from the list, so later columns sit
    // one place earlier than in TaskColumn order.
    const qsizetype dueAt = columns.indexOf(D3Column);
    const qsizetype stateAt = columns.indexOf(iSTAColumn);
    const qsizetype readAt = columns.indexOf(sR1Column);

    // The numbers the table holds, read once: a record whose number is not among them is new
    // and is inserted without a lookup (a first download of thousands of tasks).
    QSet<qint64> held;
    {
        PreparedQuery numbers(db, u"SELECT nID FROM "_s + quoted);
        if (!numbers.exec({}))
            return {};
        while (numbers.next())
            held.insert(qAbs(numbers.value(0).toLongLong()));
    }

    MergeResult result;
    QVariantList binds;
    binds.reserve(columns.size() + 1);
    for (const DecodedTask& task : tasks) {
        bool exists = false;
        // Only numbers seen in the table are looked up. held grows with each written record, so a
        // number repeated in the payload finds the row its first occurrence wrote and is merged
        // into it.
        if (held.contains(task.id)) {
            if (!find.exec({task.id, -task.id}))
                return {};
            exists = find.next();
        }
        QVariant readFlag = u"0"_s;
        // A new record is changed and never unchanged; an existing one starts as not changed and
        // unchanged, and the column loop settles both.
        bool changed = !exists;
        // A record sent again exactly as it is stored needs no write at all.
        bool unchanged = exists;
        bool remindAgain = false;
        if (exists) {
            // rowid is value 0 of the lookup, so each column is read at 1 plus its position.
            readFlag = find.value(int(1 + readAt));
            for (qsizetype i = 0; i < columns.size(); ++i) {
                const int column = columns.at(i);
                const QVariant stored = find.value(int(1 + i));
                changed = changed || Differs(column, stored, task.values.at(column));
                // sR1 is left out of the equality test: a differing read flag alone never forces a
                // write.
                unchanged = unchanged && (column == sR1Column || Unchanged(column, stored, task.values.at(column)));
            }
            const QVariant storedState = find.value(int(1 + stateAt));
            const QVariant newState = task.values.at(iSTAColumn);
            // Reminders restart when D3 differs, or when a state at or above FirstUnremindedState
            // drops below it; a null state on either side never counts.
            remindAgain = Differs(D3Column, find.value(int(1 + dueAt)), task.values.at(D3Column))
                          || (!storedState.isNull() && !newState.isNull() && storedState.toLongLong() >= FirstUnremindedState
                              && newState.toLongLong() < FirstUnremindedState);
        }
        const QVariant rowId = exists ? find.value(0) : QVariant();
        find.finish();

        if (!unchanged) {
            binds.clear();
            for (const int c : columns)
                binds << (c == sR1Column ? (changed ? QVariant(u"0"_s) : readFlag) : task.values.at(c));
            if (exists)
                binds << rowId;
            // Existing rows are updated by rowid with every merged column, nID included, so a row
            // found under -n takes the downloaded number.
            if (!(exists ? update : insert).exec(binds))
                return {};
            held.insert(task.id);
        }
        // Runs even when the row needed no write; rowId is set here because remindAgain is only
        // ever true for an existing row.
        if (remindAgain && !resetReminders.exec({rowId}))
            return {};
        if (changed) {
            ++result.changed;
            result.changedIds << task.id;
        }
    }

    // Example: a stored list "3,7" and changed numbers 9 and 12 give "3,7,9,12"; a number already
    // listed is appended again.
    if (recordUpdates && !result.changedIds.isEmpty()) {
        // A list that cannot be read is not taken for an empty one.
        const std::optional<QString> stored = ReadParam(db, ParamName::UpdatedTaskIds);
        if (!stored)
            return {};
        QStringList updates;
        if (!stored->isEmpty())
            updates << *stored;
        for (const int id : std::as_const(result.changedIds))
            updates << QString::number(id);
        if (!SetParam(db, ParamName::UpdatedTaskIds, updates.join(u',')))
            return {};
    }
    if (!transaction.commit())
        return {};
    result.ok = true;
    return result;
}

MergeResult MergeTaskRecords(LocalDatabase& db, const QString& table, const QString& payload, bool recordUpdates,
                             Progress* progress)
{
    MergeResult result;
    // A cancelled parse returns with ok false and cancelled true without calling WriteTaskRecords,
    // so the table is untouched.
    const QList<DecodedTask> tasks = ParseTaskRecords(payload, progress, &result.cancelled);
    if (result.cancelled)
        return result;
    return WriteTaskRecords(db, table, tasks, recordUpdates);
}

QString DeletionWatermarkParam(int staffId)
{
    return u"删除数据日期_"_s + QString::number(staffId);
}

QString DeptDeletionWatermarkParam(int companyId, int deptId)
{
    return u"删除数据日期_"_s + DeptTaskTableName(companyId, deptId);
}

namespace {

// One table's deletion sync; subjectKey names the table's owner to the server ("SID" or "DID").
DeletionSync SyncTableDeletions(Session& session, const QString& table, const QString& param,
                                const QString& subjectKey, int subjectId, const GridModel* shownGrid)
{
    DeletionSync sync;
    LocalDatabase& db = session.db;
    if (!db.TableExists(table))
        return sync;

    // Every time here is the server's: the client's clock may be hours off. Reads that fail
    // end the sync quietly (it runs from a timer too); the next one tries again.
    const std::optional<QString> stored = ReadParam(db, param);
    if (!stored)
        return sync;
    // An empty or unreadable stored value falls back to the table's oldest D6, taken over every
    // row, negative numbers included.
    QDateTime watermark = ParseTaskDate(*stored);
    if (!watermark.isValid()) {
        PreparedQuery oldest(db, u"SELECT MIN(D6) FROM "_s + QuotedTableName(table));
        const QDateTime first = oldest.exec({}) && oldest.next() ? StoredMoment(oldest.value(0)) : QDateTime();
        oldest.finish();
        // A table without tasks has nothing to lose.
        if (!first.isValid())
            return sync;
        watermark = first;
    }

    // Set before the request, so a request that fails still reports that it asked.
    sync.asked = true;
    QString reply;
    int timeout = 0;
    const QString address = CompanyPageURL(session, u"TaskDelList.php"_s) + u"&LD="_s
                            + EncodeQueryText(StoredTaskDate(watermark)) + u'&' + subjectKey + u'='
                            + QString::number(subjectId);
    // The call's returned text is empty when the reply arrived; any other text is treated as a
    // failed request.
    const bool received = WebGetText(session, address, reply, Marker::End, timeout).isEmpty();
    const qsizetype success = reply.indexOf(Marker::Success);
    // When the request fails, the marker is missing or the server's time cannot be parsed, control
    // falls through to rewrite the old watermark; on a first sync this stores the oldest-D6
    // fallback, so the next request starts from it.
    if (received && success >= 0) {
        // After the success marker, the reply is split on "|": the first element is the server's
        // time and the rest are task numbers. A reply "T|12|40" deletes 12, -12, 40 and -40 and
        // stores T.
        const QStringList elements = reply.mid(success + Marker::Success.size()).split(u'|');
        // An empty time returns without touching the watermark, with asked true and ok false.
        if (elements.constFirst().isEmpty())
            return sync;
        const QDateTime serverNow = ParseTaskDate(elements.constFirst());
        if (serverNow.isValid()) {
            Transaction transaction(db);
            const QString remove = u"DELETE FROM "_s + QuotedTableName(table) + u" WHERE nID IN (?, ?)"_s;
            bool applied = transaction.isActive();
            QList<int> deleted;
            // The loop stops at the first failed delete, and the commit is then never reached.
            for (qsizetype i = 1; applied && i < elements.size(); ++i) {
                const qint64 id = TaskNumber(elements.at(i));
                // Numbers that are not positive or do not fit an int are skipped without ending
                // the sync.
                if (id < 1 || id > std::numeric_limits<qint32>::max())
                    continue;
                applied = db.ExecuteSql(remove, {id, -id});
                deleted << int(id);
            }
            // The new watermark is the server's time, written in the same transaction as the
            // deletes, so both land or neither does.
            applied = applied && SetParam(db, param, StoredTaskDate(serverNow)) && transaction.commit();
            if (applied) {
                sync.ok = true;
                sync.deleted = deleted;
                // The grid's first column holds the task number; the scan stops at the first shown
                // row that was deleted.
                for (int r = 0; shownGrid && r < shownGrid->rowCount() && !sync.shownDeleted; ++r)
                    sync.shownDeleted = deleted.contains(int(TaskNumber(shownGrid->text(r, 0))));
            }
            return sync;
        }
    }
    // A failed request leaves the watermark where it was.
    SetParam(db, param, StoredTaskDate(watermark));
    return sync;
}

}  // namespace

// A staff member's table, named to the server as SID.
DeletionSync SyncDeletedTasks(Session& session, int staffId, const GridModel* shownGrid)
{
    return SyncTableDeletions(session, TaskTableName(staffId), DeletionWatermarkParam(staffId), u"SID"_s, staffId,
                              shownGrid);
}

// The department's table and watermark are named by the session's company as well as deptId; the
// server is told only the department, as DID.
DeletionSync SyncDeletedDeptTasks(Session& session, int deptId, const GridModel* shownGrid)
{
    const int company = session.company.CompanyID;
    return SyncTableDeletions(session, DeptTaskTableName(company, deptId), DeptDeletionWatermarkParam(company, deptId),
                              u"DID"_s, deptId, shownGrid);
}
