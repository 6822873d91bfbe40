/*
 * Builds the names of the per-staff, per-schedule and per-department tables from numeric IDs.
 */
#include "store/TableNames.h"

using namespace Qt::Literals::StringLiterals;

QString TaskTableName(int staffId)
{
    // IDs are zero-padded to six digits but never cut: 1234567 gives "1234567".
    return u"%1"_s.arg(staffId, 6, 10, QLatin1Char('0'));
}

QString ScheduleTableName(int companyId, int staffId)
{
    return u"T_"_s + QString::number(companyId) + u'_' + TaskTableName(staffId);
}

QString DeptTaskTableName(int companyId, int deptId)
{
    return u"D_"_s + QString::number(companyId) + u'_' + QString::number(deptId);
}
