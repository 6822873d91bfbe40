/*
 * Builds a one-row-per-staff grid from the company list, with the "选择" mark preset from a
 * ";"-separated ID list. toggle flips a mark, and chosenIds reads the marked IDs back from the
 * hidden SID column.
 */
#include "org/StaffPicker.h"

#include "base/IdList.h"
#include "base/Organisation.h"
#include "store/Grid.h"

using namespace Qt::StringLiterals;

StaffPicker::StaffPicker(const Organisation& org, const QString& preselected)
{
    // Only the ID column is hidden: the name stays visible although it stands left of "序号".
    grid_.setColumns({u"SID"_s, u"Name"_s, QString(), u"Dept"_s, u"Login"_s, QString()},
                     {u"SID"_s, u"姓名"_s, RowNumberTitle, u"所属部门"_s, u"用户名"_s, MarkColumnTitle}, 1);
    QList<GridModel::Row> rows;
    for (const MemberRec& member : org.Departments.constFirst().Members) {
        const QString department = FirstDepartmentName(org, member.StaffID);
        // A row starts marked when its staff ID is in the preselected list.
        const QString mark = IdListContains(preselected, member.StaffID) ? MarkText : QString();
        // rows.size() + 1 is counted before appending, so the numbers run 1..n.
        rows.append({{QString::number(member.StaffID), member.MemberName, QString::number(rows.size() + 1), department,
                      member.StaffTag, mark},
                     {},
                     0});
    }
    grid_.setRows(std::move(rows));
}

bool StaffPicker::toggle(int row, int column)
{
    return ToggleMarkCell(grid_, row, column);
}

QString StaffPicker::chosenIds() const
{
    const QString ids = MarkedValues(grid_, MarkColumn, SidColumn);
    // When no row is marked, MarkedValues gives an empty text, which is turned into "0".
    return ids.isEmpty() ? u"0"_s : ids;
}
