#pragma once

#include "store/GridModel.h"

#include <QString>

class Session;

// "成员排序" without its widgets: the departments and the staff in the order the tree shows,
// moved up and down one selected row at a time, and saved as the company's order.
class StaffOrderEditor {
public:
    enum DepartmentColumn { DeptIdColumn, DeptRowNumberColumn, DeptNameColumn };
    enum StaffColumn { StaffIdColumn, StaffRowNumberColumn, StaffNameColumn, StaffDepartmentColumn };

    explicit StaffOrderEditor(Session& session);

    static QString hint();

    GridModel& departments() { return departments_; }
    GridModel& staff() { return staff_; }

    // The selected row moves by delta (-1 up, 1 down) and stays selected; false at an end or
    // without a selection.
    static bool moveSelected(GridModel& grid, int delta);
    // "depts||staff" from the grids as they stand.
    QString orderText() const;
    // Uploads the order; once the server took it, the organisation and its tree follow it.
    bool save();

private:
    Session& session_;
    GridModel departments_;
    GridModel staff_;
};
