#pragma once

#include "app/plex_client/live_tv_errors.h"
#include "app/plex_client/live_tv_sessions.h"
#include "app/plex_client/playback_client.h"
#include "app/plex_client/plex_client_config.h"
#include "app/plex_client/plex_http_client.h"
#include "app/plex_client/plex_live_tv.h"
#include "app/plex_client/plex_server.h"
#include "app/plex_client/server_uri.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>
#include <vector>

namespace glaze {
class Clock;
}

namespace korvid {
class Logger;
}

namespace korvid::plex {

// Live TV and recording on a media server: capabilities, DVRs, channels with their guide lineup, a channel's guide
// for a day, tuning a channel to an HLS stream, and recording a programme. It keeps the capabilities, DVR lists,
// lineups and guides it fetched (ages on the window's clock) for as long as its service lives. Request failures
// reach the caller; one entry of a list that cannot be read is traced and left out. Its trace goes to standard
// output and to the logging category "plex.live_tv" (debug level), through the window's credential mask.
// GUI thread; the HTTP client, clock and logger outlive it, and a caller keeps its service while it awaits.
class PlexLiveTvClient {
public:
    static constexpr qint64 kDvrCacheMs = 300'000;
    static constexpr qint64 kLineupCacheMs = 300'000;
    static constexpr qint64 kGuideCacheMs = 120'000;
    // A tune either finds its live session within this limit or fails.
    static constexpr int kTuneLimitMs = 45'000;
    static constexpr int kFirstPollDelayMs = 1500;
    static constexpr int kSessionPolls = 10;

    using NewUuid = std::function<QString()>;

    PlexLiveTvClient(const PlexHttpClient& http, const PlexClientConfig& config, const glaze::Clock& clock,
                     const Logger& logger, NewUuid newUuid);

    // Throws PlexLiveTvDisabledException when the server's live TV is off, PlexLiveTvEndpointException when both
    // DVR paths answer 404 or the first answers another error.
    QCoro::Task<std::vector<PlexDvr>> listDvrs(PlexServer server);
    // The channels of the DVR `dvrId` (the first DVR when absent or unknown), with the lineup's identities and
    // artwork filled in; switched-off channels only when `includeDisabled`. Throws PlexMissingItemException
    // without a DVR and PlexLiveTvError for a DVR without a key.
    QCoro::Task<std::vector<PlexChannel>> listChannels(PlexServer server, std::optional<QString> dvrId,
                                                       bool includeDisabled);
    // The programmes of a channel on the calendar day of `day` (in its own zone), by start. Empty for a DVR
    // without a guide; a failed guide request reaches the caller and is not cached.
    QCoro::Task<std::vector<PlexProgram>> getChannelGuide(PlexServer server, QString channelGridKey, QDateTime day,
                                                          std::optional<QString> dvrId);
    // The guide of a channel by its grid key, else its key, else its identifier; empty (and logged) when it has
    // none of them.
    QCoro::Task<std::vector<PlexProgram>> getChannelGuide(PlexServer server, PlexChannel channel, QDateTime day,
                                                          std::optional<QString> dvrId);
    // Tunes `channelId` on the DVR and returns the HLS stream of this tune's live session. Throws PlexLiveTvError
    // "Unable to tune to channel. ..." when the server refuses the tune, and the no-session error when no live
    // session of this tune appears within kTuneLimitMs.
    QCoro::Task<PlexStream> playChannel(PlexServer server, QString channelId, QString channelIdentifier,
                                        std::optional<QString> dvrId);
    // Tunes the channel by its key, else its identifier.
    QCoro::Task<PlexStream> playChannel(PlexServer server, PlexChannel channel, std::optional<QString> dvrId);
    // Asks the DVR to record the programme, or its whole series. Request failures reach the caller.
    QCoro::Task<> scheduleRecording(PlexServer server, PlexProgram program, std::optional<QString> dvrId, bool series);

    // "yyyy-MM-dd" of the time's calendar date in its own zone.
    static QString guideDateText(const QDateTime& day);

    static const QString kNoSessionMessage;

private:
    struct CachedDvrs {
        std::vector<PlexDvr> dvrs;
        qint64 fetchedAtMs = 0;
    };
    struct CachedLineup {
        std::vector<Json> entries;
        qint64 fetchedAtMs = 0;
    };
    struct CachedGuide {
        std::vector<PlexProgram> programs;
        qint64 fetchedAtMs = 0;
    };
    // When a tune must have ended, on the clock's monotonic time.
    struct Deadline {
        qint64 endMs = 0;
    };

    void trace(const QString& line) const;
    void trace(const QString& line, const std::exception& error) const;
    [[nodiscard]] qint64 nowMs() const;
    [[nodiscard]] static bool fresh(qint64 fetchedAtMs, qint64 nowMs, qint64 limitMs);
    // What is left of the deadline, at most a request's usual limit; 0 when it has passed.
    [[nodiscard]] int remainingMs(Deadline deadline, int atMostMs) const;
    void throwWhenExpired(Deadline deadline) const;

    QCoro::Task<LiveTvCapabilities> fetchCapabilities(PlexServer server);
    QCoro::Task<> ensureLiveTvEnabled(PlexServer server);
    QCoro::Task<Json> getLiveTvJson(PlexServer server, bool checkEnabled, QString path,
                                    std::optional<QString> fallbackPath);
    QCoro::Task<PlexDvr> requireDvr(PlexServer server, std::optional<QString> dvrId);
    static std::optional<QString> dvrCacheKey(const PlexDvr& dvr);
    static QString requireDvrKey(const PlexDvr& dvr);

    // The X-Plex- headers of these overrides, then the pairs; the token only where the server's connection may
    // carry it.
    [[nodiscard]] QueryPairs buildEpgQuery(const PlexServer& server, const QueryPairs& pairs,
                                           const PlexHeaders& overrides) const;
    // Every header of these overrides, then the pairs; the token as above.
    [[nodiscard]] QueryPairs headerQuery(const PlexServer& server, const PlexHeaders& headers,
                                         const QueryPairs& pairs) const;
    QCoro::Task<Json> fetchEpgJson(PlexServer server, PlexDvr dvr, QString path, QueryPairs pairs);
    QCoro::Task<std::vector<Json>> loadLineupOverlay(PlexServer server, PlexDvr dvr);
    std::vector<PlexProgram> readPrograms(const Json& container) const;

    QCoro::Task<PlexStream> tune(PlexServer server, QString channelId, QString channelIdentifier,
                                 std::optional<QString> dvrId, Deadline deadline);
    // One look at the server's background sessions for this tune's live session.
    QCoro::Task<SessionSearch> lookForSession(PlexTarget target, TuneIds ids, Deadline deadline, QString what);
    QCoro::Task<std::optional<QString>> pollSessionPath(PlexServer server, TuneIds ids, Deadline deadline);
    QCoro::Task<std::optional<QString>> scanSessions(PlexServer server, TuneIds ids, Deadline deadline);
    QCoro::Task<PlexStream> buildStream(PlexServer server, TuneIds ids, QString path, Deadline deadline);
    QCoro::Task<QueryPairs> preflightDecision(PlexServer server, QueryPairs query, Deadline deadline);
    QCoro::Task<> postLiveTv(PlexServer server, QString primaryPath, QString fallbackPath, QueryPairs pairs);

    const PlexHttpClient& _http;
    const PlexClientConfig& _config;
    const glaze::Clock& _clock;
    const Logger& _logger;
    NewUuid _newUuid;
    QHash<QString, LiveTvCapabilities> _capabilities;  // by server id, for the client's life
    QHash<QString, CachedDvrs> _dvrs;                  // by server id
    QHash<QString, CachedLineup> _lineups;             // by DVR cache key
    QHash<QString, CachedGuide> _guides;               // by DVR cache key, grid key and date
};

}  // namespace korvid::plex
