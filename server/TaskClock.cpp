/*
 * Reads the task clock from the stored stamps and derives change stamps that always follow a
 * task's previous stamp.
 */
#include "server/TaskClock.h"

#include "server/RequestDates.h"
#include "server/Sqlite.h"
#include "wire/WireDate.h"

QString TaskClockNow(Db& db, int companyId, const QDateTime& now)
{
    const QString latest = db.prepare("SELECT MAX(stamp) FROM ("
                                      "  SELECT MAX(D6) AS stamp FROM task WHERE company_id = ?1"
                                      "  UNION ALL SELECT MAX(deleted_at) FROM task_deleted WHERE company_id = ?1)")
                               .bind(1, companyId)
                               .singleText()
                               .value_or(QString());
    return std::max(StoredServerDate(now), latest);
}

QString TaskChangeStamp(Db& db, int companyId, const QDateTime& now, const QString& previous)
{
    const QString stamp = TaskClockNow(db, companyId, now);
    if (stamp > previous)
        return stamp;
    const QDateTime last = ParseWireDateTime(previous);
    // When the reading does not pass previous, one second is added to previous: a previous stamp
    // at 10:00:05 with a reading of 10:00:05 yields 10:00:06. An unparsable previous falls back to
    // the reading.
    return last.isValid() ? StoredServerDate(last.addSecs(1)) : stamp;
}
