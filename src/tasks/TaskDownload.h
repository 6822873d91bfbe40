#pragma once

#include "net/RequestSlot.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class GridModel;
class Session;

// Blocking downloads with the progress window, for the colleague and department pages:
// the table's deletion sync, then "TaskView.php" or "TaskViewDep.php" from the table's
// watermark, merged into TaskTableName or DeptTaskTableName. True when the reply was
// merged; the caller then fills its list. On failure the table keeps its rows and the user
// is told why ("很抱歉，您没有查看<name>工作记录的权限！" when the server refuses the view).
bool DownloadStaffTasks(Session& session, int staffId);
bool DownloadDeptTasks(Session& session, int deptId);

// What a blocking download of the own table brought.
struct OwnTasksDownload {
    bool ok = false;            // the reply arrived and was merged
    QString error;              // why not
    int changed = 0;            // new or changed tasks, noted in "更新任务ID号"
    bool shownDeleted = false;  // a task shown in the given grid went
};

// Brings the signed-in user's own table up to date now, with the progress window: its
// deletion sync, then "TaskView.php" from its watermark. A failure is reported to the user
// ("任务更新失败：" + why) only when report is set; the table keeps its rows.
OwnTasksDownload DownloadOwnTasks(Session& session, bool report, const GridModel* shownGrid = nullptr);

// The background download of the own table. Owns the one background request; its reply
// reaches MergeReply.
class TaskDownloader : public QObject {
    Q_OBJECT
public:
    explicit TaskDownloader(Session& session, QObject* parent = nullptr);

    RequestSlot& request() { return request_; }

    // A finished reply: merged into the own table when it arrived whole (ending in
    // "<BR>[=END=]" within its last 30 characters); new or changed tasks are announced.
    void mergeReply(const QByteArray& body, const QString& error);

Q_SIGNALS:
    // For the tray's notice list (appended, never replacing).
    void PostNotice(const QString& title, const QString& text);
    // A background download ended: whether a whole reply arrived and was merged.
    void downloadEnded(bool ok);
    // The merge found new or changed tasks in the own table.
    void tasksChanged(int count);

private:
    Session& session_;
    RequestSlot request_;
};

// One due tick of the download scheduler: deletions of the own table are applied, a request
// still running is abandoned, and "TaskView.php" is asked from the own table's watermark
// without waiting. True when a deleted task was shown in ownGrid, which must be refilled.
bool BackgroundTaskDownload(Session& session, TaskDownloader& down, const GridModel& ownGrid);
