#pragma once

#include "app/plex_client/plex_client_config.h"
#include "app/plex_client/plex_http_client.h"
#include "app/plex_client/plex_server.h"

#include <QString>
#include <QUrl>

#include <optional>
#include <utility>
#include <vector>

namespace korvid::plex {

using QueryPairs = std::vector<std::pair<QString, QString>>;

// The address of a request to the server over its preferred connection: the connection's path joined with
// `path`, and `query` (form-encoded, in order) in place of the connection's own query when given. Throws
// PlexMissingConnectionException "No connection available for <name>" when the server has no connection.
QUrl buildServerUri(const PlexServer& server, const QString& path, const std::optional<QueryPairs>& query = {});

// The same address as a request target, with the token the server may be sent over that connection
// (server_token.h).
PlexTarget serverTarget(const PlexServer& server, const QString& path, const std::optional<QueryPairs>& query = {});

// A request to the configured account service, which always takes the token.
PlexTarget accountTarget(const PlexClientConfig& config, const QString& path,
                         const std::optional<QueryPairs>& query = {});

// "key=value&..." with each key and value form-encoded (a space as "+").
QString formEncode(const QueryPairs& pairs);

}  // namespace korvid::plex
