#pragma once

#include <QHash>
#include <QString>

#include <cstdint>
#include <mutex>
#include <optional>

namespace glaze {
class Clock;
}

namespace korvid::web {

// Who gets in: the access code, and the wrong codes counted per client address, so one guessing client is slowed
// and then shut out while every other client signs in as before and the server keeps running. A wrong code counts
// the same whether it came to the sign-in or as a bearer token. From the fifth wrong code on, the address waits a
// doubling back-off (1 s, 2 s, 4 s, ...) before its next request is looked at; the tenth bans it for 15 minutes. A
// right code clears the address's record. Times are the window clock's monotonic milliseconds. Any thread: the
// server's threads refuse a waiting address before its request reaches the window.
class SignInGuard {
public:
    static constexpr int kAttemptLimit = 10;
    static constexpr int kBackOffFrom = 5;
    static constexpr std::int64_t kBanMs = 15 * 60 * 1000;

    struct Verdict {
        enum Kind { Admitted, Wrong, Waiting, Closed } kind = Closed;
        int triesLeft = 0;        // Wrong: tries before the ban (0: banned now)
        std::int64_t waitMs = 0;  // Waiting, and Wrong once banned: how long the address must wait
    };

    SignInGuard(const glaze::Clock& clock, QString code);

    [[nodiscard]] QString code() const;
    void setCode(QString code);
    // The server stopped: from now on every check is Closed and the clock is never read again, so a connection
    // that outlives its window touches nothing of it.
    void close();

    // Checks a code the address sent, counting it when wrong; Waiting (the code unread) while the address waits.
    Verdict check(const QString& address, const QString& given);
    // How long the address must still wait before a request of it is looked at; none when it may try now.
    [[nodiscard]] std::optional<std::int64_t> waitFor(const QString& address) const;

private:
    struct Record {
        int failures = 0;
        std::int64_t blockedUntilMs = 0;
    };

    mutable std::mutex _mutex;
    const glaze::Clock* _clock;  // null once closed
    QString _code;
    QHash<QString, Record> _records;

    [[nodiscard]] std::optional<std::int64_t> waitLocked(const QString& address, std::int64_t nowMs) const;
};

}  // namespace korvid::web
