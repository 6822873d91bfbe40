#pragma once

#include "net/RequestSlot.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class GridModel;
class Session;

// Blocking downloads with the progress window, for the colleague and department pages:
// the deletion sync (staff tables only), then "TaskView.php" or "TaskViewDep.php" from the
// table's watermark, merged into TaskTableName or DeptTaskTableName. True when the reply was
// merged; the caller then fills its list. On failure the table keeps its rows and the user
// is told why ("很抱歉，您没有查看<name>工作记录的权限！" when the server refuses the view).
bool DownloadStaffTasks(Session& session, int staffId);
bool DownloadDeptTasks(Session& session, int deptId);

// The background download of the own table. Owns the one background request; its reply
// reaches TaskSave.
class CLS_Down : public QObject {
    Q_OBJECT
public:
    explicit CLS_Down(Session& session, QObject* parent = nullptr);

    RequestSlot& Request() { return request_; }

    // A finished reply: merged into the own table when it arrived whole (ending in
    // "<BR>[=END=]" within its last 30 characters); new or changed tasks are announced.
    void TaskSave(const QByteArray& body, const QString& error);

Q_SIGNALS:
    // For the tray's notice list (appended, never replacing).
    void PostNotice(const QString& title, const QString& text);
    // The merge found new or changed tasks in the own table.
    void TasksChanged(int count);

private:
    Session& session_;
    RequestSlot request_;
};

// One due tick of the download scheduler: deletions of the own table are applied, a request
// still running is abandoned, and "TaskView.php" is asked from the own table's watermark
// without waiting. True when a deleted task was shown in ownGrid, which must be refilled.
bool BackgroundTaskDownload(Session& session, CLS_Down& down, const GridModel& ownGrid);
