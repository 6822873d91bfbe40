/*
 * Builds two grids from the session's organisation: departments 1..n, and the staff of the company
 * list, each with a hidden ID column and a row number. moveSelected swaps the current row with its
 * neighbour and renumbers. orderText joins the ID columns into "depts||staff", and save uploads
 * that text before refilling the tree.
 */
#include "org/StaffOrderEditor.h"

#include "base/Session.h"
#include "org/Organisation.h"
#include "org/StaffOrder.h"
#include "store/Grid.h"

using namespace Qt::StringLiterals;

namespace {

QString IdsOf(const GridModel& grid, int column)
{
    QStringList ids;
    for (int row = 0; row < grid.rowCount(); ++row)
        ids << grid.text(row, column);
    // For example, rows with IDs 4 and 2 give "4;2".
    return ids.join(u';');
}

}  // namespace

StaffOrderEditor::StaffOrderEditor(Session& session) : session_(session)
{
    const Organisation& org = session.organisation;
    departments_.setColumns({u"ID"_s, QString(), u"Name"_s}, {u"ID"_s, RowNumberTitle, u"部门"_s}, 1);
    QList<GridModel::Row> rows;
    for (qsizetype d = 1; d < org.Departments.size(); ++d) {
        const DepartmentRec& dept = org.Departments.at(d);
        // The row number is the department's index, which starts at 1 because the company is
        // skipped.
        rows.append({{QString::number(dept.DeptID), QString::number(d), dept.DeptName}, {}, 0});
    }
    departments_.setRows(std::move(rows));

    staff_.setColumns({u"SID"_s, QString(), u"Name"_s, u"Dept"_s}, {u"SID"_s, RowNumberTitle, u"姓名"_s, u"所属部门"_s}, 1);
    rows.clear();
    for (const MemberRec& member : org.Departments.constFirst().Members) {
        // rows.size() + 1 is taken before appending, so staff are numbered 1, 2, 3 and so on.
        rows.append({{QString::number(member.StaffID), QString::number(rows.size() + 1), member.MemberName,
                      FirstDepartmentName(org, member.StaffID)},
                     {},
                     0});
    }
    staff_.setRows(std::move(rows));
}

QString StaffOrderEditor::hint()
{
    return u"点选后按左侧按钮修改顺序"_s;
}

bool StaffOrderEditor::moveSelected(GridModel& grid, int delta)
{
    const int row = grid.currentRow();
    const int target = row + delta;
    // Moves past either end are refused. For example, row 0 with delta -1 gives target -1, and
    // nothing moves.
    if (row < 0 || target < 0 || target >= grid.rowCount())
        return false;
    SwapGridRows(grid, row, target);
    // Renumbering follows the swap, so the row numbers always read 1..n top to bottom.
    RenumberGrid(grid);
    SelectGridRow(grid, target);
    return true;
}

QString StaffOrderEditor::orderText() const
{
    return IdsOf(departments_, DeptIdColumn) + u"||"_s + IdsOf(staff_, StaffIdColumn);
}

bool StaffOrderEditor::save()
{
    if (!UploadOrder(session_, orderText()))
        return false;
    // The tree is refilled only after the server took the order, which UploadOrder has already set
    // into the organisation.
    RefillOrganisationTree(session_);
    return true;
}
