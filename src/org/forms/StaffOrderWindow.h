#pragma once

#include "org/StaffOrderEditor.h"

#include <QWidget>

class GridView;
class QPushButton;
class Session;

// "成员排序": departments and staff in the tree's order, moved with the buttons on the left and
// saved as the company's order. The rules live in StaffOrderEditor.
class StaffOrderWindow final : public QWidget {
    Q_OBJECT
public:
    explicit StaffOrderWindow(Session& session, QWidget* parent = nullptr);

    StaffOrderEditor& editor() { return editor_; }

Q_SIGNALS:
    // The server took the new order; the tree is built in it.
    void orderSaved();

private:
    StaffOrderEditor editor_;
    GridView* departments_ = nullptr;
    GridView* staff_ = nullptr;
};
