#include "app/web_server/sign_in_guard.h"

namespace korvid::web {

std::optional<std::int64_t> SignInGuard::waitFor(const QString& address, std::int64_t nowMs) const
{
    const auto found = _records.constFind(address);
    if (found == _records.constEnd() || found->blockedUntilMs <= nowMs)
        return std::nullopt;
    return found->blockedUntilMs - nowMs;
}

int SignInGuard::recordFailure(const QString& address, std::int64_t nowMs)
{
    Record& record = _records[address];
    if (record.failures >= kAttemptLimit)
        record.failures = 0;  // a ban that ran out starts a new count
    ++record.failures;
    if (record.failures >= kAttemptLimit)
        record.blockedUntilMs = nowMs + kBanMs;
    else if (record.failures >= kBackOffFrom)
        record.blockedUntilMs = nowMs + (std::int64_t{1000} << (record.failures - kBackOffFrom));
    return kAttemptLimit - record.failures;
}

}  // namespace korvid::web
