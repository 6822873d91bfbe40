/*
 * Backs two administrator dialogs that edit staff lists on the company server through one marked
 * grid. StaffRightsGrid lists the company staff with their departments and managed departments,
 * plus a tick column; markOnly sets the ticks from server IDs and markedIds reads them back.
 * ViewRightsEditor keeps a subject and a side (SID or RID). Choosing either downloads the
 * subject's list into the ticks, and UploadViewRights posts the ticked IDs back.
 * AdministratorsEditor downloads and uploads the administrator list the same way, but refuses an
 * upload that would drop the signed-in user.
 */
#include "org/RightsEditors.h"

#include "base/Organisation.h"
#include "base/Progress.h"
#include "base/Prompter.h"
#include "base/Session.h"
#include "net/Requests.h"
#include "net/ServerPages.h"
#include "org/AdminReply.h"
#include "store/Grid.h"
#include "wire/Framing.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace {

// The subject's row stands out from the others.
constexpr quint32 SubjectBackground = 0xFFFFE9A8;

QString Joined(const QStringList& names)
{
    return names.join(u"、"_s);
}

int ElementId(const QString& element)
{
    bool ok = false;
    const int id = element.trimmed().toInt(&ok);
    return ok ? id : 0;
}

QString FailureText(const AdminReply& reply)
{
    // When no server answered, the generic network text is shown instead of the request layer's
    // own text.
    return reply.requestFailed ? RequestError::Network : reply.error;
}

}  // namespace

StaffRightsGrid::StaffRightsGrid(const Session& session)
{
    grid_.setColumns({u"SID"_s, QString(), u"Name"_s, u"Login"_s, u"Dept"_s, u"Managed"_s, QString()},
                     {u"SID"_s, RowNumberTitle, u"姓名"_s, u"用户名"_s, u"所属部门"_s, u"主管部门"_s, MarkColumnTitle}, 1);
    const Organisation& org = session.organisation;
    QList<GridModel::Row> rows;
    for (const MemberRec& member : org.Departments.constFirst().Members) {
        QStringList departments;
        QStringList managed;
        // A company manager's managed list begins with the company's name.
        if (member.IsCompanyManager)
            managed << org.Departments.constFirst().DeptName;
        for (qsizetype d = 1; d < org.Departments.size(); ++d) {
            for (const MemberRec& m : org.Departments.at(d).Members) {
                if (m.StaffID != member.StaffID)
                    continue;
                departments << org.Departments.at(d).DeptName;
                if (m.IsManager)
                    managed << org.Departments.at(d).DeptName;
                // Only the first entry in each department counts, so a member listed twice in one
                // department appears once.
                break;
            }
        }
        // The row number is 1-based and follows the order of the company list.
        rows.append({{QString::number(member.StaffID), QString::number(rows.size() + 1), member.MemberName,
                      member.StaffTag, Joined(departments), Joined(managed), QString()},
                     {},
                     0});
    }
    grid_.setRows(std::move(rows));
}

int StaffRightsGrid::staffId(int row) const
{
    // A SID text that is not a number reads as 0.
    return grid_.text(row, SidColumn).toInt();
}

int StaffRightsGrid::rowOf(int staffId) const
{
    // This is a linear scan; it returns -1 when the staff member has no row.
    for (int row = 0; row < grid_.rowCount(); ++row) {
        if (this->staffId(row) == staffId)
            return row;
    }
    return -1;
}

bool StaffRightsGrid::toggle(int row, int column)
{
    return ToggleMarkCell(grid_, row, column);
}

void StaffRightsGrid::markOnly(const QStringList& ids)
{
    QSet<int> marked;
    for (const QString& element : ids)
        marked.insert(ElementId(element));
    // Every row is rewritten, so ticks missing from ids are cleared; markOnly({}) clears them all.
    for (int row = 0; row < grid_.rowCount(); ++row)
        grid_.setText(row, MarkColumn, marked.contains(staffId(row)) ? MarkText : QString());
}

bool StaffRightsGrid::isMarked(int row) const
{
    return grid_.text(row, MarkColumn) == MarkText;
}

QList<int> StaffRightsGrid::markedIds() const
{
    QList<int> ids;
    for (int row = 0; row < grid_.rowCount(); ++row) {
        if (isMarked(row))
            ids << staffId(row);
    }
    return ids;
}

ViewRightsEditor::ViewRightsEditor(Session& session) : session_(session), staff_(session) {}

QString ViewRightsEditor::sideCaption(Side side)
{
    return side == Side::Sid ? u"修改某员工查看其他人工作的权限"_s : u"修改某员工的工作可被哪些人查询"_s;
}

QString ViewRightsEditor::sideValue(Side side)
{
    return side == Side::Sid ? u"SID"_s : u"RID"_s;
}

void ViewRightsEditor::chooseSubject(int row)
{
    // A row out of range, such as -1, deselects: the subject becomes 0 and nothing is downloaded.
    const int id = row >= 0 && row < grid().rowCount() ? staff_.staffId(row) : 0;
    // Choosing the current subject again sends no request.
    if (id == subjectId_)
        return;
    // The row is read before subjectId_ changes, so showSubject can clear the old row's highlight.
    const int previous = subjectRow();
    subjectId_ = id;
    showSubject(previous);
    if (subjectId_ != 0)
        DownloadViewRights();
}

void ViewRightsEditor::chooseSide(Side side)
{
    if (side == side_)
        return;
    side_ = side;
    // Changing the side keeps the subject and reloads its list for the new side.
    if (subjectId_ != 0)
        DownloadViewRights();
}

void ViewRightsEditor::showSubject(int previousRow)
{
    GridModel& g = grid();
    for (int column = 0; column < g.columnCount(); ++column) {
        if (previousRow >= 0)
            g.setBackground(previousRow, column, 0);
        if (subjectRow() >= 0)
            g.setBackground(subjectRow(), column, SubjectBackground);
    }
}

bool ViewRightsEditor::DownloadViewRights()
{
    // The ticks are cleared before the request, so a failed download leaves none from the previous
    // subject.
    staff_.markOnly({});
    session_.progress.ShowProgress(u"正在下载工作记录查看权限(关闭本进度可终止操作)..."_s, 0);
    const AdminReply reply = AdminGet(session_, CompanyPageURL(session_, u"RightSchDown.php"_s) + u"&ID="_s
                                                    + QString::number(subjectId_) + u"&FLG="_s + sideValue(side_));
    session_.progress.CloseProgress();
    if (!reply.ok()) {
        // On failure the subject is dropped and its highlight removed, so UploadViewRights refuses
        // until a subject is chosen again.
        const int previous = subjectRow();
        subjectId_ = 0;
        showSubject(previous);
        if (!reply.cancelled())
            session_.prompter.message(FailureText(reply));
        return false;
    }
    // ok() means the payload holds the success marker, so the IDs are read from the text after it,
    // one per line, with a leading line end removed and empty lines skipped.
    QString ids = reply.payload.mid(reply.payload.indexOf(Marker::Success) + Marker::Success.size());
    if (ids.startsWith(Marker::LineEnd))
        ids.remove(0, Marker::LineEnd.size());
    staff_.markOnly(ids.split(Marker::LineEnd, Qt::SkipEmptyParts));
    return true;
}

bool ViewRightsEditor::UploadViewRights()
{
    if (subjectId_ == 0) {
        session_.prompter.message(u"没有选择权限所有人或工作记录所有人！"_s);
        return false;
    }
    QStringList ids;
    // The subject's own tick is never sent.
    for (const int id : staff_.markedIds()) {
        if (id != subjectId_)
            ids << QString::number(id);
    }
    session_.progress.ShowProgress(u"正在修改工作记录查看权限(关闭本进度可终止操作)..."_s, 0);
    const AdminReply reply =
        AdminPost(session_, CompanyPageURL(session_, u"RightSchModi.php"_s),
                  u"ID="_s + QString::number(subjectId_) + u"&FLG="_s + sideValue(side_) + u"&Buf="_s + ids.join(u';'));
    session_.progress.CloseProgress();
    // A cancelled request shows no message and returns false.
    if (!reply.ok() && !reply.cancelled())
        session_.prompter.message(reply.error);
    return reply.ok();
}

AdministratorsEditor::AdministratorsEditor(Session& session) : session_(session), staff_(session) {}

QString AdministratorsEditor::hint()
{
    return u"请在要设为系统管理员的员工“选择”列点击打“√”"_s;
}

bool AdministratorsEditor::DownloadAdmins()
{
    session_.progress.ShowProgress(u"正在下载管理员列表..."_s, 0);
    QString payload;
    int timeout = 0;
    QString error = WebGetText(session_, CompanyPageURL(session_, u"AdminDown.php"_s), payload, Marker::End, timeout);
    session_.progress.CloseProgress();
    QStringList elements;
    if (IsRequestFailure(error)) {
        // A cancelled request shows nothing; any other request failure shows the generic network
        // text.
        error = error == RequestError::Cancelled ? QString() : RequestError::Network;
    } else if (error.isEmpty()) {
        // A first line, "SUCCESS:", then one administrator per line.
        const qsizetype firstLine = payload.indexOf(Marker::LineEnd);
        const QString rest = firstLine < 0 ? QString() : payload.mid(firstLine + Marker::LineEnd.size());
        // Example: if rest is the success marker, "12", "15" and a final piece, each separated by
        // line ends, then elements has four entries and mid(1, size - 2) ticks 12 and 15. Both the
        // marker and the piece after the last line end are left out.
        elements = rest.split(Marker::LineEnd);
        if (rest.isEmpty())
            error = u"未知错误"_s;
        else if (elements.constFirst() != Marker::Success)
            error = elements.constFirst();
    }
    if (!error.isEmpty() || elements.isEmpty()) {
        if (!error.isEmpty())
            session_.prompter.message(error);
        return false;
    }
    staff_.markOnly(elements.mid(1, elements.size() - 2));
    return true;
}

bool AdministratorsEditor::UploadAdmins()
{
    // The check uses the ticks in the grid before any request; a signed-in user without a row is
    // refused as well.
    const int self = staff_.rowOf(session_.staff.StaffID);
    if (self < 0 || !staff_.isMarked(self)) {
        session_.prompter.message(u"错误：不能去掉自己的管理权限！"_s);
        return false;
    }
    QStringList ids;
    for (const int id : staff_.markedIds())
        ids << QString::number(id);
    session_.progress.ShowProgress(u"正在修改管理员列表..."_s, 0);
    // The administrator IDs travel in the address, joined by ';', in a GET, whereas view rights
    // are posted as a form.
    const AdminReply reply =
        AdminGet(session_, CompanyPageURL(session_, u"AdminEdit.php"_s) + u"&ID="_s + ids.join(u';'));
    session_.progress.CloseProgress();
    if (!reply.ok() && !reply.cancelled())
        session_.prompter.message(reply.error);
    return reply.ok();
}
