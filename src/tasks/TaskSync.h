#pragma once

#include "tasks/TaskRecord.h"

#include <QDateTime>
#include <QList>
#include <QString>

class GridModel;
class LocalDatabase;
class Progress;
class Session;

// Where the next incremental download of a task table starts.
struct SyncWatermark {
    int highestId = 0;    // largest nID above 0; 0 for an empty table
    QDateTime changedAt;  // largest D6, never before now minus 最大天数 days
};

// Creates the table from TK when missing.
SyncWatermark GetSyncWatermark(Session& session, const QString& table);

struct MergeResult {
    bool ok = false;        // every record merged and committed
    bool cancelled = false; // the user closed the progress window while the reply was parsed
    int changed = 0;        // records that were new or changed
    QList<int> changedIds;  // their task numbers, in payload order
};

// Parses and checks the records of a download payload (each ended by "<||>", positions joined
// by "<|>", "<+>" for a line break); records with fewer than 21 positions, a task number not
// above 0 or a date that is no date are skipped. Nothing is written and no transaction is
// open, so with a progress window events run meanwhile and the window stays responsive; the
// window's close stops the parse (cancelled, nothing returned). The records' texts refer to
// the payload's characters (DecodedText::Shared): keep it alive and unchanged while they are used.
QList<DecodedTask> ParseTaskRecords(QStringView payload, Progress* progress = nullptr, bool* cancelled = nullptr);

// Writes parsed records into the table, creating it from TK when missing. New and changed
// records read as unread (sR1 "0"); differences in D6 and sR1 alone are written but do not
// count. A record whose D3 moved, or whose state returns below FirstUnremindedState, has its
// reminders counted afresh (sR2 "0"). recordUpdates appends the changed numbers to the
// parameter "更新任务ID号". All or nothing: ONE transaction with no event processing inside
// (10,000 records write in about 150 ms), so a failure or a killed process leaves the table
// as it was, and no write of the user's can join the merge and be lost with it.
MergeResult WriteTaskRecords(LocalDatabase& db, const QString& table, const QList<DecodedTask>& tasks,
                             bool recordUpdates);

// ParseTaskRecords, then WriteTaskRecords.
MergeResult MergeTaskRecords(LocalDatabase& db, const QString& table, const QString& payload, bool recordUpdates,
                             Progress* progress = nullptr);

struct DeletionSync {
    bool asked = false;          // TaskDelList.php was requested
    bool ok = false;             // and its list was applied
    QList<int> deleted;          // the task numbers the server reported
    bool shownDeleted = false;   // one of them is shown in shownGrid: refill it
};

// The parameters that hold how far deletions were applied to a staff member's table and to
// a department's table.
QString DeletionWatermarkParam(int staffId);
QString DeptDeletionWatermarkParam(int companyId, int deptId);

// Deletes locally the tasks the server reports gone from the table since its deletion
// watermark (deleted, or no longer the table's: a participant removed from every role, a
// task that left the department) and stores the server's time as the new watermark. A table
// that does not exist, or one without tasks and without a watermark, asks nothing.
// shownGrid, when given, is the list that shows this table.
DeletionSync SyncDeletedTasks(Session& session, int staffId, const GridModel* shownGrid = nullptr);
DeletionSync SyncDeletedDeptTasks(Session& session, int deptId, const GridModel* shownGrid = nullptr);
