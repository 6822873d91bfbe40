#pragma once

#include "store/GridModel.h"

#include <QString>

struct Organisation;

// The staff multi-select list: one row per staff member of the company list, in the
// model's order, with a "选择" mark per row.
class StaffPicker {
public:
    enum Column { SidColumn, NameColumn, RowNumberColumn, DepartmentColumn, LoginColumn, MarkColumn };

    // preselected: ";"-separated staff IDs whose rows start marked.
    StaffPicker(const Organisation& org, const QString& preselected);

    GridModel& grid() { return grid_; }
    const GridModel& grid() const { return grid_; }
    // Toggles the row's mark when column is the "选择" column.
    bool toggle(int row, int column);
    // The marked rows' staff IDs from top to bottom joined by ";"; "0" when none is marked.
    QString chosenIds() const;

private:
    GridModel grid_;
};
