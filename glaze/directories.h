#pragma once

#include <QString>

namespace glaze {

// The standard folders of the app, under the XDG base folders of the user (never the shared /tmp):
//   temporary()          $XDG_CACHE_HOME/korvid/tmp
//   cache()              $XDG_CACHE_HOME/korvid
//   applicationSupport() $XDG_DATA_HOME/korvid
//   config()             $XDG_CONFIG_HOME/korvid
// Each call makes sure the folder exists with mode 0700 and returns its absolute path (no trailing slash).
// The XDG variables are read on every call, so tests that point them elsewhere take effect at once.
class StandardDirectories {
public:
    [[nodiscard]] QString temporary() const;
    [[nodiscard]] QString cache() const;
    [[nodiscard]] QString applicationSupport() const;
    [[nodiscard]] QString config() const;

    // Creates path (and missing parents) and sets mode 0700 on it; false when it cannot be made.
    static bool ensurePrivateDirectory(const QString& path);
};

}  // namespace glaze
