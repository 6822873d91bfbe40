/*
 * Sends each department or staff change as one GET to a company page, with the keys appended to
 * the page address, and reads the answer through AdminReply. After an accepted change most
 * functions download the whole organisation again. MoveDepartment instead edits the parent in the
 * held model and rebuilds only the tree. Messages pass through Show, which displays a non-empty
 * text and hands it back, so the caller gets the same text the user saw.
 */
#include "org/DepartmentAdmin.h"

#include "base/Progress.h"
#include "base/Prompter.h"
#include "base/Session.h"
#include "net/Requests.h"
#include "net/ServerPages.h"
#include "org/AdminReply.h"
#include "org/Organisation.h"
#include "wire/Encoding.h"

using namespace Qt::StringLiterals;

namespace {

QString PageAddress(Session& session, const QString& page, const QString& keys)
{
    return CompanyPageURL(session, page) + keys;
}

// The message of a failed change: requestText when no server answered, nothing when the user
// cancelled, else the server's own words.
QString FailureMessage(const AdminReply& reply, const QString& requestText)
{
    if (reply.cancelled())
        return {};
    // A cancelled request gives an empty message even though reply.error is set, so nothing is
    // shown and the caller gets the same result as on success.
    return reply.requestFailed ? requestText : reply.error;
}

QString Show(Session& session, const QString& message)
{
    if (!message.isEmpty())
        session.prompter.message(message);
    return message;
}

}  // namespace

QString AddDepartment(Session& session)
{
    const std::optional<QString> typed = session.prompter.inputBox(u"请输入部门名称："_s, QString());
    // A closed input box gives no value and counts as an empty name, so cancelling and typing only
    // spaces both stop before any request is sent.
    const QString name = typed.value_or(QString()).trimmed();
    if (name.isEmpty())
        return {};
    session.progress.ShowProgress(u"正在添加部门(关闭进度条可终止本操作)..."_s, 2);
    const AdminReply reply =
        AdminGet(session, PageAddress(session, u"DepAdd.php"_s, u"&Name="_s + EncodeQueryText(name)));
    // The message comes from the add request alone; the download that follows a success has no
    // effect on what is returned or shown.
    const QString message = FailureMessage(reply, u"部门添加失败，请检查网络状况！"_s);
    if (reply.ok()) {
        session.progress.StepProgress(1);
        DownloadOrganisation(session);
    }
    session.progress.CloseProgress();
    return Show(session, message);
}

QString DeleteDepartment(Session& session, int deptID)
{
    // ID 0 is the company, which cannot be deleted; the check comes before the question, so no
    // dialog appears.
    if (deptID == 0)
        return {};
    if (!session.prompter.askYesNo(u"您确定要删除部门“"_s + DepartmentName(session.organisation, deptID) + u"”？"_s))
        return {};
    const AdminReply reply =
        AdminGet(session, PageAddress(session, u"DepDel.php"_s, u"&ID="_s + QString::number(deptID)));
    if (reply.ok())
        DownloadOrganisation(session);
    return Show(session, FailureMessage(reply, RequestError::Network));
}

QString RenameDepartment(Session& session, int deptID, const QString& currentName)
{
    const std::optional<QString> typed = session.prompter.inputBox(u"请输入新部门名称："_s, currentName);
    const QString name = typed.value_or(QString()).trimmed();
    // An unchanged name returns without a request or a message.
    if (name.isEmpty() || name == currentName)
        return {};
    // The departments themselves, not the tree's texts: a staff member's further node also
    // has a key beginning with "E".
    const QList<DepartmentRec>& departments = session.organisation.Departments;
    // The loop starts at 1 because index 0 is the company's own record, and it skips the
    // department being renamed. For example, renaming department 7 to a name department 9 already
    // has shows the existing-name message and sends nothing.
    for (qsizetype d = 1; d < departments.size(); ++d) {
        if (departments[d].DeptID != deptID && departments[d].DeptName == name)
            return Show(session, u"该名称已经存在！"_s);
    }
    const AdminReply reply = AdminGet(session, PageAddress(session, u"DepRename.php"_s,
                                                           u"&ID="_s + QString::number(deptID) + u"&NName="_s
                                                               + EncodeQueryText(name)));
    if (reply.ok())
        DownloadOrganisation(session);
    return Show(session, FailureMessage(reply, RequestError::Network));
}

QString MoveDepartment(Session& session, int deptID, int parentID)
{
    const AdminReply reply = AdminGet(session, PageAddress(session, u"DepModiParent.php"_s,
                                                           u"&ID="_s + QString::number(deptID) + u"&FID="_s
                                                               + QString::number(parentID)));
    if (reply.cancelled())
        return {};
    // Unlike the functions above, this one prefixes reply.error even when no server answered,
    // rather than showing a separate network text.
    if (!reply.ok())
        return Show(session, u"移动部门失败："_s + reply.error);
    Organisation& org = session.organisation;
    // An index of 0 or less leaves the model and tree untouched, even though the server accepted
    // the move.
    if (const qsizetype index = FindDepartmentIndex(org, deptID); index > 0) {
        org.Departments[index].ParentID = parentID;
        RefillOrganisationTree(session);
    }
    return {};
}

QString MoveStaff(Session& session, int staffID, int oldDeptID, int newDeptID)
{
    const AdminReply reply =
        AdminGet(session, PageAddress(session, u"Staff_DepModi.php"_s,
                                      u"&ID="_s + QString::number(staffID) + u"&OID="_s + QString::number(oldDeptID)
                                          + u"&NID="_s + QString::number(newDeptID)));
    if (reply.cancelled())
        return {};
    if (!reply.ok())
        return Show(session, u"移动员工失败："_s + reply.error);
    DownloadOrganisation(session);
    return {};
}

bool SetManager(Session& session, int staffID, int deptID, bool appoint)
{
    // A negative ID is refused without a request; 0 passes and stands for the company.
    if (deptID < 0)
        return false;
    const AdminReply reply = AdminGet(session, PageAddress(session, u"SetManager.php"_s,
                                                           u"&ID="_s + QString::number(staffID) + u"&DID="_s
                                                               + QString::number(deptID) + u"&Man="_s
                                                               + (appoint ? u"-1"_s : u"0"_s)));
    if (!reply.ok()) {
        if (!reply.cancelled())
            Show(session, u"主管设置失败："_s + reply.error);
        // A cancelled request also returns false, but shows no message.
        return false;
    }
    DownloadOrganisation(session);
    return true;
}
