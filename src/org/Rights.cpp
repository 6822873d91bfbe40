#include "org/Rights.h"

#include "base/Session.h"

namespace {

// The walk up the parents is bounded so that a cycle in the downloaded parent IDs ends.
constexpr int MaxAncestorSteps = 1000;

bool NamedInViewRights(const QString& viewRights, int staffID)
{
    for (QStringView element : QStringView(viewRights).split(u';', Qt::SkipEmptyParts)) {
        bool ok = false;
        if (element.trimmed().toInt(&ok) == staffID && ok)
            return true;
    }
    return false;
}

bool IsCompanyManager(const Organisation& org, int staffID)
{
    const qsizetype entry = FindStaffIndex(org, staffID);
    return entry >= 0 && org.Departments[0].Members[entry].IsCompanyManager;
}

bool SeesEveryDepartment(const Session& session)
{
    return session.staff.IsAdmin || IsCompanyManager(session.organisation, session.staff.StaffID);
}

}  // namespace

bool IsManagerAbove(const Organisation& org, int me, qsizetype deptIndex)
{
    qsizetype d = deptIndex;
    for (int step = 0; step < MaxAncestorSteps && d > 0 && d < org.Departments.size(); ++step) {
        const DepartmentRec& dept = org.Departments[d];
        for (const MemberRec& member : dept.Members) {
            if (member.StaffID == me && member.IsManager)
                return true;
        }
        // An unknown parent ends the walk: index 0 would be the company list, whose
        // manager flags mean something else.
        d = dept.ParentID < 1 ? 0 : FindDepartmentIndex(org, dept.ParentID);
    }
    return false;
}

bool CanViewTasksOf(const Session& session, int staffID)
{
    const Organisation& org = session.organisation;
    if (session.staff.IsAdmin || NamedInViewRights(org.ViewRights, staffID)
        || IsCompanyManager(org, session.staff.StaffID))
        return true;
    // Any department holding the colleague counts, not only the first found: a manager sees
    // everybody in the department, whatever other department they are in first.
    for (qsizetype d = 1; d < org.Departments.size(); ++d) {
        if (IsMember(org.Departments[d], staffID) && IsManagerAbove(org, session.staff.StaffID, d))
            return true;
    }
    return false;
}

QList<OrgBoxItem> ViewableDepartments(const Session& session)
{
    const Organisation& org = session.organisation;
    const bool all = SeesEveryDepartment(session);
    QList<OrgBoxItem> items;
    for (qsizetype d = 1; d < org.Departments.size(); ++d) {
        if (all || IsManagerAbove(org, session.staff.StaffID, d))
            items << OrgBoxItem{org.Departments[d].DeptID, org.Departments[d].DeptName};
    }
    return items;
}

QList<OrgBoxItem> ViewableColleagues(const Session& session)
{
    QList<OrgBoxItem> items;
    for (const MemberRec& entry : session.organisation.Departments[0].Members) {
        if (entry.StaffID != session.staff.StaffID && CanViewTasksOf(session, entry.StaffID))
            items << OrgBoxItem{entry.StaffID, entry.MemberName};
    }
    return items;
}
