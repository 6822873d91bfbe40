/*
 * Builds the folder-rights dialog: an organisation tree with one check box per node, fed from a
 * FolderRights object and writing back to it. The tree is built once in the constructor from
 * rights_.nodes() with every box unchecked. A single-shot timer then calls load, and the rights'
 * changed signal sets the boxes through showChecks. User clicks reach setChecked with the node key
 * stored in Qt::UserRole, while filling_ stops the dialog's own check updates from being sent
 * back. Save writes without closing; OK writes, then accepts.
 */
#include "docs/forms/FolderRightsDialog.h"

#include "store/forms/ControlName.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

FolderRightsDialog::FolderRightsDialog(Session& session, int folderId, const QString& folderName, QWidget* parent)
    : QDialog(parent), rights_(session, folderId, folderName)
{
    setObjectName(u"FolderRightSet"_s);
    setWindowTitle(u"设置目录权限"_s);
    label_ = new QLabel(rights_.label(), this);
    label_->setObjectName(u"LBL"_s);
    tree_ = new QTreeWidget(this);
    tree_->setObjectName(u"TV"_s);
    tree_->setHeaderHidden(true);

    // Each button's object name comes from ControlName and its number. Auto-default is off, so a
    // button does not become the dialog's default merely by taking focus.
    const auto button = [this](int number, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(ControlName(u"Com"_s, number));
        b->setAutoDefault(false);
        return b;
    };
    okButton_ = button(0, u"确  定"_s);
    cancelButton_ = button(1, u"取  消"_s);
    saveButton_ = button(2, u"保  存"_s);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(okButton_);
    buttons->addWidget(saveButton_);
    buttons->addWidget(cancelButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_);
    layout->addWidget(tree_, 1);
    layout->addLayout(buttons);
    resize(380, 520);

    // The window shows first; the rights arrive a moment later.
    loadTimer_ = new QTimer(this);
    loadTimer_->setObjectName(u"Timer1"_s);
    loadTimer_->setInterval(100);
    loadTimer_->setSingleShot(true);
    // fillTree runs synchronously below, before the timer can fire, so showChecks always finds the
    // items already built when load reports a change.
    connect(loadTimer_, &QTimer::timeout, &rights_, &FolderRights::load);
    loadTimer_->start();

    connect(&rights_, &FolderRights::changed, this, &FolderRightsDialog::showChecks);
    // The guard matters while fillTree sets the initial Unchecked states: without it, each of
    // those itemChanged signals would call setChecked(key, false) as if the user had cleared the
    // box.
    connect(tree_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
        if (!filling_)
            rights_.setChecked(item->data(0, Qt::UserRole).toString(), item->checkState(0) == Qt::Checked);
    });
    // The rights are written before accept closes the dialog; Save below writes the same way but
    // leaves the dialog open.
    connect(okButton_, &QPushButton::clicked, this, [this] {
        rights_.SaveFolderRight();
        accept();
    });
    connect(saveButton_, &QPushButton::clicked, &rights_, &FolderRights::SaveFolderRight);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
    fillTree();
}

void FolderRightsDialog::fillTree()
{
    filling_ = true;
    // Maps each node key to its item so that a child can find its parent. Nodes must come parents
    // first: a node whose parentKey is not yet in the map gets a null parent and becomes a
    // top-level item.
    QHash<QString, QTreeWidgetItem*> items;
    // Departments look like folders of people; staff need no picture beside their names.
    const QIcon companyIcon = style()->standardIcon(QStyle::SP_DirHomeIcon);
    const QIcon departmentIcon = style()->standardIcon(QStyle::SP_DirIcon);
    for (const FolderRights::Node& node : rights_.nodes()) {
        QTreeWidgetItem* parent = items.value(node.parentKey);
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree_);
        item->setText(0, node.text);
        item->setData(0, Qt::UserRole, node.key);
        // Staff get no icon, Company gets the home icon, and any other image gets the folder icon.
        if (node.image != OrgImage::Staff)
            item->setIcon(0, node.image == OrgImage::Company ? companyIcon : departmentIcon);
        item->setCheckState(0, Qt::Unchecked);
        items.insert(node.key, item);
    }
    tree_->expandAll();
    filling_ = false;
}

void FolderRightsDialog::showChecks()
{
    filling_ = true;
    // The blocker silences itemChanged for the whole loop, so none of these programmatic changes
    // reach setChecked; the repaint afterwards makes the new states show.
    const QSignalBlocker blocker(tree_);
    // Visits every item, nested or top-level, and sets its box from isChecked for the key stored
    // on it.
    for (QTreeWidgetItemIterator it(tree_); *it; ++it)
        (*it)->setCheckState(0, rights_.isChecked((*it)->data(0, Qt::UserRole).toString()) ? Qt::Checked
                                                                                            : Qt::Unchecked);
    filling_ = false;
    tree_->viewport()->update();
}
