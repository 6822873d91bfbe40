#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

class GridModel;
class LocalDatabase;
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
    int changed = 0;        // records that were new or changed
    QList<int> changedIds;  // their task numbers, in payload order
};

// Merges downloaded records (each ended by "<||>", positions joined by "<|>", "<+>" for a
// line break) into the table, creating it from TK when missing. New and changed records
// read as unread (sR1 "0"); differences in D6 and sR1 alone are written but do not count.
// Records with fewer than 21 positions or a task number not above 0 are skipped.
// recordUpdates appends the changed numbers to the parameter "更新任务ID号".
// All or nothing: the whole payload is one transaction, so a failure leaves the table as it
// was. Pending events run between records; a write they make joins as a savepoint.
MergeResult MergeTaskRecords(LocalDatabase& db, const QString& table, const QString& payload, bool recordUpdates);

struct DeletionSync {
    bool asked = false;          // TaskDelList.php was requested
    bool ok = false;             // and its list was applied
    QList<int> deleted;          // the task numbers the server reported
    bool shownDeleted = false;   // one of them is shown in shownGrid: refill it
};

// The parameter that holds how far deletions were applied to a staff member's table.
QString DeletionWatermarkParam(int staffId);

// Deletes locally the tasks the server reports deleted since the table's deletion watermark
// and stores the server's time as the new one. A table that does not exist, or whose
// watermark is not before now (an empty table), asks nothing. shownGrid, when given, is the
// list that shows this staff member's table.
DeletionSync SyncDeletedTasks(Session& session, int staffId, const GridModel* shownGrid = nullptr);
