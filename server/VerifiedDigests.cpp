/*
 * Caches successful digest checks: a mutex-guarded hash maps a SHA-256 key to its expiry, and
 * verify answers from it when it can, otherwise runs VerifyDigest and stores a success.
 */
#include "server/VerifiedDigests.h"

#include "server/PasswordHash.h"

#include <QCryptographicHash>

VerifiedDigests::VerifiedDigests(Clock::duration lifetime) : lifetime_(lifetime) {}

QByteArray VerifiedDigests::Key(int companyId, qint64 staffId, const QString& digest, const QString& storedHash)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Newlines keep fields apart, so company 1 with staff 23 and company 12 with staff 3 give
    // different keys; uppercasing makes the digest's letter case irrelevant.
    hash.addData(QByteArray::number(companyId) + '\n' + QByteArray::number(staffId) + '\n'
                 + digest.toUpper().toLatin1() + '\n' + storedHash.toUtf8());
    return hash.result();
}

bool VerifiedDigests::remembered(int companyId, qint64 staffId, const QString& digest, const QString& storedHash)
{
    return IsDigest(digest) && remembered(Key(companyId, staffId, digest, storedHash), Clock::now());
}

bool VerifiedDigests::verify(int companyId, qint64 staffId, const QString& digest, const QString& storedHash)
{
    if (!IsDigest(digest))
        return false;
    const QByteArray key = Key(companyId, staffId, digest, storedHash);
    if (remembered(key, Clock::now()))
        return true;
    // The derivation runs outside the lock, so other requests are not held up by it.
    if (!VerifyDigest(digest, storedHash))
        return false;
    remember(key, Clock::now());
    return true;
}

bool VerifiedDigests::remembered(const QByteArray& key, Clock::time_point now)
{
    std::lock_guard lock(mutex_);
    const auto it = expiry_.constFind(key);
    // An entry at its exact expiry counts as gone, matching the pruning in remember.
    return it != expiry_.constEnd() && *it > now;
}

void VerifiedDigests::remember(const QByteArray& key, Clock::time_point now)
{
    std::lock_guard lock(mutex_);
    // Pruning on each insert keeps only successes from the last lifetime.
    expiry_.removeIf([now](const auto& entry) { return entry.value() <= now; });
    expiry_.insert(key, now + lifetime_);
}
