/*
 * Decides when the periodic download is due by comparing the current time with the last-download
 * time.
 */
#include "ui/DownloadScheduler.h"

QDateTime DownloadScheduler::resetTime()
{
    return QDateTime(QDate(1900, 1, 1), QTime(0, 0));
}

bool DownloadScheduler::tick(const QDateTime& now, double intervalSecs)
{
    const qint64 elapsedMs = last_.msecsTo(now);
    // Not due while 0 <= elapsed < interval: with a 60-second interval, 59999 ms waits and 60000
    // ms is due.
    if (elapsedMs >= 0 && elapsedMs < intervalSecs * 1000)
        return false;
    last_ = now;
    return true;
}
