/*
 * Counts recent wrong password guesses per address and per account at an address, all under one
 * mutex. blocked compares those counts with the limits.
 */
#include "server/GuessLimiter.h"

#include <algorithm>

namespace {

QString AccountAt(const QString& account, const QString& address)
{
    return account + u'\n' + address;
}

int CountSince(const QHash<QByteArray, GuessLimiter::Clock::time_point>& seen, GuessLimiter::Clock::time_point since)
{
    return int(std::count_if(seen.cbegin(), seen.cend(), [since](GuessLimiter::Clock::time_point at) { return at > since; }));
}

}  // namespace

GuessLimiter::GuessLimiter(GuessLimits limits, QString exempt) : limits_(limits), exempt_(std::move(exempt)) {}

bool GuessLimiter::blocked(const QString& address, const QString& account, Clock::time_point now)
{
    std::lock_guard lock(mutex_);
    // The exempt address skips only the per-address limit; its per-account limit still applies.
    if (address != exempt_ && CountSince(byAddress_.value(address), now - limits_.addressWindow) >= limits_.perAddress)
        return true;
    return CountSince(byAccount_.value(AccountAt(account, address)), now - limits_.accountWindow) >= limits_.perAccount;
}

void GuessLimiter::recordWrong(const QString& address, const QString& account, const QString& digest,
                               Clock::time_point now)
{
    // Keys carry the upper-cased digest, so repeating the same wrong guess replaces its time
    // instead of adding to the count. Only distinct guesses add up.
    const QByteArray upper = digest.toUpper().toUtf8();
    std::lock_guard lock(mutex_);
    prune(now);
    byAddress_[address].insert(account.toUtf8() + '\n' + upper, now);
    byAccount_[AccountAt(account, address)].insert(upper, now);
}

void GuessLimiter::prune(Clock::time_point now)
{
    // A flood from many addresses must not grow the tables without end.
    if (now - pruned_ < std::chrono::seconds(1))
        return;
    pruned_ = now;
    const auto dropOld = [](QHash<QString, Seen>& table, Clock::time_point oldest) {
        table.removeIf([oldest](auto& entry) {
            entry.value().removeIf([oldest](const auto& seen) { return seen.value() <= oldest; });
            return entry.value().isEmpty();
        });
    };
    dropOld(byAddress_, now - limits_.addressWindow);
    dropOld(byAccount_, now - limits_.accountWindow);
}
