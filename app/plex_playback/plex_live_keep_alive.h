#pragma once

#include "glaze/lifetime.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace glaze {
class Clock;
class Timer;
}  // namespace glaze

namespace korvid {
class Logger;
}

namespace korvid::plex {

// Keeps a tuned live-TV session alive on its media server: a plain GET of the server's background sessions every
// 30 s, and once 5 s after the start, so the server does not end a session whose player only reads HLS segments.
// The ping goes to the stream's own address (scheme, host, port and query, so the token it carries) with the path
// "/status/sessions/background"; its reply is ignored, and a failure is logged and tried again at the next tick.
// It never stops by itself. One per window, on the window's clock. GUI thread only.
class PlexLiveKeepAlive {
public:
    static constexpr int kPeriodMs = 30'000;
    static constexpr int kFirstPingMs = 5'000;
    static constexpr int kTimeoutMs = 5'000;

    PlexLiveKeepAlive(const glaze::Clock& clock, const Logger& logger);
    ~PlexLiveKeepAlive();
    PlexLiveKeepAlive(const PlexLiveKeepAlive&) = delete;
    PlexLiveKeepAlive& operator=(const PlexLiveKeepAlive&) = delete;

    // Replaces any running keep-alive with one for `streamUri`. The first ping is not cancelled by a stop: it pings
    // whatever address is remembered when it fires, if any.
    void start(const QUrl& streamUri);
    void stop();

    [[nodiscard]] std::optional<QUrl> streamUri() const { return _streamUri; }
    [[nodiscard]] bool running() const { return _timer != nullptr; }

    // The address as the log shows it: the value of "X-Plex-Token" replaced by "***".
    static QString maskedUri(const QUrl& uri);

private:
    void ping();
    QCoro::Task<> send(QUrl target);

    const glaze::Clock& _clock;
    const Logger& _logger;
    // Shared with the pings in flight, which may end after the keep-alive.
    std::shared_ptr<QNetworkAccessManager> _network;
    std::unique_ptr<glaze::Timer> _timer;
    std::optional<QUrl> _streamUri;
    // The first pings' context: they end with the keep-alive.
    QObject _pings;
    // Expires with the keep-alive: a ping still waiting for its reply then only ends.
    glaze::Lifetime _lifetime;
};

}  // namespace korvid::plex
