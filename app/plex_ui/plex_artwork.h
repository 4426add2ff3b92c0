#pragma once

#include "app/plex_client/plex_library.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace korvid::plex_ui {

// The artwork address of a library item: its thumb, else its art; a path joined to its server's preferred
// connection, an "http…" address as it is. None without either, or for a path on a server without a connection.
// The token goes only to one of the server's own connections (scheme, host and port) that may carry it
// (connection_policy.h), and it is the server's own access token when it has one, else the account token, so a
// server shared by someone else never sees the account's token. An address that names its own token keeps it.
std::optional<QUrl> plexArtworkAddress(const plex::PlexItem& item, const std::optional<QString>& accountToken);

}  // namespace korvid::plex_ui
