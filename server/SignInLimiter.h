#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <chrono>
#include <mutex>

// Failed sign-ins per remote address over the last minute. Past the limit the address is
// answered without checking; nobody's account is locked and no thread sleeps.
class SignInLimiter {
public:
    using Clock = std::chrono::steady_clock;

    explicit SignInLimiter(int limit = 10, Clock::duration window = std::chrono::minutes(1));

    bool blocked(const QString& address, Clock::time_point now = Clock::now());
    void recordFailure(const QString& address, Clock::time_point now = Clock::now());

private:
    void prune(Clock::time_point now);

    const int limit_;
    const Clock::duration window_;
    std::mutex mutex_;
    QHash<QString, QList<Clock::time_point>> failures_;
};
