#pragma once

#include <QHash>
#include <QList>
#include <QString>

// The organisation as the client holds it: departments, their members, the tree built from
// them, and the lookups every subsystem makes in them.

// One staff member inside a department's member list. In the company list (index 0 of
// Departments) the flags summarise: IsManager = manages the company or any department,
// IsCompanyManager = manages the company itself. In a department list IsManager means
// "manages this department".
struct MemberRec {
    int StaffID = 0;
    QString MemberName;
    QString StaffTag;      // the staff line's third field, carried unchanged
    qint16 PlaceCount = 0; // company list only: tree nodes received during a fill
    bool IsManager = false;
    bool IsCompanyManager = false;
    friend bool operator==(const MemberRec&, const MemberRec&) = default;
};

struct DepartmentRec {
    int DeptID = 0;
    int ParentID = 0;  // 0: directly under the company
    QString DeptName;
    QString DeptInfo;  // the department line's fourth field, carried unchanged
    QList<MemberRec> Members;
    friend bool operator==(const DepartmentRec&, const DepartmentRec&) = default;
};

// Icons of the organisation tree; department nodes use image 2 of the window's image list.
enum class OrgImage { Company = 1, Department = 2, Staff = 3 };

// One node of the organisation tree, parents before children. Keys: "E0" the company,
// "E<dept>" a department, "S<staff>" a staff member's first node, "E<dept>_<n>" a staff
// member's n-th node (member of several departments). parentKey is empty for the root.
struct OrgTreeNode {
    QString key;
    QString text;
    QString parentKey;
    QString tag;  // StaffTag for staff nodes, empty otherwise
    OrgImage image = OrgImage::Staff;
    bool expanded = false;
    int staffId = 0;  // staff nodes: whose node it is (a further node's key does not tell)
    friend bool operator==(const OrgTreeNode&, const OrgTreeNode&) = default;
};
using OrgTree = QList<OrgTreeNode>;

// The organisation as last downloaded. Departments[0] is the company itself (DeptID 0,
// name CompanyName) whose Members hold every staff member; 1..n the departments in
// download order (then in the saved order once applied).
struct Organisation {
    QList<DepartmentRec> Departments{DepartmentRec{}};
    QString ViewRights;  // the signed-in user's own view-rights line: staff IDs joined by ";"
    QString DeptOrder;   // halves of the saved order text "depts||staff", empty when none
    QString StaffOrder;
    OrgTree Tree;        // the tree built by the last DownloadOrganisation
};

// An entry of the main window's selector boxes: the item value and its text.
struct OrgBoxItem {
    int id = 0;
    QString text;
    friend bool operator==(const OrgBoxItem&, const OrgBoxItem&) = default;
};
// Index in Departments of the first department 1..n with that ID; 0 when none.
qsizetype FindDepartmentIndex(const Organisation& org, int deptID);
// Position of the staff member in the company list (Departments[0].Members); -1 when none.
qsizetype FindStaffIndex(const Organisation& org, int staffID);
// Name of the first department 1..n with that ID; empty when none.
QString DepartmentName(const Organisation& org, int deptID);
bool IsMember(const DepartmentRec& dept, int staffID);
// Name of the first department 1..n (array order) that has the staff member; empty when none.
QString FirstDepartmentName(const Organisation& org, int staffID);
// For each department (array order) that has the staff member: its ID, then its
// ancestors' IDs up to, not including, the company. Duplicates kept.
QList<int> DepartmentsOfStaff(const Organisation& org, int staffID);

// The model's name for a staff ID; empty when the ID is not in the model.
QString StaffNameById(const Organisation& org, int staffId);

// Staff names by ID from the company list, for fills that look up thousands of IDs.
class StaffNames {
public:
    explicit StaffNames(const Organisation& org);
    // Empty when the ID is not in the model.
    QString name(int staffId) const { return names_.value(staffId); }

private:
    QHash<int, QString> names_;
};
