/*
 * Keeps failed sign-ins per remote address in one hash behind a mutex; both public calls prune
 * failures older than the window first, so the hash holds only recent failures.
 */
#include "server/SignInLimiter.h"

SignInLimiter::SignInLimiter(int limit, Clock::duration window) : limit_(limit), window_(window) {}

bool SignInLimiter::blocked(const QString& address, Clock::time_point now)
{
    std::lock_guard lock(mutex_);
    prune(now);
    // value() inserts nothing for an unknown address; with the default limit of 10, the tenth
    // failure in the window blocks.
    return failures_.value(address).size() >= limit_;
}

void SignInLimiter::recordFailure(const QString& address, Clock::time_point now)
{
    std::lock_guard lock(mutex_);
    prune(now);
    failures_[address].append(now);
}

void SignInLimiter::prune(Clock::time_point now)
{
    const Clock::time_point oldest = now - window_;
    failures_.removeIf([oldest](auto& entry) {
        QList<Clock::time_point>& times = entry.value();
        // With a one-minute window, a failure exactly 60 s old no longer counts.
        times.removeIf([oldest](Clock::time_point t) { return t <= oldest; });
        return times.isEmpty();
    });
}
