#pragma once

#include <QDateTime>
#include <QString>

class Db;

// The clock that stamps task changes (D6) and deletions (deleted_at): the later of now and
// the company's latest stamp, so it never goes backwards when the system clock is set back
// and stamps are ordered as the changes were committed. Read it inside the transaction
// that writes or lists by it.
QString TaskClockNow(Db& db, int companyId, const QDateTime& now);

// The stamp of a change of a task last stamped previous: the clock's reading, but always
// later than previous, so a copy loaded before a change never carries the changed task's
// stamp, even within the same second.
QString TaskChangeStamp(Db& db, int companyId, const QDateTime& now, const QString& previous);
