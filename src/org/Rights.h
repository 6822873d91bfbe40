#pragma once

#include "base/Organisation.h"

#include <QList>

class Session;

// The signed-in user may view the task records of staffID: administrator, named in the
// own view rights, company manager, or manager of a department holding staffID (any of
// them) or of one of its ancestors.
bool CanViewTasksOf(const Session& session, int staffID);
// me manages Departments[deptIndex] or one of its ancestors. Index 0 (the company) is
// never a department here.
bool IsManagerAbove(const Organisation& org, int me, qsizetype deptIndex);

// The department box: every department for administrators and company managers, else
// the departments the user manages directly or from above, in array order. Empty: the
// department view is unavailable.
QList<OrgBoxItem> ViewableDepartments(const Session& session);
// The staff box: every other staff member of the company list the user may view, in order.
QList<OrgBoxItem> ViewableColleagues(const Session& session);

