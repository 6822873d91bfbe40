#pragma once

#include <QString>

// The local tables made per staff member, schedule and department.
QString TaskTableName(int staffId);                     // 42 -> "000042"
QString ScheduleTableName(int companyId, int staffId);  // 5, 42 -> "T_5_000042"
QString DeptTaskTableName(int companyId, int deptId);   // "D_5_3"
