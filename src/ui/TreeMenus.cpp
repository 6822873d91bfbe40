/*
 * Decides the organisation tree's popups and carries out their commands against the Session.
 * targetOf classes a node by its place in the tree, and popupFor starts from the designed items,
 * then narrows them by the window's administrator rights and by checks on the node. run refuses
 * administrator commands to non-administrators and calls the organisation routine for the command.
 * It then compares a Snapshot taken before and after, so the window refreshes only on a visible
 * change. dropped checks the drop rule against a map of parent keys before moving a department or
 * a staff member.
 */
#include "ui/TreeMenus.h"

#include "base/NodeDrag.h"
#include "base/Session.h"
#include "org/AccountChanges.h"
#include "org/DepartmentAdmin.h"
#include "org/Rights.h"
#include "org/StaffAccounts.h"
#include "ui/MainWindowLogic.h"

#include <QHash>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

using Command = TreeMenus::Command;

const OrgTreeNode* FindNode(const OrgTree& tree, const QString& key)
{
    // Linear search for the first node with the key; null when no node has it.
    const auto found = std::find_if(tree.begin(), tree.end(), [&](const OrgTreeNode& n) { return n.key == key; });
    return found == tree.end() ? nullptr : &*found;
}

bool IsAdminCommand(Command command)
{
    // Only the three viewing commands are open to every user; all others, including the ones that
    // open the staff record, count as administrator commands.
    return command != Command::StaffInfo && command != Command::StaffTasks && command != Command::DepartmentTasks;
}

// The organisation as the user sees it, to tell whether a command changed it.
struct Snapshot {
    // Copies of the departments, the tree and the company name; the defaulted == compares all
    // three, so a change in any one of them counts.
    QList<DepartmentRec> departments;
    OrgTree tree;
    QString companyName;
    explicit Snapshot(const Session& s)
        : departments(s.organisation.Departments), tree(s.organisation.Tree), companyName(s.company.CompanyName)
    {
    }
    bool operator==(const Snapshot&) const = default;
};

}  // namespace

TreeMenus::TreeMenus(Session& session, MainWindowLogic& logic) : session_(session), logic_(logic) {}

QString TreeMenus::menuName(Menu menu)
{
    static const QHash<Menu, QString> names{{Menu::Company, u"mCom"_s}, {Menu::Department, u"mDNod"_s},
                                            {Menu::Staff, u"mNod"_s}};
    // Menu::None is not in the table, so value() gives an empty name.
    return names.value(menu);
}

QString TreeMenus::menuCaption(Menu menu)
{
    static const QHash<Menu, QString> captions{{Menu::Company, u"公司节点"_s}, {Menu::Department, u"部门节点"_s},
                                               {Menu::Staff, u"员工节点"_s}};
    return captions.value(menu);
}

QList<TreeMenus::Item> TreeMenus::designItems(Menu menu)
{
    switch (menu) {
    case Menu::Company:
        return {{Command::AddStaff, u"Com_0"_s, u"新增员工"_s},
                {Command::AddDepartment, u"Com_1"_s, u"新增部门"_s},
                {Command::RenameCompany, u"Com_2"_s, u"修改名称"_s}};
    case Menu::Department:
        return {{Command::RenameDepartment, u"DNode_0"_s, u"部门更名"_s},
                {Command::DepartmentTasks, u"DNode_1"_s, u"部门任务"_s},
                {Command::DeleteDepartment, u"DNode_2"_s, u"删除本部门"_s}};
    case Menu::Staff:
        return {{Command::EditStaff, u"Staff_0"_s, u"用户修改"_s},
                {Command::DeleteStaff, u"Staff_1"_s, u"用户删除"_s},
                {Command::StaffInfo, u"Staff_2"_s, u"用户信息"_s},
                {Command::StaffTasks, u"Staff_3"_s, u"用户任务"_s},
                {Command::DepartmentManager, u"Staff_4"_s, u"设为部门主管"_s},
                {Command::CompanyManager, u"Staff_5"_s, u"设为公司主管"_s}};
    case Menu::None:
        break;
    }
    return {};
}

TreeMenus::Target TreeMenus::targetOf(const QString& key) const
{
    const OrgTreeNode* node = FindNode(session_.organisation.Tree, key);
    if (!node)
        return {};
    // A node without a parent key is the root, the company.
    if (node->parentKey.isEmpty())
        return {Menu::Company, key, 0, 0};
    if (node->staffId != 0)
        return {Menu::Staff, key, node->staffId, NodeId(node->parentKey)};
    // Any other node is a department whose id comes from its own key.
    return {Menu::Department, key, 0, NodeId(key)};
}

bool TreeMenus::managesDepartment(const Target& target) const
{
    const Organisation& org = session_.organisation;
    const qsizetype dept = FindDepartmentIndex(org, target.deptId);
    // An index below 1 gives false, so neither a department that is not found nor index 0 ever has
    // a manager here.
    if (dept < 1)
        return false;
    const QList<MemberRec>& members = org.Departments[dept].Members;
    return std::any_of(members.begin(), members.end(),
                       [&](const MemberRec& m) { return m.StaffID == target.staffId && m.IsManager; });
}

bool TreeMenus::managesCompany(const Target& target) const
{
    const qsizetype entry = FindStaffIndex(session_.organisation, target.staffId);
    // The company-manager flag is read from the member entry at the staff member's index in
    // Departments[0]; a negative index means he is not found and gives false.
    return entry >= 0 && session_.organisation.Departments[0].Members[entry].IsCompanyManager;
}

TreeMenus::Popup TreeMenus::popupFor(const QString& key) const
{
    Popup popup;
    popup.target = targetOf(key);
    popup.caption = menuCaption(popup.target.menu);
    popup.items = designItems(popup.target.menu);
    const Target& target = popup.target;
    // Read once and applied to every administrator item; the switch below can only narrow or
    // replace it.
    const MainWindowLogic::CommandState rights = logic_.adminCommandState();
    for (Item& item : popup.items) {
        if (IsAdminCommand(item.command)) {
            item.visible = rights.visible;
            item.enabled = rights.enabled;
        }
        switch (item.command) {
        case Command::DepartmentManager:
            // The caption follows the current state, and run uses the same test to choose between
            // setting and cancelling, so the two always agree.
            item.text = managesDepartment(target) ? u"取消部门主管"_s : u"设为部门主管"_s;
            // A staff member at the company level manages no department.
            item.enabled = item.enabled && target.deptId > 0;
            break;
        case Command::CompanyManager:
            item.text = managesCompany(target) ? u"取消公司主管"_s : u"设置公司主管"_s;
            break;
        case Command::StaffTasks:
            // Disabled on the user's own node and for anyone whose tasks CanViewTasksOf refuses
            // him.
            item.enabled = target.staffId != session_.staff.StaffID && CanViewTasksOf(session_, target.staffId);
            break;
        case Command::DepartmentTasks: {
            // Enabled only when the node's department is among those the user may view.
            const QList<OrgBoxItem> viewable = ViewableDepartments(session_);
            item.enabled = std::any_of(viewable.begin(), viewable.end(),
                                       [&](const OrgBoxItem& d) { return d.id == target.deptId; });
            break;
        }
        default:
            break;
        }
    }
    return popup;
}

bool TreeMenus::opensWindow(Command command)
{
    // These three need the staff record window, so run does nothing for them and the form opens
    // it.
    return command == Command::AddStaff || command == Command::EditStaff || command == Command::StaffInfo;
}

void TreeMenus::run(Command command, const Target& target)
{
    // Checked again here, so a command fired from a menu shown with stale rights still does
    // nothing for a non-administrator.
    if (IsAdminCommand(command) && !session_.staff.IsAdmin)
        return;
    const Snapshot before(session_);
    switch (command) {
    case Command::AddDepartment:
        AddDepartment(session_);
        break;
    case Command::RenameCompany:
        RenameCompany(session_);
        break;
    case Command::RenameDepartment:
        // The department's current name is passed along with its id.
        RenameDepartment(session_, target.deptId, DepartmentName(session_.organisation, target.deptId));
        break;
    case Command::DeleteDepartment:
        DeleteDepartment(session_, target.deptId);
        break;
    case Command::DeleteStaff:
        DeleteStaff(session_, target.staffId);
        break;
    case Command::DepartmentManager:
        // Passes the opposite of the current state. For example, a staff member who manages
        // department 5 is removed as its manager.
        SetManager(session_, target.staffId, target.deptId, !managesDepartment(target));
        break;
    case Command::CompanyManager:
        // Department 0 stands for the company level in SetManager's call here.
        SetManager(session_, target.staffId, 0, !managesCompany(target));
        break;
    case Command::StaffTasks:
        // Task views change nothing in the organisation, so they return before the comparison.
        logic_.showStaffTasks(target.staffId);
        return;
    case Command::DepartmentTasks:
        logic_.showDepartmentTasks(target.deptId);
        return;
    case Command::AddStaff:
    case Command::EditStaff:
    case Command::StaffInfo:
        return;
    }
    // A command that left the departments, the tree and the company name as they were triggers no
    // refresh.
    if (!(Snapshot(session_) == before))
        logic_.organisationChanged();
}

bool TreeMenus::mayDrag() const
{
    return session_.staff.IsAdmin;
}

void TreeMenus::dropped(const QString& draggedKey, const QString& targetKey)
{
    const OrgTree& tree = session_.organisation.Tree;
    // Maps each key to its parent key, so the drop rule can walk up from any node without
    // searching the tree.
    QHash<QString, QString> parents;
    for (const OrgTreeNode& node : tree)
        parents.insert(node.key, node.parentKey);
    // Refused silently for non-administrators, for a target key that is not in the tree, and for
    // any drop AcceptsDrop rejects.
    if (!mayDrag() || !parents.contains(targetKey)
        || !AcceptsDrop(targetKey, draggedKey, u'E', [&](const QString& key) { return parents.value(key); }))
        return;
    const Target dragged = targetOf(draggedKey);
    const int to = NodeId(targetKey);
    if (dragged.menu == Menu::Department) {
        // Dropped where it already hangs: nothing to send.
        const qsizetype index = FindDepartmentIndex(session_.organisation, dragged.deptId);
        if (index > 0 && session_.organisation.Departments[index].ParentID == to)
            return;
        // An empty result from MoveDepartment or MoveStaff is taken as success and refreshes the
        // window; any other text leaves it as it was.
        if (MoveDepartment(session_, dragged.deptId, to).isEmpty())
            logic_.organisationChanged();
    } else if (dragged.menu == Menu::Staff && dragged.deptId != to) {
        if (MoveStaff(session_, dragged.staffId, dragged.deptId, to).isEmpty())
            logic_.organisationChanged();
    }
}
