#pragma once

#include "app/plex_client/plex_client_config.h"

#include "glaze/scope.h"

#include <memory>

namespace glaze {
class Preferences;
}  // namespace glaze

namespace korvid {
class CredentialMask;
class Logger;
}  // namespace korvid

namespace korvid::plex {

class PlexServerList;

// What the Plex client uses of its window, filled by the shell's wiring (tests give their own). A service may be held
// past its window (a playback's last report), so it reaches the window only through the window's scope: once that
// has ended, every wait of the client (its replies and its clock's timers) throws WaitAbandoned, and so does each
// accessor below; a step that runs without a wait first asks closed(). So nothing of the client touches a closed
// window. The clients the service makes keep the logger they are given for their steps between waits. Copies share
// the scope.
class PlexContext {
public:
    PlexContext(std::shared_ptr<glaze::Scope> scope, glaze::Preferences& prefs, const Logger& logger,
                CredentialMask* credentialMask, PlexClientConfig config_ = PlexClientConfig::fromBuild())
        : config(std::move(config_)),
          _scope(std::move(scope)),
          _prefs(&prefs),
          _logger(&logger),
          _credentialMask(credentialMask)
    {
    }

    // The window has closed: its settings are neither read nor written any more.
    [[nodiscard]] bool closed() const { return _scope->ended(); }
    [[nodiscard]] glaze::Preferences& prefs() const
    {
        _scope->check();
        return *_prefs;
    }
    [[nodiscard]] const Logger& logger() const
    {
        _scope->check();
        return *_logger;
    }
    // The scope's clock: it lives as long as the scope, whose timers stop at its end.
    [[nodiscard]] const glaze::Clock& clock() const { return _scope->clock(); }
    // The window's; tokens become its secrets. Null in tests that mask nothing.
    [[nodiscard]] CredentialMask* credentialMask() const
    {
        _scope->check();
        return _credentialMask;
    }
    [[nodiscard]] const std::shared_ptr<glaze::Scope>& scope() const { return _scope; }

    PlexClientConfig config;
    // The window's kept server list; none: every listing asks the account service.
    std::shared_ptr<PlexServerList> servers = {};

private:
    std::shared_ptr<glaze::Scope> _scope;
    glaze::Preferences* _prefs;
    const Logger* _logger;
    CredentialMask* _credentialMask;
};

}  // namespace korvid::plex
