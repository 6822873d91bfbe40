#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

#include <mutex>

// Who made a request with valid credentials and token lately, and from where. The XML
// upload carries no password: a staff member who has not been seen here from the same
// address within the last ten minutes (a running client asks every minute) may not upload.
class RecentSignIns {
public:
    void note(int companyId, qint64 staffId, const QString& address, const QDateTime& now);
    bool seen(int companyId, qint64 staffId, const QString& address, const QDateTime& now);

private:
    static QString Key(int companyId, qint64 staffId, const QString& address);

    std::mutex mutex_;
    QHash<QString, qint64> lastSeen_;  // seconds since the epoch
};
