#include "tasks/TaskLocking.h"

#include "app/Prompter.h"
#include "app/Session.h"
#include "net/Requests.h"
#include "net/ServerPages.h"
#include "store/GridModel.h"
#include "tasks/RoleList.h"
#include "tasks/TaskRecord.h"
#include "wire/Framing.h"

using namespace Qt::StringLiterals;

namespace {

QString TaskPageReply(Session& session, const QString& page, int taskId, QString& reply)
{
    int timeout = 0;
    return WebGetText(session, CompanyPageURL(session, page) + u"&ID="_s + QString::number(taskId), reply,
                      Marker::End, timeout);
}

}  // namespace

QString TaskLock(Session& session, int taskId)
{
    if (taskId < 1)
        return u"没找到记录！"_s;
    QString reply;
    const QString error = TaskPageReply(session, u"TaskLock.php"_s, taskId, reply);
    if (error.isEmpty())
        return {};
    const QString holderLabel = u"编辑者:"_s;
    const qsizetype at = error.indexOf(holderLabel);
    const qint64 holder = at < 0 ? 0 : TaskNumber(QStringView(error).sliced(at + holderLabel.size()));
    return QString::number(holder);
}

bool TaskUnlock(Session& session, int taskId)
{
    QString reply;
    TaskPageReply(session, u"TaskUnlock.php"_s, taskId, reply);
    return reply.contains(u"解锁成功"_s);
}

TaskOpenMode OpenTaskForEdit(Session& session, int taskId)
{
    const QString holder = TaskLock(session, taskId);
    if (holder.isEmpty())
        return TaskOpenMode::Edit;
    const qint64 staffId = TaskNumber(holder);
    if (staffId < 1)
        session.prompter.Message(u"网络不通或其他原因锁定失败！"_s);
    else
        session.prompter.Message(u"该记录正被同事<"_s + StaffNameById(session.organisation, int(staffId))
                                 + u">编辑，请稍后再编辑(现在打开只能查看，不能修改)！"_s);
    return TaskOpenMode::ViewOnly;
}

std::optional<TaskOpening> OpenTaskView(const GridModel& grid, int ownerId)
{
    const int row = grid.CurrentRow();
    if (row < 0 || row >= grid.rowCount())
        return std::nullopt;
    const qint64 taskId = TaskNumber(grid.Text(row, 0));
    if (taskId < 1)
        return std::nullopt;
    return TaskOpening{int(taskId), grid.Tag(), ownerId, TaskOpenMode::ViewOnly};
}

bool LockRenewalDue(TaskOpenMode mode, int taskId, const QDateTime& lastRenewal, const QDateTime& now)
{
    if (mode != TaskOpenMode::Edit || taskId < 1)
        return false;
    return !lastRenewal.isValid() || lastRenewal.msecsTo(now) >= LockRenewalMs;
}
