/*
 * Remembers, per company, staff member and address, the last time a sign-in succeeded. seen treats
 * an entry as valid for 600 seconds. A mutex guards the hash because workers call it concurrently.
 */
#include "server/RecentSignIns.h"

namespace {

constexpr qint64 WindowSeconds = 600;

}  // namespace

QString RecentSignIns::Key(int companyId, qint64 staffId, const QString& address)
{
    return QStringLiteral("%1/%2/%3").arg(companyId).arg(staffId).arg(address);
}

void RecentSignIns::note(int companyId, qint64 staffId, const QString& address, const QDateTime& now)
{
    const qint64 at = now.toSecsSinceEpoch();
    std::lock_guard lock(mutex_);
    // Every staff member's client keeps one entry fresh; old ones only take room.
    if (lastSeen_.size() > 4096)
        lastSeen_.removeIf([at](const auto& entry) { return entry.value() + WindowSeconds < at; });
    lastSeen_.insert(Key(companyId, staffId, address), at);
}

bool RecentSignIns::seen(int companyId, qint64 staffId, const QString& address, const QDateTime& now)
{
    std::lock_guard lock(mutex_);
    const auto it = lastSeen_.constFind(Key(companyId, staffId, address));
    // Inclusive bound: a sign-in exactly 600 seconds ago still counts.
    return it != lastSeen_.constEnd() && now.toSecsSinceEpoch() - *it <= WindowSeconds;
}
