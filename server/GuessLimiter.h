#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <chrono>
#include <mutex>

struct GuessLimits {
    int perAddress = 10;
    std::chrono::steady_clock::duration addressWindow = std::chrono::minutes(1);
    int perAccount = 20;
    std::chrono::steady_clock::duration accountWindow = std::chrono::minutes(10);
};

// Wrong passwords and company passwords, so that online guessing stays slow. What counts
// is distinct wrong digests: a client that missed a password change and repeats one stale
// digest counts once, and does not lock out the office that shares its address. Past a
// limit, guesses from that address (or at that account from that address) are answered
// without checking; no account is locked for anyone else and no thread sleeps.
class GuessLimiter {
public:
    using Clock = std::chrono::steady_clock;

    // `exempt`: the trusted proxy, whose own address is never limited.
    explicit GuessLimiter(GuessLimits limits = {}, QString exempt = {});

    // `account` names what was guessed at: a company's password or a staff member's.
    bool blocked(const QString& address, const QString& account, Clock::time_point now = Clock::now());
    void recordWrong(const QString& address, const QString& account, const QString& digest,
                     Clock::time_point now = Clock::now());

private:
    using Seen = QHash<QByteArray, Clock::time_point>;

    void prune(Clock::time_point now);

    const GuessLimits limits_;
    const QString exempt_;
    std::mutex mutex_;
    // address -> account and digest -> last seen
    QHash<QString, Seen> byAddress_;
    // account and address -> digest -> last seen
    QHash<QString, Seen> byAccount_;
    Clock::time_point pruned_;
};
