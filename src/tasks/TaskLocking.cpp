/*
 * Takes, releases and renews the server-side edit lock of a task, and decides whether the editor
 * may change the task. Each request is a GET of a company page with the task number appended, made
 * through TaskPageReply. AskTaskLock reads the holder's staff number out of a refusal.
 * OpenTaskForEdit combines the lock answer with a download of the own tasks and a message
 * explaining any refusal. LockRenewalDue tells the editor's timer when to ask for the lock again.
 */
#include "tasks/TaskLocking.h"

#include "base/Prompter.h"
#include "base/Session.h"
#include "net/Requests.h"
#include "net/ServerPages.h"
#include "store/GridModel.h"
#include "tasks/RoleList.h"
#include "tasks/TaskDownload.h"
#include "tasks/TaskRecord.h"
#include "wire/Framing.h"

using namespace Qt::StringLiterals;

namespace {

// Returns WebGetText's error text, which is empty on success. The page's text goes into reply.
QString TaskPageReply(Session& session, const QString& page, int taskId, QString& reply)
{
    int timeout = 0;
    return WebGetText(session, CompanyPageURL(session, page) + u"&ID="_s + QString::number(taskId), reply,
                      Marker::End, timeout);
}

}  // namespace

namespace {

struct LockAnswer {
    QString error;      // empty: granted
    qint64 holder = 0;  // the colleague who holds it, 0 when the refusal names none
};

LockAnswer AskTaskLock(Session& session, int taskId)
{
    LockAnswer answer;
    QString reply;
    answer.error = TaskPageReply(session, u"TaskLock.php"_s, taskId, reply);
    const QString holderLabel = u"编辑者:"_s;
    // A refusal such as "…编辑者:1234" yields holder 1234. TaskNumber reads only the leading digits,
    // so any text after them is ignored.
    const qsizetype at = answer.error.indexOf(holderLabel);
    if (at >= 0)
        answer.holder = TaskNumber(QStringView(answer.error).sliced(at + holderLabel.size()));
    return answer;
}

}  // namespace

QString TaskLock(Session& session, int taskId)
{
    if (taskId < 1)
        return u"没找到记录！"_s;
    const LockAnswer answer = AskTaskLock(session, taskId);
    // Any refusal becomes the holder number as text, which is "0" when no holder was named.
    return answer.error.isEmpty() ? QString() : QString::number(answer.holder);
}

bool TaskUnlock(Session& session, int taskId)
{
    QString reply;
    // The error text is discarded; only the reply text decides the result.
    TaskPageReply(session, u"TaskUnlock.php"_s, taskId, reply);
    return reply.contains(u"解锁成功"_s);
}

TaskOpenMode OpenTaskForEdit(Session& session, int taskId, bool* ownTasksChanged)
{
    // A number below 1 gets a refusal without any request being sent.
    const LockAnswer answer = taskId < 1 ? LockAnswer{u"没找到记录！"_s, 0} : AskTaskLock(session, taskId);
    // The editor starts from the server's current copy, not from the last download: a
    // colleague may have saved since.
    const bool serverAnswered = answer.error.isEmpty() || !IsRequestFailure(answer.error);
    if (serverAnswered) {
        const OwnTasksDownload download = DownloadOwnTasks(session, false);
        if (ownTasksChanged)
            *ownTasksChanged = download.ok;
    }
    if (answer.error.isEmpty())
        return TaskOpenMode::Edit;
    if (answer.holder >= 1)
        session.prompter.message(u"该记录正被同事<"_s + StaffNameById(session.organisation, int(answer.holder))
                                 + u">编辑，请稍后再编辑(现在打开只能查看，不能修改)！"_s);
    else if (serverAnswered)
        // Not a participant any more, or the task is gone: the server says which.
        session.prompter.message(u"锁定失败："_s + answer.error);
    else if (answer.error != RequestError::Cancelled)
        session.prompter.message(u"网络不通或其他原因锁定失败！"_s);
    return TaskOpenMode::ViewOnly;
}

std::optional<TaskOpening> OpenTaskView(const GridModel& grid, int ownerId)
{
    const int row = grid.currentRow();
    // Column 0 of the selected row holds the task number, and the grid's tag names its table.
    if (row < 0 || row >= grid.rowCount())
        return std::nullopt;
    const qint64 taskId = TaskNumber(grid.text(row, 0));
    if (taskId < 1)
        return std::nullopt;
    return TaskOpening{int(taskId), grid.tag(), ownerId, TaskOpenMode::ViewOnly};
}

bool LockRenewalDue(TaskOpenMode mode, int taskId, const QDateTime& lastRenewal, const QDateTime& now)
{
    if (mode != TaskOpenMode::Edit || taskId < 1)
        return false;
    // An invalid lastRenewal makes renewal due at once. A renewal 30000 ms or longer ago is also
    // due.
    return !lastRenewal.isValid() || lastRenewal.msecsTo(now) >= LockRenewalMs;
}
