#pragma once

#include <QLockFile>
#include <QString>

// One running copy per data folder. The lock names its holder's process, so a copy that
// crashed never leaves it stuck: the next start finds the holder gone and takes it over.
class SingleInstance {
public:
    explicit SingleInstance(const QString& dataDir);
    // True when this process holds the lock (taken now or before).
    bool acquire();

private:
    QLockFile lock_;
};
