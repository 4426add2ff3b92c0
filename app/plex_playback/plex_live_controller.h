#pragma once

#include "app/plex_client/playback_client.h"
#include "app/plex_client/plex_context.h"
#include "app/plex_client/plex_live_tv.h"
#include "app/plex_client/plex_server.h"
#include "app/plex_playback/plex_live_keep_alive.h"

#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace korvid {
struct ProviderDetails;
struct XChannel;
}  // namespace korvid

namespace korvid::playback {
struct PlaybackServices;
}

namespace korvid::plex {

class PlexPlaybackTracker;
class PlexService;

// Plays tuned Plex live-TV channels through playback control and keeps their sessions alive on the media server.
// One per window, made by the shell beside the window's VOD controller and tracker (App::plexLive(), filled at
// window start); playback control reaches its keep-alive through the window's Plex hooks (plex_window_hooks.h),
// and screens that play a live channel are handed the window's controller. The stream's headers (with the token
// where its connection may carry it) go only into the playback's header overrides, never into the window's
// default headers; the resume record, flagged as Plex, and the current stream keep the address without its token.
// GUI thread only.
class PlexLiveTvPlaybackController {
public:
    PlexLiveTvPlaybackController(playback::PlaybackServices& window, PlexPlaybackTracker& tracker, PlexContext context);

    // The source record under which Plex live channels play ("Plex Live TV").
    static const ProviderDetails& providerDetails();

    // Makes the tuned channel the window's now-playing one, launches its stream, lets the tracker follow the
    // programme on air (skipped, and logged, when the guide cannot tell) and starts the keep-alive. Completes when
    // playback control has taken the address; a launch failure reaches the caller (and starts no keep-alive).
    QCoro::Task<> play(PlexChannel channel, std::optional<QString> dvrId, QString providerName, PlexServer server,
                       std::shared_ptr<PlexService> service, PlexStream stream);
    // Finds the channel of a live-channel history entry ("plex_live|<server>|<dvr>") on its server again, tunes it
    // and plays it ("Plex Live TV" when `providerName` is absent or empty). False, with the failure logged, for an
    // entry that is not Plex live TV and on any error; never throws.
    QCoro::Task<bool> resumeFromHistoryChannel(XChannel channel, std::optional<QString> providerName);

    // Playback control: the player stopped or failed (stop), or it plays the stream from another address now.
    void stopKeepAlive();
    void refreshKeepAliveForUri(const QString& uri);

    [[nodiscard]] const PlexLiveKeepAlive& keepAlive() const { return _keepAlive; }

private:
    // A tuned channel and what it plays with.
    struct Tuned {
        PlexChannel channel;
        std::optional<QString> dvrId;
        QString providerName;
        PlexServer server;
        std::shared_ptr<PlexService> service;
        PlexStream stream;
        bool ownsService = false;  // made for this playback alone: the tracker holds it until the playback ends
    };

    QCoro::Task<> playTuned(Tuned tuned);
    QCoro::Task<> followProgramme(const Tuned& tuned, QString address);
    // Standard output and the logging category "plex.live_tv" (debug level), through the window's credential mask.
    void log(const QString& text) const;

    playback::PlaybackServices& _window;
    PlexPlaybackTracker& _tracker;
    PlexContext _context;
    PlexLiveKeepAlive _keepAlive;
};

}  // namespace korvid::plex
