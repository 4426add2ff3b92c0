#pragma once

#include "app/plex_ui/plex_ui_services.h"

namespace glaze {
class Navigator;
}

namespace korvid::shell {

class App;

// The build's Plex configuration. A stand-in on this machine can take the account service's place
// (KORVID_PLEX_ACCOUNT_SERVICE); no other address can, as the account's token goes there.
plex::PlexClientConfig plexClientConfig();

// The Plex setup screens' window interface, from the window's App.
plex_ui::PlexUiServices plexUiServices(App& app);

// Runs the Plex setup entry for the page name "PlexSetup" over the navigator's screen; false for any other page.
bool openPlexPage(App& app, const QString& page, glaze::Navigator& navigator);

}  // namespace korvid::shell
