#pragma once

#include "ui/TreeMenus.h"

#include <QHash>
#include <QObject>

class CopyPasteMenu;
class MainWindowLogic;
class QAction;
class QMenu;
class QPoint;
class QWidget;
class Session;

// Every popup menu of the main window. What a menu offers and enables for a node is decided
// by the logic (TreeMenus); this object owns the menus, shows them and opens the windows
// their items ask for.
class ContextMenus final : public QObject {
    Q_OBJECT
public:
    // window: where the menus and the windows they open belong.
    ContextMenus(Session& session, MainWindowLogic& logic, QWidget* window);

    TreeMenus& treeMenus() { return tree_; }
    // The organisation tree's menu for the node, captioned and enabled for it; null for a
    // key that names no node.
    QMenu* treeMenu(const QString& key);
    void popupTreeMenu(const QString& key, const QPoint& globalPos);

    // The title picture's menu "Logo图片" (mLogoPic), "自动更新" checked while the server's
    // logo is fetched.
    QMenu* logoMenu();
    void popupLogoMenu(const QPoint& globalPos);

    // "复制粘贴" (mmCopy) for the window's text boxes.
    CopyPasteMenu& copyPaste() const { return *copyPaste_; }

private:
    void runTreeCommand(TreeMenus::Command command);
    void openStaffRecord(int staffId, bool readOnly);

    Session& session_;
    MainWindowLogic& logic_;
    QWidget* window_;
    TreeMenus tree_;
    QHash<TreeMenus::Menu, QMenu*> treeMenus_;
    TreeMenus::Target target_;
    QMenu* logoMenu_;
    QAction* logoAutoUpdate_;
    CopyPasteMenu* copyPaste_;
};
