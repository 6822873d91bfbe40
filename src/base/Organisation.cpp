/*
 * Lookups over an Organisation's department list, where index 0 is the company and its Members
 * hold every staff member. Department lookups search index 1 onwards in list order, so ID 0 never
 * finds the company and 0 can mean "none". Staff lookups read only the company list.
 */
#include "base/Organisation.h"

#include <algorithm>

qsizetype FindDepartmentIndex(const Organisation& org, int deptID)
{
    for (qsizetype i = 1; i < org.Departments.size(); ++i) {
        if (org.Departments[i].DeptID == deptID)
            return i;
    }
    return 0;
}

qsizetype FindStaffIndex(const Organisation& org, int staffID)
{
    // Relies on Departments[0] existing, as the default Organisation provides.
    const QList<MemberRec>& company = org.Departments[0].Members;
    for (qsizetype i = 0; i < company.size(); ++i) {
        if (company[i].StaffID == staffID)
            return i;
    }
    return -1;
}

QString DepartmentName(const Organisation& org, int deptID)
{
    const qsizetype i = FindDepartmentIndex(org, deptID);
    return i > 0 ? org.Departments[i].DeptName : QString();
}

bool IsMember(const DepartmentRec& dept, int staffID)
{
    return std::any_of(dept.Members.cbegin(), dept.Members.cend(),
                       [staffID](const MemberRec& m) { return m.StaffID == staffID; });
}

QString FirstDepartmentName(const Organisation& org, int staffID)
{
    for (qsizetype d = 1; d < org.Departments.size(); ++d) {
        if (IsMember(org.Departments.at(d), staffID))
            return org.Departments.at(d).DeptName;
    }
    return {};
}

QList<int> DepartmentsOfStaff(const Organisation& org, int staffID)
{
    QList<int> ids;
    for (qsizetype i = 1; i < org.Departments.size(); ++i) {
        if (!IsMember(org.Departments[i], staffID))
            continue;
        ids << org.Departments[i].DeptID;
        // Stops where a cycle in the parent IDs would come round again.
        QList<qsizetype> visited{i};
        for (qsizetype d = i;;) {
            const int parentID = org.Departments[d].ParentID;
            // A ParentID below 1 ends the walk at the company. Example: a member of department 7,
            // whose parent is 3 with ParentID 0, gives 7 then 3.
            d = parentID < 1 ? 0 : FindDepartmentIndex(org, parentID);
            // Also stops at a parent ID that matches no department, because FindDepartmentIndex
            // then gives 0.
            if (d == 0 || visited.contains(d))
                break;
            visited << d;
            ids << org.Departments[d].DeptID;
        }
    }
    return ids;
}

StaffNames::StaffNames(const Organisation& org)
{
    const QList<MemberRec>& everyone = org.Departments.constFirst().Members;
    names_.reserve(everyone.size());
    // For a duplicate staff ID the first name is kept, as with FindStaffIndex's first match.
    for (const MemberRec& member : everyone)
        if (!names_.contains(member.StaffID))
            names_.insert(member.StaffID, member.MemberName);
}

QString StaffNameById(const Organisation& org, int staffId)
{
    const qsizetype index = FindStaffIndex(org, staffId);
    return index < 0 ? QString() : org.Departments.constFirst().Members.at(index).MemberName;
}
