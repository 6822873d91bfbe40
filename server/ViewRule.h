#pragma once

#include <QtGlobal>

class Db;

// Who may view whose tasks. viewer may view owner's tasks when they are the same person,
// the viewer is an administrator or a company manager, holds a view right on the owner, or
// manages a department that has the owner as a member or is an ancestor of one that has.
// The client tests only the first department holding the owner; accepting any never
// refuses what the client offers.
bool MayViewStaffTasks(Db& db, int companyId, qint64 viewer, qint64 owner);

// viewer may view the tasks of a department: administrator, company manager, or manager of
// the department or one of its ancestors.
bool MayViewDepartmentTasks(Db& db, int companyId, qint64 viewer, qint64 deptId);
