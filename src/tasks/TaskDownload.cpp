#include "tasks/TaskDownload.h"

#include "app/Prompter.h"
#include "app/Session.h"
#include "net/Requests.h"
#include "net/ServerPages.h"
#include "store/Database.h"
#include "store/Progress.h"
#include "tasks/RoleList.h"
#include "tasks/TaskSync.h"
#include "wire/Encoding.h"
#include "wire/Framing.h"
#include "wire/Gbk.h"

using namespace Qt::StringLiterals;

namespace {

const QString NoViewRight = u"没有查看权"_s;
// A background reply counts only when its end marker lies this close to its end.
constexpr qsizetype EndMarkerWindow = 30;

QString NoViewRightMessage(const QString& name)
{
    return u"很抱歉，您没有查看<"_s + name + u">工作记录的权限！"_s;
}

bool DownloadInto(Session& session, const QString& table, const QString& query, const QString& page,
                  const QString& subjectName)
{
    int timeout = 0;
    QString payload;
    const QString error = WebGetText(session, CompanyPageURL(session, page) + query, payload, Marker::End, timeout);
    if (error.isEmpty()) {
        const bool merged = MergeTaskRecords(session.db, table, payload, false).ok;
        session.progress.CloseProgress();
        return merged;
    }
    session.progress.CloseProgress();
    session.prompter.Message(error.contains(NoViewRight) ? NoViewRightMessage(subjectName) : error);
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
    const QString query = u"&SID="_s + QString::number(staffId) + u"&TID="_s + QString::number(mark.highestId)
                          + u"&DD="_s + EncodeQueryText(mark.changedAt.toString(u"yyyy-MM-dd HH:mm:ss"_s));
    return DownloadInto(session, table, query, u"TaskView.php"_s, StaffNameById(session.organisation, staffId));
}

bool DownloadDeptTasks(Session& session, int deptId)
{
    if (deptId < 1)
        return false;
    // Deletions are kept per staff table; the server's list says nothing about departments.
    const QString table = DeptTaskTableName(session.company.CompanyID, deptId);
    const SyncWatermark mark = GetSyncWatermark(session, table);
    session.progress.ShowProgress(u"正在下载任务记录..."_s, 0);
    const QString query = u"&DID="_s + QString::number(deptId) + u"&TID="_s + QString::number(mark.highestId)
                          + u"&DD="_s + mark.changedAt.toString(u"yyyy-MM-dd"_s);
    return DownloadInto(session, table, query, u"TaskViewDep.php"_s,
                        DepartmentName(session.organisation, deptId));
}

CLS_Down::CLS_Down(Session& session, QObject* parent) : QObject(parent), session_(session)
{
    connect(&request_, &RequestSlot::finished, this, &CLS_Down::TaskSave);
}

void CLS_Down::TaskSave(const QByteArray& body, const QString& error)
{
    if (!error.isEmpty())
        return;
    QString text = FromGbk(body);
    if (!text.right(EndMarkerWindow).contains(Marker::BackgroundEnd))
        return;
    text.remove(0, text.indexOf(Marker::LineEnd) + Marker::LineEnd.size());
    const qsizetype last = text.lastIndexOf(Separator::TaskRecordEnd);
    if (last < 0)
        return;
    text.truncate(last);
    const MergeResult merged = MergeTaskRecords(session_.db, TaskTableName(session_.staff.StaffID), text, true);
    if (merged.ok && merged.changed > 0) {
        Q_EMIT PostNotice(u"更新任务通知"_s, u"更新工作任务数："_s + QString::number(merged.changed) + u"条"_s);
        Q_EMIT TasksChanged(merged.changed);
    }
}

bool BackgroundTaskDownload(Session& session, CLS_Down& down, const GridModel& ownGrid)
{
    const int me = session.staff.StaffID;
    const bool refill = SyncDeletedTasks(session, me, &ownGrid).shownDeleted;
    down.Request().abort();
    const SyncWatermark mark = GetSyncWatermark(session, TaskTableName(me));
    const QString address = CompanyPageURL(session, u"TaskView.php"_s) + u"&TID="_s
                            + QString::number(mark.highestId) + u"&SID="_s + QString::number(me) + u"&DD="_s
                            + EncodeQueryText(mark.changedAt.toString(u"yyyy-MM-dd HH:mm:ss"_s)) + u'&'
                            + RequestToken(session);
    WebGetAsync(session, down.Request(), address);
    return refill;
}
