#pragma once

#include "app/catalogue/extended_channel_info.h"
#include "app/search/catalogue_search.h"
#include "app/search/plex_search.h"
#include "app/search/plex_selection.h"

#include <QString>

#include <functional>

namespace korvid {
class Globals;
}

namespace korvid::search {

class SearchWindowCaches;

// What the search screen reaches of its window; the shell fills it, tests give a recording one.
struct SearchScreenServices {
    Globals* globals = nullptr;  // the catalogue, the source registry, the preferences, the clock and the log
    SearchWindowCaches* caches = nullptr;
    SearchGuide guide;
    // Plays a live channel (and closes the drawers).
    std::function<void(const ExtendedChannelInfo& launch)> launchVideo;
    // Opens a movie's or a series' details page over the search.
    std::function<void(const QString& source, const XStream& movie)> openStreamDetails;
    std::function<void(const QString& source, const XSeriesInfo& series)> openSeriesDetails;
    std::function<void()> closeEndDrawer;
    std::function<void()> closeLeftDrawer;
    // The linked Plex servers and a new Plex service; no registry: no Plex search.
    PlexSearchServices plex;
    // Plays a Plex item through the window's Plex playback.
    PlexPlayer playPlex;
};

}  // namespace korvid::search
