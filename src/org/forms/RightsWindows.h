#pragma once

#include "org/RightsEditors.h"

#include <QWidget>

class GridView;
class QPushButton;
class QRadioButton;
class Session;

// "工作任务查看权限设置": a click on a staff row makes him the subject and shows his rights,
// a click in "选择" marks or unmarks, the options choose which side is edited. The rules live
// in ViewRightsEditor.
class ViewRightsWindow final : public QWidget {
    Q_OBJECT
public:
    explicit ViewRightsWindow(Session& session, QWidget* parent = nullptr);

    ViewRightsEditor& editor() { return editor_; }

private:
    ViewRightsEditor editor_;
    QRadioButton* holderOption_ = nullptr;
    QRadioButton* ownerOption_ = nullptr;
    GridView* grid_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QPushButton* closeButton_ = nullptr;
};

// "管理员权限设置": the staff with a "选择" mark per administrator, downloaded on opening.
class AdministratorsWindow final : public QWidget {
    Q_OBJECT
public:
    explicit AdministratorsWindow(Session& session, QWidget* parent = nullptr);

    AdministratorsEditor& editor() { return editor_; }

private:
    AdministratorsEditor editor_;
    GridView* grid_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QPushButton* closeButton_ = nullptr;
};
