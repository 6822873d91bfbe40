/*
 * Reads the DepAllDown.php payload into the department model and builds the display tree from it.
 * ParseOrganisation cuts the payload at four markers, fills the company list
 * (Departments[0].Members) from the staff section and copies each membership from that list.
 * FillOrganisationTree applies the saved order, then TreeBuilder adds each department's node after
 * its parent's. Departments are keyed "E<id>" and staff "S<id>" or "E<dept>_<n>". During a build,
 * PlaceCount in the company list counts each member's nodes, and members still at 0 go directly
 * under the company. RefillOrganisationTree carries each node's expanded state over by key.
 */
#include "org/Organisation.h"

#include "base/Session.h"
#include "net/Requests.h"
#include "net/ServerPages.h"
#include "org/StaffOrder.h"
#include "wire/Framing.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

// A field that is not a decimal number counts as 0.
int WireNumber(QStringView field)
{
    bool ok = false;
    const int value = field.trimmed().toInt(&ok);
    return ok ? value : 0;
}

// The non-empty lines of a section, each split into its fields.
QList<QStringList> SectionLines(QStringView section, qsizetype minimumFields)
{
    QList<QStringList> lines;
    // Empty lines are skipped and lines with too few fields are dropped, so callers can index
    // fields below the minimum they pass.
    for (QStringView line : section.split(Marker::LineEnd, Qt::SkipEmptyParts)) {
        QStringList fields = line.toString().split(Separator::Field);
        if (fields.size() >= minimumFields)
            lines << std::move(fields);
    }
    return lines;
}

QString DeptKey(int deptID)
{
    return u'E' + QString::number(deptID);
}

// Builds the tree with indexes of its keys and of the company list, so that each lookup
// is not a scan.
class TreeBuilder {
public:
    TreeBuilder(Organisation& org, OrgTree& tree) : org_(org), tree_(tree)
    {
        // Indexing the nodes already in the tree lets AddDepartmentNode extend an existing tree
        // without adding a key twice.
        for (qsizetype i = 0; i < tree_.size(); ++i)
            keys_.insert(tree_[i].key, i);
        const QList<MemberRec>& company = org_.Departments[0].Members;
        // The company list is walked backwards and later inserts overwrite earlier ones, so each
        // staff ID ends at its lowest position.
        for (qsizetype i = company.size() - 1; i >= 0; --i)
            staff_.insert(company[i].StaffID, i);
    }

    qsizetype add(OrgTreeNode node)
    {
        // The key is indexed before the node moves into the tree; a repeated key would point the
        // index at the newer node.
        keys_.insert(node.key, tree_.size());
        tree_ << std::move(node);
        return tree_.size() - 1;
    }

    qsizetype find(const QString& key) const { return keys_.value(key, -1); }

    qsizetype addDepartment(qsizetype deptIndex)
    {
        // The departments whose nodes are missing, from deptIndex up to the first ancestor
        // that has a node, is the company, is unknown, or closes a cycle.
        QList<qsizetype> chain;
        QSet<int> chainIDs;
        QString topParentKey = DeptKey(0);
        // Example cycle: department 5 has parent 6 and 6 has parent 5, and neither has a node. The
        // chain becomes [5, 6]; 6's parent 5 is already in chainIDs, so the walk stops, 6 goes
        // under the company and 5 goes under 6.
        for (qsizetype i = deptIndex;;) {
            const QString key = DeptKey(org_.Departments[i].DeptID);
            if (const qsizetype existing = find(key); existing >= 0) {
                if (chain.isEmpty())
                    return existing;
                topParentKey = key;
                break;
            }
            chain << i;
            chainIDs << org_.Departments[i].DeptID;
            const int parentID = org_.Departments[i].ParentID;
            const qsizetype parent = parentID == 0 ? 0 : FindDepartmentIndex(org_, parentID);
            // A department that would come to lie under itself goes under the company.
            if (parent == 0 || chainIDs.contains(org_.Departments[parent].DeptID))
                break;
            i = parent;
        }
        qsizetype node = -1;
        // The chain is added from its top down, so each node is created after its parent and takes
        // that parent's key.
        for (auto it = chain.crbegin(); it != chain.crend(); ++it) {
            node = addDepartmentNode(*it, topParentKey);
            topParentKey = tree_[node].key;
        }
        // The last node added is the one for deptIndex itself.
        return node;
    }

    // A staff member's first node is "S<id>"; each further one "E<dept>_<n>", n counting
    // the member's nodes. Two members may reach the same n in one department, so n moves
    // on to the next free key rather than repeating one.
    void addMember(const DepartmentRec& dept, const QString& deptNodeKey, const MemberRec& member)
    {
        const qsizetype entry = staff_.value(member.StaffID, -1);
        // A member missing from the company list keeps count 1 and gets the key "S<id>".
        qint16 count = 1;
        if (entry >= 0)
            count = ++org_.Departments[0].Members[entry].PlaceCount;
        QString key;
        if (count == 1) {
            key = u'S' + QString::number(member.StaffID);
        } else {
            // Example: member 12 belongs to two departments. His first node is "S12". In
            // department 4 his count becomes 2, giving "E4_2", and if another member already took
            // "E4_2", n moves on to "E4_3".
            for (int n = count; key.isEmpty() || find(key) >= 0; ++n)
                key = DeptKey(dept.DeptID) + u'_' + QString::number(n);
        }
        add({key, member.MemberName, deptNodeKey, member.StaffTag, OrgImage::Staff, false, member.StaffID});
    }

private:
    qsizetype addDepartmentNode(qsizetype deptIndex, const QString& parentKey)
    {
        const DepartmentRec& dept = org_.Departments[deptIndex];
        const QString key = DeptKey(dept.DeptID);
        const qsizetype node = add({key, dept.DeptName, parentKey, QString(), OrgImage::Department, true, 0});
        for (const MemberRec& member : dept.Members)
            addMember(dept, key, member);
        return node;
    }

    Organisation& org_;
    OrgTree& tree_;
    QHash<QString, qsizetype> keys_;
    QHash<int, qsizetype> staff_;  // staff ID -> first position in the company list
};

}  // namespace

std::optional<ParsedOrganisation> ParseOrganisation(const QString& payload, const QString& companyName)
{
    // Each search starts after the previous marker, so the markers must appear in the order
    // Depart, Staff, DeStaff, ViewRight; a missing or misplaced one yields nothing.
    const qsizetype depart = payload.indexOf(Marker::Depart);
    if (depart < 0)
        return std::nullopt;
    const qsizetype departStart = depart + Marker::Depart.size();
    const qsizetype staff = payload.indexOf(Marker::Staff, departStart);
    if (staff < 0)
        return std::nullopt;
    const qsizetype staffStart = staff + Marker::Staff.size();
    const qsizetype deStaff = payload.indexOf(Marker::DeStaff, staffStart);
    if (deStaff < 0)
        return std::nullopt;
    const qsizetype deStaffStart = deStaff + Marker::DeStaff.size();
    const qsizetype viewRight = payload.indexOf(Marker::ViewRight, deStaffStart);
    if (viewRight < 0)
        return std::nullopt;
    const qsizetype viewRightStart = viewRight + Marker::ViewRight.size();
    const QStringView text(payload);

    Organisation org;
    QList<DepartmentRec>& departments = org.Departments;
    // Departments[0] is the company entry, which a fresh Organisation is expected to hold; parsed
    // departments are appended after it.
    departments[0].DeptName = companyName;
    for (const QStringList& f : SectionLines(text.sliced(departStart, staff - departStart), 4))
        departments << DepartmentRec{WireNumber(f[0]), WireNumber(f[1]), f[2], f[3], {}};

    QList<MemberRec>& company = departments[0].Members;
    QHash<int, qsizetype> position;
    for (const QStringList& f : SectionLines(text.sliced(staffStart, deStaff - staffStart), 3)) {
        const int staffID = WireNumber(f[0]);
        // A repeated staff line names the same person; a second entry would give him two
        // nodes with one key.
        if (!position.contains(staffID)) {
            position.insert(staffID, company.size());
            company << MemberRec{staffID, f[1], f[2]};
        }
    }

    for (const QStringList& f : SectionLines(text.sliced(deStaffStart, viewRight - deStaffStart), 3)) {
        const int deptID = WireNumber(f[0]);
        // A membership line whose staff ID is not in the company list is dropped entirely,
        // including its manager flag.
        const qsizetype entry = position.value(WireNumber(f[1]), -1);
        if (entry < 0)
            continue;
        // Only a third field of exactly 1 marks a manager.
        const bool manager = WireNumber(f[2]) == 1;
        // Department 0 gets no member entry here, because its members are the company list itself.
        if (const qsizetype dept = FindDepartmentIndex(org, deptID); dept > 0) {
            const MemberRec& person = company[entry];
            departments[dept].Members << MemberRec{person.StaffID, person.MemberName, person.StaffTag, 0, manager};
        }
        // An unknown department still marks the manager in the company list.
        if (manager) {
            company[entry].IsManager = true;
            // A manager line for department 0 sets both flags on the company entry and adds no
            // department entry.
            if (deptID == 0)
                company[entry].IsCompanyManager = true;
        }
    }

    const QStringView rights = text.sliced(viewRightStart);
    // ViewRights is the text after its marker up to the first line end, or all of that text when
    // there is no line end.
    return ParsedOrganisation{std::move(departments), rights.left(rights.indexOf(Marker::LineEnd)).toString()};
}

bool DownloadOrganisation(Session& session)
{
    Organisation& org = session.organisation;
    QString payload;
    int timeout = 0;
    bool ok = WebGetText(session, CompanyPageURL(session, QStringLiteral("DepAllDown.php")), payload, Marker::End,
                         timeout)
                  .isEmpty();
    if (ok) {
        std::optional<ParsedOrganisation> parsed = ParseOrganisation(payload, session.company.CompanyName);
        ok = parsed.has_value();
        if (parsed) {
            org.Departments = std::move(parsed->Departments);
            org.ViewRights = std::move(parsed->ViewRights);
        }
    }
    // The order is fetched and the tree rebuilt even when the download or parse failed, so the
    // tree then shows the previous model.
    DownloadOrder(session);
    org.Tree = FillOrganisationTree(org, session.company.CompanyName);
    return ok;
}

OrgTree FillOrganisationTree(Organisation& org, const QString& companyName)
{
    ApplyDeptOrder(org);
    ApplyStaffOrder(org);
    OrgTree tree;
    // The builder is created after the orders are applied, so its staff positions match the
    // reordered company list.
    TreeBuilder builder(org, tree);
    builder.add({DeptKey(0), companyName, QString(), QString(), OrgImage::Company, true, 0});
    // PlaceCount must start at 0 for every member, because addMember counts each member's nodes
    // from it.
    for (MemberRec& entry : org.Departments[0].Members)
        entry.PlaceCount = 0;
    // A department already added as the ancestor of an earlier one is found by its key and not
    // added twice.
    for (qsizetype i = 1; i < org.Departments.size(); ++i)
        builder.addDepartment(i);
    const DepartmentRec& company = org.Departments[0];
    for (qsizetype i = 0; i < company.Members.size(); ++i) {
        // Members placed in some department are not repeated under the company.
        if (company.Members[i].PlaceCount == 0)
            builder.addMember(company, DeptKey(0), company.Members[i]);
    }
    return tree;
}

void RefillOrganisationTree(Session& session)
{
    Organisation& org = session.organisation;
    QHash<QString, bool> expanded;
    // The states are collected before the rebuild, keyed by node key; a node whose key is new
    // keeps its default state.
    for (const OrgTreeNode& node : std::as_const(org.Tree))
        expanded.insert(node.key, node.expanded);
    org.Tree = FillOrganisationTree(org, session.company.CompanyName);
    for (OrgTreeNode& node : org.Tree)
        node.expanded = expanded.value(node.key, node.expanded);
}

qsizetype AddDepartmentNode(Organisation& org, OrgTree& tree, qsizetype deptIndex)
{
    // Index 0 is the company, which has no department node to add.
    if (deptIndex < 1 || deptIndex >= org.Departments.size())
        return -1;
    return TreeBuilder(org, tree).addDepartment(deptIndex);
}
