#pragma once

#include <QList>
#include <QString>

#include <optional>

class Session;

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

// The departments and view rights of a "DepAllDown.php" payload. Nothing when a section
// marker is missing or out of order (a cut or foreign reply), so the caller keeps what it
// held.
struct ParsedOrganisation {
    QList<DepartmentRec> Departments;
    QString ViewRights;
};
std::optional<ParsedOrganisation> ParseOrganisation(const QString& payload, const QString& companyName);

// Downloads "DepAllDown.php", replaces Departments and ViewRights, fetches the saved order
// and rebuilds Tree from whatever is held. True when the download and its parse succeeded;
// on failure the previous model stays.
bool DownloadOrganisation(Session& session);

// Applies the saved order to the model, then builds the tree from it. Resets PlaceCount.
OrgTree FillOrganisationTree(Organisation& org, const QString& companyName);

// Adds the node of Departments[deptIndex] (and its missing ancestors) to tree unless it is
// there; returns the position of the department's node in tree, -1 for an index outside
// 1..n.
qsizetype AddDepartmentNode(Organisation& org, OrgTree& tree, qsizetype deptIndex);

// Index in Departments of the first department 1..n with that ID; 0 when none.
qsizetype FindDepartmentIndex(const Organisation& org, int deptID);
// Position of the staff member in the company list (Departments[0].Members); -1 when none.
qsizetype FindStaffIndex(const Organisation& org, int staffID);
// Name of the first department 1..n with that ID; empty when none.
QString DepartmentName(const Organisation& org, int deptID);
bool IsMember(const DepartmentRec& dept, int staffID);
// For each department (array order) that has the staff member: its ID, then its
// ancestors' IDs up to, not including, the company. Duplicates kept.
QList<int> DepartmentsOfStaff(const Organisation& org, int staffID);

// The signed-in user may view the task records of staffID: administrator, named in the
// own view rights, company manager, or manager of a department holding staffID (any of
// them) or of one of its ancestors.
bool CanViewTasksOf(const Session& session, int staffID);
// me manages Departments[deptIndex] or one of its ancestors. Index 0 (the company) is
// never a department here.
bool IsManagerAbove(const Organisation& org, int me, qsizetype deptIndex);

// An entry of the main window's selector boxes: the item value and its text.
struct OrgBoxItem {
    int id = 0;
    QString text;
    friend bool operator==(const OrgBoxItem&, const OrgBoxItem&) = default;
};
// The department box: every department for administrators and company managers, else
// the departments the user manages directly or from above, in array order. Empty: the
// department view is unavailable.
QList<OrgBoxItem> ViewableDepartments(const Session& session);
// The staff box: every other staff member of the company list the user may view, in order.
QList<OrgBoxItem> ViewableColleagues(const Session& session);

// Reads the saved order "Ord.txt" into DeptOrder and StaffOrder (both empty when the file
// is missing or the request fails) and returns StaffOrder.
QString DownloadOrder(Session& session);
// Splits an order text "depts||staff" into its halves.
void SetOrderText(Organisation& org, const QString& orderText);
// Listed IDs first, in the order of the list, in every member list (company included);
// the unlisted follow. Nothing happens for an empty order.
void ApplyStaffOrder(Organisation& org);
// The same for departments 1..n with DeptOrder; the company stays at index 0.
void ApplyDeptOrder(Organisation& org);
