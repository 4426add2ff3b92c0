#pragma once

#include "app/plex_client/plex_library.h"
#include "app/plex_client/plex_server.h"
#include "app/plex_client/server_uri.h"
#include "app/plex_client/user_state_client.h"
#include "glaze/lifetime.h"

#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace glaze {
class Clock;
}

namespace korvid {
class Logger;
}

namespace korvid::plex {

class PlexService;

// What the tracker reads and sets of its window's playback values (the shell's wiring fills it; tests give their
// own). Unset functions read as "" and do nothing.
struct PlexTrackerHost {
    // The Plex stream address playing now, else the address last handed to the player.
    std::function<QString()> streamAddress;
    // The window's flag that a Plex playback is being tracked.
    std::function<void(bool)> setPlexPlaybackActive;
};

// Reports the Plex item that plays to its media server: timeline reports (buffering, playing, paused, stopped),
// playing reports at most one per 5 s of time and of progress (at once after a seek back), the watched mark once
// at 95 %, and the persisted context of the last Plex playback. It has no timer: playback control feeds it
// positions. One per window, for the run. It holds its service for the whole tracked playback, so a screen that
// lets go of its own never ends the reports; the hold ends once the stopped report is out. Report failures are
// logged and retried at the next update, never passed on. GUI thread only.
class PlexPlaybackTracker {
public:
    static constexpr qint64 kThrottleMs = 5000;
    static constexpr double kWatchedShare = 0.95;

    // A playback whose values come from elsewhere: the programme on air (live TV), the persisted context after a
    // relaunch.
    struct Resume {
        qint64 durationMs = 0;
        std::optional<QString> keyPath;  // the timeline's key; none: the item's metadata path
        bool ownsService = false;        // the service was made for this tracking alone (logged: the tracker
                                         // holds every service it is given until the playback ends)
        std::optional<qint64> positionMs;
        QString ratingKey;
        PlexServer server;
        std::shared_ptr<PlexService> service;
    };

    PlexPlaybackTracker(const Logger& logger, const glaze::Clock& clock, PlexTrackerHost host);
    ~PlexPlaybackTracker();
    PlexPlaybackTracker(const PlexPlaybackTracker&) = delete;
    PlexPlaybackTracker& operator=(const PlexPlaybackTracker&) = delete;

    // Tracks a library item from where it starts to play. Its reports carry the session ids of `playAddress` (the
    // plan's address: a transcoder's ids, none for direct play).
    void start(const PlexItem& item, std::shared_ptr<PlexService> service, const QString& playAddress);
    // Session ids from the host's stream address.
    void resumeFromContext(Resume resume);
    // `durationMs` 0 or less: the tracked duration.
    QCoro::Task<> handlePositionUpdate(qint64 positionMs, qint64 durationMs);
    void handlePause();
    // Sends the stopped report (when something is tracked) and forgets the playback.
    void stop();

    [[nodiscard]] bool isActive() const { return _active; }
    [[nodiscard]] std::optional<QString> ratingKey() const { return _ratingKey; }

private:
    // Everything one report needs, taken when it is sent: a later stop or start does not change it.
    struct Target {
        std::shared_ptr<PlexService> service;
        PlexServer server;
        QString ratingKey;
        QueryPairs sessionPairs;
        std::optional<QString> keyPath;
    };
    struct Configuration {
        qint64 durationMs = 0;
        std::optional<qint64> positionMs;
        std::optional<QString> keyPath;
        QString ratingKey;
        std::optional<PlexServer> server;
        std::shared_ptr<PlexService> service;
    };

    void configure(Configuration configuration, const QString& address);
    void readSessionIds(const QString& address);
    [[nodiscard]] std::optional<Target> target() const;
    [[nodiscard]] bool shouldSend(qint64 positionMs, qint64 nowMs) const;
    void persistContext(std::optional<qint64> positionMs);
    void report(PlexTimelineState state, std::optional<qint64> positionMs, std::optional<qint64> durationMs);
    // True when the server took it; a failure is logged.
    QCoro::Task<bool> sendReport(Target target, PlexTimelineState state, qint64 positionMs, qint64 durationMs) const;
    QCoro::Task<> sendUnawaited(Target target, PlexTimelineState state, qint64 positionMs, qint64 durationMs) const;
    QCoro::Task<> sendPlaying(qint64 positionMs, qint64 durationMs, qint64 nowMs);
    QCoro::Task<> markWatched(Target target) const;
    void log(const QString& text) const;

    const Logger& _logger;
    const glaze::Clock& _clock;
    PlexTrackerHost _host;
    // Expires with the tracker: reports still in flight then only end.
    glaze::Lifetime _lifetime;

    std::shared_ptr<PlexService> _service;
    std::optional<PlexServer> _server;
    std::optional<QString> _ratingKey;
    qint64 _durationMs = 0;
    bool _watched = false;
    bool _active = false;
    bool _sending = false;
    std::optional<qint64> _lastPositionMs;
    std::optional<qint64> _lastSendMs;
    PlexTimelineState _state = PlexTimelineState::stopped;
    std::optional<QString> _keyPath;
    std::optional<QString> _sessionId;
    std::optional<QString> _playbackSessionId;
    std::optional<QString> _sessionIdentifier;
    // Counts configurations: a report that returns after the playback changed leaves the new one alone.
    quint64 _generation = 0;
};

}  // namespace korvid::plex
