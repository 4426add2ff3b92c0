#pragma once

#include "app/plex_client/playback_client.h"
#include "app/plex_client/plex_context.h"
#include "app/plex_client/plex_library.h"

#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace glaze {
class Navigator;
class Route;
}  // namespace glaze

namespace korvid {
struct ProviderDetails;
}

namespace korvid::playback {
struct PlaybackServices;
}

namespace korvid::plex {

class PlexPlaybackTracker;
class PlexService;

// Plays Plex library items through playback control and carries the next-episode flow of Plex series. One per
// window, living as long as its window's playback values. The playback's headers (the plan's, with the token where
// the connection may carry it) go only into the playback's header overrides, never into the window's defaults;
// the resume record, flagged as Plex, and the stream history keep the address without its token. GUI thread only.
class PlexVodController {
public:
    PlexVodController(playback::PlaybackServices& window, PlexPlaybackTracker& tracker, PlexContext context);

    // The source record under which Plex items play.
    static const ProviderDetails& providerDetails();

    // Makes the item the window's now-playing one, starts tracking it and launches its address; completes when
    // playback control has taken it. Its errors reach the caller.
    QCoro::Task<> play(PlexItem item, PlexPlayPlan plan, QString providerName, std::optional<qint64> resumeOffsetMs,
                       std::optional<QString> categoryName, std::shared_ptr<PlexService> service);
    // Plays the episode after the last Plex item played, when there is one. A prompt still asking closes unanswered
    // first (the episode has ended, as the prompt says it would). Never throws: each failure is logged.
    QCoro::Task<> playNextEpisodeIfAvailable();
    // Asks the user first (`automatic`: raised near the end by itself). One prompt at a time; completes when it
    // has closed (and the next episode has been started, when chosen).
    QCoro::Task<> showNextEpisodeDialog(bool automatic);

    [[nodiscard]] bool promptShowing() const { return _promptShowing; }

private:
    void closePrompt();

    playback::PlaybackServices& _window;
    PlexPlaybackTracker& _tracker;
    PlexContext _context;
    bool _promptShowing = false;
    // The prompt's route while it shows.
    QPointer<glaze::Navigator> _promptNavigator;
    QPointer<glaze::Route> _promptRoute;
};

}  // namespace korvid::plex
