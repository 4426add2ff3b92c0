#pragma once

#include "app/plex_client/plex_library.h"

#include <QString>

#include <optional>

namespace korvid::plex_ui {

// The artwork address of an item: its thumb, else its art; an absolute address as it is, a server path joined to
// the address of the server's preferred connection. None without a picture, or for a path on a server without a
// connection. A token goes only to that connection's own scheme, host and port, and only where the connection may
// carry it: the server's own access token when it has one (so a shared server never sees the account's token),
// else `storedToken`; an address that names its own X-Plex-Token keeps it. The address is a secret: never logged
// or shown.
std::optional<QString> artworkUrl(const plex::PlexItem& item, const std::optional<QString>& storedToken);

}  // namespace korvid::plex_ui
