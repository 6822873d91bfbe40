#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <chrono>
#include <mutex>

// Successful password checks, remembered for ten minutes so that a client polling every
// minute does not pay the key derivation each time. An entry is keyed by a SHA-256 over
// company, account (0 for the company password), digest and the stored hash: once the
// password changes or the account goes, no request can hit the old entry.
class VerifiedDigests {
public:
    using Clock = std::chrono::steady_clock;

    explicit VerifiedDigests(Clock::duration lifetime = std::chrono::minutes(10));

    // The stored hash verifies the digest, from memory when it did so recently.
    bool verify(int companyId, qint64 staffId, const QString& digest, const QString& storedHash);
    // It did so recently: known without deriving anything.
    bool remembered(int companyId, qint64 staffId, const QString& digest, const QString& storedHash);

private:
    static QByteArray Key(int companyId, qint64 staffId, const QString& digest, const QString& storedHash);
    bool remembered(const QByteArray& key, Clock::time_point now);
    void remember(const QByteArray& key, Clock::time_point now);

    const Clock::duration lifetime_;
    std::mutex mutex_;
    QHash<QByteArray, Clock::time_point> expiry_;
};
