#pragma once

#include <QHash>
#include <QString>

#include <cstdint>
#include <optional>

namespace korvid::web {

// Wrong sign-ins counted per client address, so one guessing client is slowed and then shut out while every other
// client signs in as before and the server keeps running. From the fifth wrong code on, the address waits a
// doubling back-off (1 s, 2 s, 4 s, ...) before its next try is looked at; the tenth bans it for 15 minutes. A
// right code clears the address's record. Times are the window clock's monotonic milliseconds. GUI thread.
class SignInGuard {
public:
    static constexpr int kAttemptLimit = 10;
    static constexpr int kBackOffFrom = 5;
    static constexpr std::int64_t kBanMs = 15 * 60 * 1000;

    // Milliseconds the address must still wait before a sign-in is looked at; none when it may try now.
    [[nodiscard]] std::optional<std::int64_t> waitFor(const QString& address, std::int64_t nowMs) const;
    // Records a wrong code; returns the tries left before the ban (0: banned now).
    int recordFailure(const QString& address, std::int64_t nowMs);
    void recordSuccess(const QString& address) { _records.remove(address); }

private:
    struct Record {
        int failures = 0;
        std::int64_t blockedUntilMs = 0;
    };
    QHash<QString, Record> _records;
};

}  // namespace korvid::web
