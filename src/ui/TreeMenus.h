#pragma once

#include <QList>
#include <QString>

class MainWindowLogic;
class Session;

// The organisation tree's popup menus and its drag without their widgets: which menu a node
// gets, what each item says and who may use it, and what an item or a drop does.
class TreeMenus {
public:
    // "公司节点" (mCom), "部门节点" (mDNod), "员工节点" (mNod).
    enum class Menu { None, Company, Department, Staff };
    enum class Command {
        AddStaff, AddDepartment, RenameCompany,                // mCom
        RenameDepartment, DepartmentTasks, DeleteDepartment,   // mDNod
        EditStaff, DeleteStaff, StaffInfo, StaffTasks, DepartmentManager, CompanyManager  // mNod
    };

    struct Item {
        Command command;
        QString name;  // the described control: "Com_0", "DNode_1", "Staff_4"
        QString text;
        bool visible = true;
        bool enabled = true;
    };
    // What a node stands for.
    struct Target {
        Menu menu = Menu::None;
        QString key;
        int staffId = 0;
        // A department node's department; a staff node's department (0 at the company level).
        int deptId = 0;
    };
    struct Popup {
        Target target;
        QString caption;
        QList<Item> items;
    };

    TreeMenus(Session& session, MainWindowLogic& logic);

    static QString menuName(Menu menu);  // "mCom", "mDNod", "mNod"
    static QString menuCaption(Menu menu);
    // The items of a menu as designed, before a node decides captions and rights.
    static QList<Item> designItems(Menu menu);

    Target targetOf(const QString& key) const;
    // The menu of the node, its items captioned and enabled for it and for the user.
    Popup popupFor(const QString& key) const;
    // Whether a command opens a window (the staff record), which the form does.
    static bool opensWindow(Command command);
    // Runs a command that needs no window of its own; the tree and the selector boxes follow
    // when the organisation changed.
    void run(Command command, const Target& target);

    // Only administrators move nodes.
    bool mayDrag() const;
    // A node dropped on a department or the company: a department moves under it (model
    // only), a staff member from his department to it; nothing for a drop the rule refuses.
    void dropped(const QString& draggedKey, const QString& targetKey);

private:
    bool managesDepartment(const Target& target) const;
    bool managesCompany(const Target& target) const;

    Session& session_;
    MainWindowLogic& logic_;
};
