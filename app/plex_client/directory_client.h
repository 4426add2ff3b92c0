#pragma once

#include "app/plex_client/plex_client_config.h"
#include "app/plex_client/plex_http_client.h"
#include "app/plex_client/plex_library.h"
#include "app/plex_client/plex_server.h"
#include "app/plex_client/server_uri.h"

#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>
#include <vector>

namespace korvid {
class Logger;
}

namespace korvid::plex {

// What a Plex account and its servers hold: servers, sections, items page by page, children, details, genres and
// searches. One element of a list that cannot be read is logged and left out; the rest of the list stays.
// Request errors (PlexApiException, PlexTransportError, PlexMissingConnectionException) reach the caller.
// GUI thread; the HTTP client and logger outlive it.
class PlexDirectoryClient {
public:
    // Children are read in pages of this size up to the total the server reports, at most kMaxChildren.
    static constexpr int kChildrenPageSize = 200;
    static constexpr int kMaxChildren = 20000;

    PlexDirectoryClient(const PlexHttpClient& http, const PlexClientConfig& config, const Logger& logger);

    QCoro::Task<std::vector<PlexServer>> listResources() const;
    QCoro::Task<std::vector<PlexLibrarySection>> listSections(PlexServer server) const;
    QCoro::Task<PlexItemsPage> listItems(PlexServer server, QString sectionKey, int pageSize, int start,
                                         std::optional<QueryPairs> filters = {}) const;
    QCoro::Task<std::vector<PlexItem>> fetchChildren(PlexServer server, QString ratingKey) const;
    // Throws PlexMissingItemException "Metadata not found" when the server gives no item.
    QCoro::Task<PlexItem> fetchDetails(PlexServer server, QString ratingKey) const;
    QCoro::Task<std::vector<PlexGenre>> listGenres(PlexServer server, QString sectionKey) const;
    QCoro::Task<PlexItemsPage> search(PlexServer server, QString query, int pageSize) const;
    QCoro::Task<PlexItemsPage> searchHubs(PlexServer server, QString query, int limit) const;

private:
    QCoro::Task<PlexItemsPage> fetchPage(std::shared_ptr<const PlexServer> server, QString path, QueryPairs query,
                                         int pageSize) const;
    // Reads each entry, logging and leaving out those that cannot be read.
    std::vector<PlexItem> readItems(const std::vector<Json>& entries, const std::shared_ptr<const PlexServer>& server,
                                    std::size_t limit = SIZE_MAX) const;
    void logSkipped(const QString& what, const std::exception& error) const;

    const PlexHttpClient& _http;
    const PlexClientConfig& _config;
    const Logger& _logger;
};

}  // namespace korvid::plex
