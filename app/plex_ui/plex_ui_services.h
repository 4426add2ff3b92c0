#pragma once

// The plex_ui room holds the Plex screens: the setup entry with its server list, the setup wizard (PIN sign-in, home
// users, server, connection test and collections), the management dialog of a linked server, the library section
// screens (grids and genres), an item's details and children with its play, and the live-TV page with its channel
// sheet. It reaches its window only through PlexUiServices.

#include "app/plex_client/playback_client.h"
#include "app/plex_client/plex_library.h"
#include "app/plex_client/plex_live_tv.h"
#include "app/plex_client/plex_server.h"
#include "app/plex_client/plex_service.h"

#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace glaze {
class Clock;
}

namespace korvid {
class Globals;
class Logger;
}  // namespace korvid

namespace korvid::plex {
class PlexProviderRegistry;
}

namespace korvid::plex_ui {

// What the Plex setup screens use of their window, filled by the shell's wiring (tests give their own).
struct PlexUiServices {
    // A new Plex service of the window with the given identity; its holder owns it.
    std::function<std::shared_ptr<plex::PlexService>(const plex::PlexIdentity& identity)> bootstrap;
    // The window's linked servers.
    QPointer<plex::PlexProviderRegistry> registry;
    // Whether the server lists a DVR (throws when it cannot tell), asked through the given service.
    std::function<QCoro::Task<bool>(std::shared_ptr<plex::PlexService> service, plex::PlexServer server)> hasDvr;
    // Plays a library item by its plan in the window (its Plex VOD playback): the provider name, the resume position
    // (none: the item's own), the category name (none: the provider name) and the service the item came through.
    // Completes when playback control has taken it; its failures reach the caller.
    std::function<QCoro::Task<>(plex::PlexItem item, plex::PlexPlayPlan plan, QString providerName,
                                std::optional<qint64> resumeOffsetMs, std::optional<QString> categoryName,
                                std::shared_ptr<plex::PlexService> service)>
        playPlexItem;
    // The machine's host name; empty when it cannot be read.
    std::function<QString()> hostName;
    // Opens an address in the user's browser; false when nothing opened it.
    std::function<bool(const QUrl& address)> openUrl;
    const Logger* logger = nullptr;  // and the window's toasts
    const glaze::Clock* clock = nullptr;
    // The account service's link page, where a user enters the PIN.
    QString linkPage;
    // The window's state: its live-channel history and preferences.
    Globals* globals = nullptr;
    // Plays a tuned live channel in the window (the Plex live playback controller); throws when playback cannot
    // start. Arguments: channel, DVR id, provider name, server, service, stream.
    std::function<QCoro::Task<>(plex::PlexChannel channel, QString dvrId, QString providerName, plex::PlexServer server,
                                std::shared_ptr<plex::PlexService> service, plex::PlexStream stream)>
        playLive;
};

}  // namespace korvid::plex_ui
