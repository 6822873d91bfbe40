/*
 * Prepares and guards the server's data directory: creates it with mode 0700 when missing, strips
 * group and other bits from it and everything inside it, names the database file in it, and takes
 * a non-blocking exclusive flock on a lock file there.
 */
#include "server/DataDirectory.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

QString PrepareDataDirectory(const QString& path)
{
    const QFileInfo info(path);
    // An existing directory is accepted as it is; its mode changes only in
    // MakeDataDirectoryPrivate.
    if (info.exists())
        return info.isDir() ? QString() : QStringLiteral("%1 is not a directory").arg(path);
    const QString parent = info.absolutePath();
    if (!QDir().mkpath(parent))
        return QStringLiteral("cannot create %1").arg(parent);
    if (::mkdir(QFile::encodeName(info.absoluteFilePath()).constData(), 0700) != 0)
        return QStringLiteral("cannot create %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    return QString();
}

QString MakeDataDirectoryPrivate(const QString& path)
{
    const auto makePrivate = [](const QString& entry) {
        struct stat status {};
        const QByteArray name = QFile::encodeName(entry);
        // Symbolic links are skipped, not followed, and an entry with no group or other bits is
        // left as it is, returning false. Otherwise the owner bits stay, so a directory at 0755
        // becomes 0700 and a file at 0644 becomes 0600.
        if (::lstat(name.constData(), &status) != 0 || S_ISLNK(status.st_mode) || (status.st_mode & 077) == 0)
            return false;
        ::chmod(name.constData(), status.st_mode & (S_ISDIR(status.st_mode) ? 0700 : 0600));
        return true;
    };
    const bool wasOpen = makePrivate(path);
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        makePrivate(it.next());
    // Only the directory's own mode decides the warning; entries inside it are fixed silently.
    if (!wasOpen)
        return {};
    return QStringLiteral("warning: other users could enter %1; it is now open to this user only (0700)").arg(path);
}

QString DatabasePath(const QString& dataDir)
{
    return QDir(dataDir).filePath(QStringLiteral("zentrel.db"));
}

DataDirectoryLock::DataDirectoryLock(const QString& dataDir)
{
    const QString path = QDir(dataDir).filePath(QStringLiteral("server.lock"));
    fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        problem_ = QStringLiteral("cannot open %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    } else if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        // EWOULDBLOCK means another process holds the lock; the descriptor is closed so that
        // held() reports false.
        problem_ = errno == EWOULDBLOCK ? QStringLiteral("another zentrel-server uses %1").arg(dataDir)
                                        : QStringLiteral("cannot lock %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        ::close(fd_);
        fd_ = -1;
    }
}

DataDirectoryLock::~DataDirectoryLock()
{
    if (fd_ >= 0)
        ::close(fd_);
}
