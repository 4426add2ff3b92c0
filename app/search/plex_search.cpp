/*
 * Searches the linked Plex servers in two stages. The set-up turns the registry's entries into a
 * service, a list of reachable servers and the section ids allowed on each; a search then runs
 * against that finished set-up without consulting the registry again. A search first collects
 * distinct items server by server, and only then filters them by the query's words and scores them
 * into rows. An exception during set-up yields no set-up at all, while one from a single server
 * costs only that server's part of the results. The logger and caches are plain pointers and must
 * outlive the tasks.
 */
#include "app/search/plex_search.h"

#include "app/foundation/log/logger.h"
#include "app/plex_client/connection_pick.h"
#include "app/plex_client/plex_provider_registry.h"
#include "app/plex_client/plex_repository.h"
#include "app/search/plex_result.h"
#include "app/search/plex_text.h"
#include "app/search/search_window_caches.h"

#include <QSet>

namespace korvid::search {

namespace {

using plex::PlexConnection;
using plex::PlexServer;

// The text of an error a request threw, for the log (which masks it).
QString errorText(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

// Server and query are taken by value so that they live in the coroutine through both requests;
// the directory client and the log are references the caller must keep alive.
QCoro::Task<plex::PlexItemsPage> findItems(const plex::PlexDirectoryClient& directory, PlexServer server, QString query,
                                           const Logger& log)
{
    // C++ does not allow co_await inside a catch block, so the error text is carried out and the
    // fallback request runs after it.
    std::optional<QString> hubsError;
    try {
        // Server and query are not moved here, because the fallback still needs them. Only an
        // exception leads to the fallback: a page with no items is returned as it is.
        plex::PlexItemsPage page = co_await directory.searchHubs(server, query, PlexScan::kPageSize);
        log.logD(QStringLiteral("[Plex Search] Hubs search returned %1 items for %2")
                     .arg(page.items.size())
                     .arg(server.name));
        co_return page;
    } catch (const std::exception& error) {
        hubsError = errorText(error);
    }
    log.logW(QStringLiteral("[Plex Search] Hubs search failed on %1, falling back to legacy search: %2")
                 .arg(server.name, *hubsError));
    co_return co_await directory.search(std::move(server), std::move(query), PlexScan::kPageSize);
}

}  // namespace

QCoro::Task<std::optional<PlexSearchSetup>> setUpPlexSearch(PlexSearchServices services, const Logger* log)
{
    std::optional<QString> failure;
    try {
        if (!services.registry) {
            log->logD(QStringLiteral("[Plex Search] No linked Plex providers found; skipping Plex filter"));
            co_return std::nullopt;
        }
        co_await services.registry->ensureInitialized();
        // The registry belongs to the window and may have been destroyed during the wait, which
        // the QPointer shows as null. The entries are copied next, so later waits no longer depend
        // on it.
        if (!services.registry)
            co_return std::nullopt;
        const std::vector<plex::PlexProviderEntry> entries = services.registry->entries();
        if (entries.empty()) {
            log->logD(QStringLiteral("[Plex Search] No linked Plex providers found; skipping Plex filter"));
            co_return std::nullopt;
        }
        PlexSearchSetup setup;
        for (const plex::PlexProviderEntry& entry : entries) {
            // This has to come before the lookup below: operator[] inserts a missing key, and an
            // empty list there would defeat the isEmpty() test after the loop.
            if (entry.enabledSections.empty())
                continue;
            // Entries that share a server id add their sections to one list, while the display
            // name of the last of them wins.
            QStringList& sections = setup.sectionsByServer[entry.serverId];
            for (const auto& section : entry.enabledSections)
                sections << section.first;
            setup.serverNames.insert(entry.serverId, entry.displayName);
        }
        if (setup.sectionsByServer.isEmpty()) {
            log->logD(QStringLiteral("[Plex Search] No Plex sections enabled for display; skipping integration"));
            co_return std::nullopt;
        }
        setup.service = services.bootstrap(plex::PlexIdentity{QStringLiteral("Korvid"), QStringLiteral("1.0.0"),
                                                              QStringLiteral("Korvid"), QStringLiteral("Glaze")});
        const std::shared_ptr<plex::PlexService> service = setup.service;
        const std::vector<PlexServer> servers = co_await service->listServers();
        for (const PlexServer& server : servers) {
            // Drops the account's servers that have no shown sections. It relies on the registry's
            // serverId and the server's clientIdentifier being the same id.
            if (!setup.sectionsByServer.contains(server.clientIdentifier))
                continue;
            const std::optional<PlexConnection> connection = plex::pickPlexConnection(*service, server);
            if (!connection) {
                log->logW(
                    QStringLiteral("[Plex Search] No usable connections for server %1, skipping").arg(server.name));
                continue;
            }
            setup.servers.push_back(server.copyWith({*connection}));
        }
        if (setup.servers.empty()) {
            log->logD(
                QStringLiteral("[Plex Search] No Plex servers qualified for search (missing enabled sections); "
                               "skipping integration"));
            co_return std::nullopt;
        }
        // Read once and copied into each result later, so a token that changes afterwards reaches
        // the results only through a new set-up.
        setup.accountToken = service->readToken();
        co_return setup;
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    log->logE(QStringLiteral("[Plex Search] Initialization failed: %1").arg(*failure));
    co_return std::nullopt;
}

QCoro::Task<SourceRows> searchPlex(PlexScan scan)
{
    SourceRows out;
    // The scan is held by value, and its shared pointer keeps this reference valid through the
    // waits even if the caller drops its own set-up.
    const PlexSearchSetup& setup = *scan.setup;
    const Logger& log = *scan.log;
    if (!setup.service || setup.servers.empty())
        co_return out;
    const plex::PlexDirectoryClient& directory = setup.service->repository().directory();
    // Used only for filtering and scoring here; the servers are sent the query as typed.
    const QString normalizedQuery = normalizePlexText(scan.query);
    // Items by rating key (else "<server>:<key>"), in the order found: an item two hubs return is listed once.
    std::vector<plex::PlexItem> items;
    QSet<QString> seen;
    for (const PlexServer& server : setup.servers) {
        // Reaching 100 items with a server still to ask counts as limited, since that server is
        // never queried.
        if (items.size() >= PlexScan::kItemLimit) {
            out.limited = true;
            break;
        }
        const QStringList allowed = setup.sectionsByServer.value(server.clientIdentifier);
        if (allowed.isEmpty()) {
            log.logD(QStringLiteral("[Plex Search] Skipping server %1 - no sections match current filters")
                         .arg(server.name));
            continue;
        }
        std::optional<QString> failure;
        try {
            const plex::PlexItemsPage page = co_await findItems(directory, server, scan.query, log);
            for (const plex::PlexItem& item : page.items) {
                // Tested before the section and duplicate checks, so with 100 items kept, one
                // further item on the page sets the flag even if it would have been dropped.
                // Limited therefore means that there may be more, not that there is.
                if (items.size() >= PlexScan::kItemLimit) {
                    out.limited = true;
                    break;
                }
                // An item that names no section is dropped too, as it cannot be matched to a shown
                // one.
                if (!item.librarySectionID || !allowed.contains(*item.librarySectionID))
                    continue;
                const QString key =
                    !item.ratingKey.isEmpty() ? item.ratingKey : server.clientIdentifier + u':' + item.key;
                if (seen.contains(key))
                    continue;
                seen.insert(key);
                items.push_back(item);
            }
            // For example, a total of 75 against a page size of 60 marks the results as limited;
            // no further page is requested.
            if (page.totalSize > page.pageSize)
                out.limited = true;
        } catch (const std::exception& error) {
            failure = errorText(error);
        }
        // The loop goes on to the next server after a failure, and items already collected from
        // earlier servers stay.
        if (failure) {
            log.logE(QStringLiteral("[Plex Search] Failed to search server %1 with query '%2': %3")
                         .arg(server.name, scan.query, *failure));
            // The kept server list may name the server as it no longer is: the next search asks the account.
            setup.service->forgetServers();
        }
    }

    const QStringList words = scan.caches->splitSearchQuery(normalizedQuery);
    for (const plex::PlexItem& item : items) {
        if (out.rows.size() >= PlexScan::kItemLimit) {
            out.limited = true;
            break;
        }
        // The server's own matching is not relied on: each word must also occur in the item's
        // normalised text. A query that leaves no words filters nothing out.
        if (!words.isEmpty() && !scan.caches->matchesAllWords(plexSearchText(item), words))
            continue;
        const QString title = normalizePlexText(item.title);
        auto result = std::make_shared<PlexResult>();
        result->item = item;
        result->service = setup.service;
        result->accountToken = setup.accountToken;
        // A title that normalises to nothing is never an exact match, even when the query does the
        // same.
        result->exactTitleMatch = !title.isEmpty() && title == normalizedQuery;
        result->matchScore = normalizedLevenshtein(title, normalizedQuery);
        result->searchScore = item.searchScore;
        result->date = item.addedAt ? item.addedAt : item.originallyAvailableAt;
        XChannelSearch row;
        row.kind = SearchRowKind::plex;
        const QString serverId = item.server ? item.server->clientIdentifier : QString();
        // Prefers the name from the registry entry and falls back to the name the server gives
        // itself.
        row.providerName = setup.serverNames.value(serverId, item.server ? item.server->name : QString());
        row.plex = std::move(result);
        // Rows leave in the order the items were found; ranking them is the separate job of
        // sortPlexResults.
        out.rows.push_back(std::move(row));
    }
    log.logD(QStringLiteral("[Search] Plex search complete: %1 results").arg(out.rows.size()));
    co_return out;
}

}  // namespace korvid::search
