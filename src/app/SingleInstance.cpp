#include "app/SingleInstance.h"

#include <QDir>

SingleInstance::SingleInstance(const QString& dataDir)
    : lock_(QDir(dataDir).filePath(QStringLiteral("zentrel.lock")))
{
    // A running copy never refreshes the file, so age alone must not make it stale.
    lock_.setStaleLockTime(0);
}

bool SingleInstance::acquire()
{
    return lock_.isLocked() || lock_.tryLock(0);
}
