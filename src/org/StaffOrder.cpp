/*
 * Keeps the company's display order as the text "depts||staff", each half a ";"-separated list of
 * IDs. DownloadOrder reads it from Ord.txt and UploadOrder posts it to OrdUp.php; both pass it
 * through SetOrderText into the organisation. ApplyStaffOrder and ApplyDeptOrder then reorder the
 * organisation's lists by those halves.
 */
#include "org/StaffOrder.h"

#include "base/Prompter.h"
#include "base/Session.h"
#include "net/Requests.h"
#include "net/ServerPages.h"
#include "org/AdminReply.h"
#include "wire/Encoding.h"
#include "wire/Framing.h"

namespace {

const QString HalfSeparator = QStringLiteral("||");

// The IDs above 0 of an order half, in order; other elements are skipped.
QList<int> OrderIds(const QString& half)
{
    QList<int> ids;
    // For example, "3; x;0;7" gives [3, 7].
    for (QStringView element : QStringView(half).split(u';', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int id = element.trimmed().toInt(&ok);
        if (ok && id > 0)
            ids << id;
    }
    return ids;
}

// Moves each listed ID, in list order, to the next position from `first` on; the unlisted
// end up behind them.
template <typename T, typename Id>
void MoveListedFirst(QList<T>& items, qsizetype first, const QList<int>& ids, Id idOf)
{
    // Each ID is searched for from the next free position on and swapped into it. Swapping can
    // reorder the unlisted items: [1,2,3] with ids [3] becomes [3,2,1]. IDs that are absent are
    // skipped.
    qsizetype next = first;
    for (const int id : ids) {
        for (qsizetype j = next; j < items.size(); ++j) {
            if (idOf(items[j]) == id) {
                items.swapItemsAt(j, next++);
                break;
            }
        }
    }
}

}  // namespace

QString DownloadOrder(Session& session)
{
    Organisation& org = session.organisation;
    // Both halves are cleared first, so a failed request leaves them empty rather than stale.
    org.DeptOrder.clear();
    org.StaffOrder.clear();
    QString payload;
    int timeout = 0;
    if (WebGetText(session, CompanyPageURL(session, QStringLiteral("Ord.txt"), false), payload, Marker::End, timeout)
            .isEmpty())
        SetOrderText(org, payload.left(payload.indexOf(Marker::LineEnd)));
    return org.StaffOrder;
}

bool UploadOrder(Session& session, const QString& orderText)
{
    const AdminReply reply = AdminPost(session, CompanyPageURL(session, QStringLiteral("OrdUp.php")),
                                       QStringLiteral("Ord=") + EncodeFormText(orderText));
    if (!reply.ok()) {
        if (!reply.cancelled())
            session.prompter.message(reply.error);
        return false;
    }
    SetOrderText(session.organisation, orderText);
    session.prompter.message(QStringLiteral("员工顺序上传成功！"));
    return true;
}

void SetOrderText(Organisation& org, const QString& orderText)
{
    // Without "||", split is -1 and left(-1) returns everything, so it all becomes DeptOrder. For
    // example, "4;2||9;1" gives "4;2" and "9;1".
    const qsizetype split = orderText.indexOf(HalfSeparator);
    org.DeptOrder = orderText.left(split);
    org.StaffOrder = split < 0 ? QString() : orderText.mid(split + HalfSeparator.size());
}

void ApplyStaffOrder(Organisation& org)
{
    const QList<int> ids = OrderIds(org.StaffOrder);
    if (ids.isEmpty())
        return;
    for (DepartmentRec& dept : org.Departments)
        MoveListedFirst(dept.Members, 0, ids, [](const MemberRec& m) { return m.StaffID; });
}

void ApplyDeptOrder(Organisation& org)
{
    // Starting at 1 keeps the company, Departments[0], in place.
    MoveListedFirst(org.Departments, 1, OrderIds(org.DeptOrder), [](const DepartmentRec& d) { return d.DeptID; });
}
