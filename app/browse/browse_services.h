#pragma once

// The browse room holds the three-column channel browser, its rows and the poster grid; this is all it needs of its
// window.

#include "app/browse/browse_page.h"
#include "app/browse/channel_epg_row.h"
#include "app/catalogue/broadcast_stream.h"
#include "app/catalogue/catalogue_updates.h"
#include "app/catalogue/extended_channel_info.h"
#include "app/foundation/records/x_channel.h"
#include "app/plex_client/plex_provider_registry.h"

#include <QPointer>
#include <QString>

#include <functional>

namespace korvid::browse {

// One Plex library section in one order, as a view option of the browser opens it.
struct PlexGridOpening {
    QString serverId;
    QString sectionKey;
    QString sectionTitle;
    QString displayName;  // the linked server's name in the browser
    QString sortKey;      // "all", "recent", "continue", "year", "genre", "rating" or "alpha"
    QString sortTitle;    // the view option's title
};

// What the browser and the poster grid need of the rest of the window, handed in by the main screen (tests give
// fakes). Every member may be empty; the browser then leaves that step out.
struct BrowseServices {
    // Starts a live channel (the playback subsystem's launch).
    std::function<void(const ExtendedChannelInfo& launch)> launchVideo;
    CurrentProgram currentProgram;
    // Closes the start drawer (a pop of the drawer's entry).
    std::function<void()> closeDrawer;
    // A fresh search list in the end drawer.
    std::function<void()> openSearch;
    // The main menu in the end drawer.
    std::function<void()> openMainMenu;
    // Pushes a movie's or a series' details or the watch history.
    std::function<void(const BrowsePage& page)> openPage;

    // The window's linked Plex servers, whose chosen sections the browser lists (null: no Plex rows).
    QPointer<plex::PlexProviderRegistry> plexRegistry;
    // Opens the screen of a Plex section in an order.
    std::function<void(const PlexGridOpening& opening)> openPlexGrid;
    // Opens the live-TV page of a linked Plex server.
    std::function<void(const QString& serverId, const QString& displayName)> openPlexLiveTv;

    // The catalogue's announcements (null: not listened to).
    BroadcastStream<QString>* channelUpdates = nullptr;
    BroadcastStream<QString>* categoryUpdates = nullptr;
    BroadcastStream<QString>* epgUpdates = nullptr;
    BroadcastStream<LoadProgress>* loadProgress = nullptr;
    // Whether a catalogue load of the source is running (empty: none is), and the end of a source's load.
    std::function<bool(const QString& source)> catalogueLoading;
    BroadcastStream<QString>* loadEnds = nullptr;
};

}  // namespace korvid::browse
