/*
 * Decides whether a client address may sign in, from one access code and a failure record per
 * address. check() looks at the address's running wait first, then compares the code, then either
 * drops the record or counts the failure and sets the next wait. The mutex covers the code, the
 * records and the clock pointer; waitLocked() takes no lock itself, so its callers must already
 * hold it.
 */
#include "app/web_server/sign_in_guard.h"

#include "app/web_server/access_code.h"
#include "glaze/clock.h"

namespace korvid::web {

SignInGuard::SignInGuard(const glaze::Clock& clock, QString code) : _clock(&clock), _code(std::move(code)) {}

QString SignInGuard::code() const
{
    const std::lock_guard lock(_mutex);
    return _code;
}

// The failure records stay as they are: an address that is waiting goes on waiting after the code
// changes.
void SignInGuard::setCode(QString code)
{
    const std::lock_guard lock(_mutex);
    _code = std::move(code);
}

void SignInGuard::close()
{
    const std::lock_guard lock(_mutex);
    _clock = nullptr;
}

std::optional<std::int64_t> SignInGuard::waitLocked(const QString& address, std::int64_t nowMs) const
{
    const auto found = _records.constFind(address);
    if (found == _records.constEnd() || found->blockedUntilMs <= nowMs)
        return std::nullopt;
    return found->blockedUntilMs - nowMs;
}

std::optional<std::int64_t> SignInGuard::waitFor(const QString& address) const
{
    const std::lock_guard lock(_mutex);
    return _clock ? waitLocked(address, _clock->monotonicMs()) : std::nullopt;
}

// One lock over the wait, the comparison and the count: requests sent together cannot slip past a ban between them.
SignInGuard::Verdict SignInGuard::check(const QString& address, const QString& given)
{
    const std::lock_guard lock(_mutex);
    if (!_clock)
        return {};
    const std::int64_t nowMs = _clock->monotonicMs();
    if (const std::optional<std::int64_t> wait = waitLocked(address, nowMs))
        return {Verdict::Waiting, 0, *wait};
    if (sameCode(given, _code)) {
        _records.remove(address);
        return {Verdict::Admitted};
    }
    Record& record = _records[address];
    if (record.failures >= kAttemptLimit)
        record.failures = 0;  // a ban that ran out starts a new count
    ++record.failures;
    // The wait runs from this failure: the fifth sets 1000 << 0 = 1000 ms, the seventh 1000 << 2 =
    // 4000 ms, the ninth 1000 << 4 = 16000 ms, and the tenth takes the ban instead.
    if (record.failures >= kAttemptLimit)
        record.blockedUntilMs = nowMs + kBanMs;
    else if (record.failures >= kBackOffFrom)
        record.blockedUntilMs = nowMs + (std::int64_t{1000} << (record.failures - kBackOffFrom));
    const int left = kAttemptLimit - record.failures;
    return {Verdict::Wrong, left, left == 0 ? kBanMs : 0};
}

}  // namespace korvid::web
