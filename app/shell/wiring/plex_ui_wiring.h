#pragma once

#include "app/plex_client/plex_service.h"
#include "app/plex_ui/plex_ui_services.h"

#include <memory>

namespace glaze {
class Navigator;
}

namespace korvid::shell {

class App;

// A new Plex service of the window with the given identity; its holder owns it.
std::shared_ptr<plex::PlexService> bootstrapPlexService(App& app, const plex::PlexIdentity& identity);
// The build's Plex configuration. A stand-in on this machine can take the account service's place
// (KORVID_PLEX_ACCOUNT_SERVICE); no other address can, as the account's token goes there.
plex::PlexClientConfig plexClientConfig();

// The Plex setup screens' window interface, from the window's App.
plex_ui::PlexUiServices plexUiServices(App& app);

// Opens the live-TV page of a linked Plex server over the navigator's screen (the browser's Live TV row).
void openPlexLiveTvPage(App& app, glaze::Navigator& navigator, const QString& serverId, const QString& displayName);

// Runs the Plex setup entry over the navigator's screen.
void openPlexSetup(App& app, glaze::Navigator& navigator);

}  // namespace korvid::shell
