#pragma once

#include "app/plex_client/plex_client_config.h"

#include <memory>

namespace glaze {
class Clock;
class Preferences;
}  // namespace glaze

namespace korvid {
class CredentialMask;
class Logger;
}  // namespace korvid

namespace korvid::plex {

class PlexServerList;

// What the Plex client uses of its window, filled by the shell's wiring (tests give their own). Everything
// referenced outlives every service and registry made from it.
struct PlexContext {
    glaze::Preferences& prefs;
    const Logger& logger;
    const glaze::Clock& clock;
    CredentialMask* credentialMask = nullptr;  // the window's; tokens become its secrets
    PlexClientConfig config = PlexClientConfig::fromBuild();
    // The window's kept server list; none: every listing asks the account service.
    std::shared_ptr<PlexServerList> servers = {};
};

}  // namespace korvid::plex
