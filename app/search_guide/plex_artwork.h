#pragma once

#include "app/plex_client/plex_library.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace korvid::search_guide {

// The address of an item's artwork (its thumb, else its art): an absolute address as it is, a server path on the
// server's preferred connection. The token goes only to that server, on one of its own connections' scheme, host
// and port where the connection may carry a token: the server's own access token, else, for a server the account
// owns, the account token. Another person's shared server never gets the account token, and another host never
// gets a token. None without a path or, for a server path, without a connection. Never logged: it may hold a token.
std::optional<QUrl> plexArtworkUrl(const plex::PlexItem& item, const std::optional<QString>& accountToken);

}  // namespace korvid::search_guide
