/*
 * Downloads task records from TaskView.php or TaskViewDep.php, starting from the local table's
 * watermark (highest ID and last change time), and merges them with MergeTaskRecords after first
 * syncing deletions. The foreground functions block on WebGetText behind the progress window and
 * report errors. The background path uses TaskDownloader: BackgroundTaskDownload starts an
 * asynchronous request on its RequestSlot, and mergeReply handles the finished reply and emits
 * downloadEnded, PostNotice and tasksChanged.
 */
#include "tasks/TaskDownload.h"

#include "base/Progress.h"
#include "base/Prompter.h"
#include "base/Session.h"
#include "net/Requests.h"
#include "net/ServerPages.h"
#include "store/Database.h"
#include "store/TableNames.h"
#include "tasks/RoleList.h"
#include "tasks/TaskSync.h"
#include "wire/Encoding.h"
#include "wire/Framing.h"
#include "wire/Gbk.h"
#include "wire/WireDate.h"

using namespace Qt::StringLiterals;

namespace {

const QString NoViewRight = u"没有查看权"_s;
// A background reply counts only when its end marker lies this close to its end.
constexpr qsizetype EndMarkerWindow = 30;

QString NoViewRightMessage(const QString& name)
{
    return u"很抱歉，您没有查看<"_s + name + u">工作记录的权限！"_s;
}

// TaskView.php's query for a staff table from its watermark.
QString StaffQuery(int staffId, const SyncWatermark& mark)
{
    // The change time is formatted as a wire date-time and then query-encoded; the department
    // query sends a plain date instead.
    return u"&SID="_s + QString::number(staffId) + u"&TID="_s + QString::number(mark.highestId) + u"&DD="_s
           + EncodeQueryText(FormatWireDateTime(mark.changedAt));
}

struct Download {
    QString error;
    MergeResult merged;
};

Download DownloadInto(Session& session, const QString& table, const QString& query, const QString& page,
                      bool recordUpdates)
{
    Download download;
    int timeout = 0;
    QString payload;
    download.error = WebGetText(session, CompanyPageURL(session, page) + query, payload, Marker::End, timeout);
    if (download.error.isEmpty()) {
        // The reply is parsed with the progress window responsive, then written at once.
        download.merged = MergeTaskRecords(session.db, table, payload, recordUpdates, &session.progress);
        if (download.merged.cancelled)
            download.error = RequestError::Cancelled;
        else if (!download.merged.ok)
            download.error = u"无法保存下载的任务！"_s;
    }
    // Closed on every path, including after a request error.
    session.progress.CloseProgress();
    return download;
}

bool ReportedDownload(Session& session, const Download& download, const QString& subjectName)
{
    if (download.error.isEmpty())
        return true;
    if (download.error != RequestError::Cancelled)
        session.prompter.message(download.error.contains(NoViewRight) ? NoViewRightMessage(subjectName)
                                                                      : download.error);
    return false;
}

}  // namespace

bool DownloadStaffTasks(Session& session, int staffId)
{
    if (staffId < 1)
        return false;
    const QString table = TaskTableName(staffId);
    const SyncWatermark mark = GetSyncWatermark(session, table);
    session.progress.ShowProgress(u"正在下载任务记录..."_s, 0);
    SyncDeletedTasks(session, staffId);
    return ReportedDownload(session, DownloadInto(session, table, StaffQuery(staffId, mark), u"TaskView.php"_s, false),
                            StaffNameById(session.organisation, staffId));
}

bool DownloadDeptTasks(Session& session, int deptId)
{
    if (deptId < 1)
        return false;
    const QString table = DeptTaskTableName(session.company.CompanyID, deptId);
    const SyncWatermark mark = GetSyncWatermark(session, table);
    session.progress.ShowProgress(u"正在下载任务记录..."_s, 0);
    SyncDeletedDeptTasks(session, deptId);
    const QString query = u"&DID="_s + QString::number(deptId) + u"&TID="_s + QString::number(mark.highestId)
                          + u"&DD="_s + mark.changedAt.toString(u"yyyy-MM-dd"_s);
    return ReportedDownload(session, DownloadInto(session, table, query, u"TaskViewDep.php"_s, false),
                            DepartmentName(session.organisation, deptId));
}

OwnTasksDownload DownloadOwnTasks(Session& session, bool report, const GridModel* shownGrid)
{
    OwnTasksDownload own;
    const int me = session.staff.StaffID;
    if (me < 1)
        return own;
    const QString table = TaskTableName(me);
    session.progress.ShowProgress(u"正在下载任务记录..."_s, 0);
    // shownDeleted tells the caller that rows of the shown grid were deleted, so it should refill.
    own.shownDeleted = SyncDeletedTasks(session, me, shownGrid).shownDeleted;
    const SyncWatermark mark = GetSyncWatermark(session, table);
    const Download download = DownloadInto(session, table, StaffQuery(me, mark), u"TaskView.php"_s, true);
    own.ok = download.error.isEmpty();
    own.error = download.error;
    own.changed = download.merged.changed;
    // Errors are shown only when asked for, and never for a cancel.
    if (!own.ok && report && own.error != RequestError::Cancelled)
        session.prompter.message(u"任务更新失败："_s + own.error);
    return own;
}

TaskDownloader::TaskDownloader(Session& session, QObject* parent) : QObject(parent), session_(session)
{
    connect(&request_, &RequestSlot::finished, this, &TaskDownloader::mergeReply);
}

void TaskDownloader::mergeReply(const QByteArray& body, const QString& error)
{
    // A transport error yields empty text, which fails the marker test below and ends as a
    // failure.
    QString text = error.isEmpty() ? FromGbk(body) : QString();
    if (!text.right(EndMarkerWindow).contains(Marker::BackgroundEnd)) {
        Q_EMIT downloadEnded(false);
        return;
    }
    // Drops everything up to and including the first line end.
    text.remove(0, text.indexOf(Marker::LineEnd) + Marker::LineEnd.size());
    // A reply without records holds no terminator: nothing to merge, yet a whole answer.
    const qsizetype last = text.lastIndexOf(Separator::TaskRecordEnd);
    // Without a record terminator the reply counts as successful unless it contains the error
    // marker.
    if (last < 0) {
        Q_EMIT downloadEnded(!text.contains(Marker::Error));
        return;
    }
    // Cuts the text at the last terminator, dropping the terminator itself and whatever trails it.
    text.truncate(last);
    const MergeResult merged = MergeTaskRecords(session_.db, TaskTableName(session_.staff.StaffID), text, true);
    Q_EMIT downloadEnded(merged.ok);
    // The notice and tasksChanged are emitted only when the merge succeeded and changed at least
    // one record.
    if (merged.ok && merged.changed > 0) {
        Q_EMIT PostNotice(u"更新任务通知"_s, u"更新工作任务数："_s + QString::number(merged.changed) + u"条"_s);
        Q_EMIT tasksChanged(merged.changed);
    }
}

bool BackgroundTaskDownload(Session& session, TaskDownloader& down, const GridModel& ownGrid)
{
    const int me = session.staff.StaffID;
    const bool refill = SyncDeletedTasks(session, me, &ownGrid).shownDeleted;
    // A request still running is aborted before the new one starts on the same slot.
    down.request().abort();
    const SyncWatermark mark = GetSyncWatermark(session, TaskTableName(me));
    const QString address = CompanyPageURL(session, u"TaskView.php"_s) + u"&TID="_s
                            + QString::number(mark.highestId) + u"&SID="_s + QString::number(me) + u"&DD="_s
                            + EncodeQueryText(FormatWireDateTime(mark.changedAt)) + u'&'
                            + RequestToken(session);
    WebGetAsync(session, down.request(), address);
    // The returned flag tells the caller to refill its own grid; the download result arrives later
    // through the signals.
    return refill;
}
