#pragma once

#include "docs/FolderRights.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTimer;
class QTreeWidget;
class Session;

// "设置目录权限": the organisation tree with a check box per node; the checked departments
// and staff may see the folder. The rights are read once, just after the window shows.
class FolderRightsDialog final : public QDialog {
    Q_OBJECT
public:
    FolderRightsDialog(Session& session, int folderId, const QString& folderName, QWidget* parent = nullptr);

    FolderRights& rights() { return rights_; }

private:
    void fillTree();
    void showChecks();

    FolderRights rights_;
    QLabel* label_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    QTimer* loadTimer_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    bool filling_ = false;
};
