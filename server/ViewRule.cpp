/*
 * Decides who may see tasks. An active admin, or an active staff member with a manager membership
 * in department 0, sees all. Otherwise a staff member's tasks are visible to themselves, to
 * holders of a view_right on them and to managers of any department above them, and a department's
 * tasks to managers of it or of any department above it.
 */
#include "server/ViewRule.h"

#include "server/Sqlite.h"

namespace {

// ?1 and ?2 are reused inside the subquery.
bool AdminOrCompanyManager(Db& db, int companyId, qint64 viewer)
{
    return db.prepare("SELECT 1 FROM staff WHERE company_id = ?1 AND id = ?2 AND active = 1 AND (is_admin = 1 "
                      "  OR EXISTS (SELECT 1 FROM membership WHERE company_id = ?1 AND dept_id = 0 "
                      "             AND staff_id = ?2 AND is_manager = 1))")
        .bind(1, companyId)
        .bind(2, viewer)
        .singleInteger()
        .has_value();
}

}  // namespace

// The walk starts at the owner's departments and climbs parent_id to 0: owner in 7, whose parent
// is 3, whose parent is 0, gives {7, 3}, so a manager in 3 may view.
bool MayViewStaffTasks(Db& db, int companyId, qint64 viewer, qint64 owner)
{
    if (viewer == owner || AdminOrCompanyManager(db, companyId, viewer))
        return true;
    if (db.prepare("SELECT 1 FROM view_right WHERE company_id = ? AND holder_id = ? AND owner_id = ?")
            .bind(1, companyId)
            .bind(2, viewer)
            .bind(3, owner)
            .singleInteger())
        return true;
    // UNION (not UNION ALL) ends the walk even on a damaged parent chain.
    return db
        .prepare("WITH RECURSIVE above(id) AS ("
                 "  SELECT dept_id FROM membership WHERE company_id = ?1 AND staff_id = ?2 AND dept_id > 0"
                 "  UNION SELECT d.parent_id FROM department d JOIN above ON d.id = above.id"
                 "  WHERE d.company_id = ?1 AND d.parent_id > 0) "
                 "SELECT 1 FROM membership m JOIN above ON m.dept_id = above.id "
                 "WHERE m.company_id = ?1 AND m.staff_id = ?3 AND m.is_manager = 1 LIMIT 1")
        .bind(1, companyId)
        .bind(2, owner)
        .bind(3, viewer)
        .singleInteger()
        .has_value();
}

// No self case or view_right here; the walk starts only if deptId belongs to the company.
bool MayViewDepartmentTasks(Db& db, int companyId, qint64 viewer, qint64 deptId)
{
    if (AdminOrCompanyManager(db, companyId, viewer))
        return true;
    return db
        .prepare("WITH RECURSIVE above(id) AS ("
                 "  SELECT id FROM department WHERE company_id = ?1 AND id = ?2"
                 "  UNION SELECT d.parent_id FROM department d JOIN above ON d.id = above.id"
                 "  WHERE d.company_id = ?1 AND d.parent_id > 0) "
                 "SELECT 1 FROM membership m JOIN above ON m.dept_id = above.id "
                 "WHERE m.company_id = ?1 AND m.staff_id = ?3 AND m.is_manager = 1 LIMIT 1")
        .bind(1, companyId)
        .bind(2, deptId)
        .bind(3, viewer)
        .singleInteger()
        .has_value();
}
