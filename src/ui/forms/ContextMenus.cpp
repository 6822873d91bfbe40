/*
 * Owns and shows the main window's popups. Each tree menu is built once from TreeMenus' designed
 * items, and its actions are named after them. Before each showing, treeMenu reapplies the
 * captions, visibility and enabling that popupFor computed and remembers the node. When an item
 * fires, its handler reads that node. Commands that need the staff record open it here; all other
 * commands go to TreeMenus::run.
 */
#include "ui/forms/ContextMenus.h"

#include "org/forms/StaffRecordWindow.h"
#include "store/forms/CopyPasteMenu.h"
#include "ui/MainWindowLogic.h"

#include <QAction>
#include <QFont>
#include <QMenu>

using namespace Qt::StringLiterals;

namespace {

// A popup is a window of its own: it shows 字体大小 only when told, as the grids' menus are.
QMenu* SizedTo(QMenu* menu, int points)
{
    // Zero or fewer points leave the menu's font alone, and the font is set only when its size
    // differs.
    if (points > 0 && menu->font().pointSize() != points) {
        QFont font = menu->font();
        font.setPointSize(points);
        menu->setFont(font);
    }
    return menu;
}

}  // namespace

ContextMenus::ContextMenus(Session& session, MainWindowLogic& logic, QWidget* window)
    : QObject(window),
      session_(session),
      logic_(logic),
      window_(window),
      tree_(session, logic),
      logoMenu_(new QMenu(u"Logo图片"_s, window)),
      copyPaste_(new CopyPasteMenu(window))
{
    for (const TreeMenus::Menu menu : {TreeMenus::Menu::Company, TreeMenus::Menu::Department, TreeMenus::Menu::Staff}) {
        auto* popup = new QMenu(TreeMenus::menuCaption(menu), window);
        popup->setObjectName(TreeMenus::menuName(menu));
        for (const TreeMenus::Item& item : TreeMenus::designItems(menu)) {
            QAction* action = popup->addAction(item.text);
            action->setObjectName(item.name);
            // Only the command is captured; the node is read from target_ when the item fires, so
            // one action serves every node.
            connect(action, &QAction::triggered, this, [this, command = item.command] { runTreeCommand(command); });
        }
        treeMenus_.insert(menu, popup);
    }

    logoMenu_->setObjectName(u"mLogoPic"_s);
    logoAutoUpdate_ = logoMenu_->addAction(u"自动更新"_s);
    logoAutoUpdate_->setObjectName(u"mUpdatePic"_s);
    logoAutoUpdate_->setCheckable(true);
    connect(logoAutoUpdate_, &QAction::triggered, &logic_, &MainWindowLogic::switchLogoAutoUpdate);
    QAction* ownPicture = logoMenu_->addAction(u"自定义图片"_s);
    ownPicture->setObjectName(u"mUserPic"_s);
    connect(ownPicture, &QAction::triggered, &logic_, [this] { logic_.chooseLogo(); });
}

QMenu* ContextMenus::treeMenu(const QString& key)
{
    const TreeMenus::Popup popup = tree_.popupFor(key);
    QMenu* menu = treeMenus_.value(popup.target.menu);
    if (!menu)
        return nullptr;
    // Each call overwrites the remembered node; runTreeCommand uses the node from the last menu
    // prepared.
    target_ = popup.target;
    for (const TreeMenus::Item& item : popup.items) {
        // popupFor starts from the same designItems, so each item's name matches an action created
        // in the constructor.
        QAction* action = menu->findChild<QAction*>(item.name);
        action->setText(item.text);
        action->setVisible(item.visible);
        action->setEnabled(item.enabled);
    }
    return SizedTo(menu, logic_.fontSize());
}

void ContextMenus::popupTreeMenu(const QString& key, const QPoint& globalPos)
{
    if (QMenu* menu = treeMenu(key))
        menu->popup(globalPos);
}

QMenu* ContextMenus::logoMenu()
{
    // Refreshed on each showing, so the check mark follows the logic's setting.
    logoAutoUpdate_->setChecked(logic_.logoAutoUpdate());
    return SizedTo(logoMenu_, logic_.fontSize());
}

void ContextMenus::popupLogoMenu(const QPoint& globalPos)
{
    logoMenu()->popup(globalPos);
}

void ContextMenus::runTreeCommand(TreeMenus::Command command)
{
    const TreeMenus::Target target = target_;
    switch (command) {
    case TreeMenus::Command::AddStaff:
        // Staff id 0 opens an empty record for a new staff member.
        openStaffRecord(0, false);
        return;
    case TreeMenus::Command::EditStaff:
        openStaffRecord(target.staffId, false);
        return;
    case TreeMenus::Command::StaffInfo:
        openStaffRecord(target.staffId, true);
        return;
    default:
        tree_.run(command, target);
    }
}

void ContextMenus::openStaffRecord(int staffId, bool readOnly)
{
    StaffRecordWindow record(session_, readOnly, window_);
    // When openRecord fails, no window is shown.
    if (!record.openRecord(staffId))
        return;
    // A save has downloaded the organisation already.
    if (record.exec() == QDialog::Accepted)
        logic_.organisationChanged();
}
