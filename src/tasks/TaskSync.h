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
// A record whose D3 moved, or whose state returns below FirstUnremindedState, has its
// reminders counted afresh (sR2 "0"). Records with fewer than 21 positions or a task number
// not above 0 are skipped. recordUpdates appends the changed numbers to the parameter
// "更新任务ID号". All or nothing: the whole payload is one transaction, so a failure leaves
// the table as it was; no events run inside it, so no other write can join it and be lost
// with it.
MergeResult MergeTaskRecords(LocalDatabase& db, const QString& table, const QString& payload, bool recordUpdates);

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
