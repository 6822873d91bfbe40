#pragma once

#include <QString>

// The data directory holds the database and the stored file contents of every company.

// Creates the directory (mode 0700, as it holds every company's data) when missing. The
// error text when it cannot, else empty.
QString PrepareDataDirectory(const QString& path);

// Takes group and other access away from the directory and everything in it (folders
// 0700, files 0600 at most). The warning to print when others could enter it, else empty.
QString MakeDataDirectoryPrivate(const QString& path);

QString DatabasePath(const QString& dataDir);

// One server per data directory: an advisory lock on DIR/server.lock, held for the
// object's life and released by the system even when the process dies.
class DataDirectoryLock {
public:
    explicit DataDirectoryLock(const QString& dataDir);
    ~DataDirectoryLock();
    DataDirectoryLock(const DataDirectoryLock&) = delete;
    DataDirectoryLock& operator=(const DataDirectoryLock&) = delete;

    bool held() const { return fd_ >= 0; }
    // Why the lock is not held.
    const QString& problem() const { return problem_; }

private:
    int fd_ = -1;
    QString problem_;
};
