/*
 * Reads an account's server list, and a server's sections, items, genres and search hits, by
 * turning JSON replies into Plex records. Each method builds a target, awaits the HTTP client,
 * unwraps the reply's container and parses its entries. Item lists run through readItems, which
 * listItems and search reach by way of fetchPage. The object stores no results between calls; the
 * server is passed by value or shared pointer, so it lives as long as the suspended coroutine.
 * Request errors arise outside the per-entry try blocks and so end the whole call.
 */
#include "app/plex_client/directory_client.h"

#include "app/foundation/log/logger.h"
#include "app/plex_client/plex_errors.h"
#include "app/plex_client/plex_json.h"

namespace korvid::plex {

using namespace plex_json;

namespace {

// The device entries of a resource list, whichever of its shapes the service sent.
std::vector<Json> deviceEntries(const Json& reply)
{
    // An empty reply must stop here, or the last line would pass it on as one device.
    if (reply.empty())
        return {};
    // A MediaContainer settles the shape: if it holds no device member, the result is empty and
    // the other shapes are not tried.
    if (const auto container = reply.find("MediaContainer"); container != reply.end()) {
        const Json inner = object(*container);
        const Json* devices = firstMember(inner, {"Device", "devices"});
        return devices ? objectList(*devices) : std::vector<Json>{};
    }
    if (const Json* resources = member(reply, "resources"))
        return objectList(*resources);
    if (const Json* data = member(reply, "data"))
        return objectList(*data);
    return {reply};
}

// totalSize comes before size, and a count that is missing or not a whole number reads as 0: "250"
// gives 250, "many" gives 0.
qint64 totalSizeOf(const Json& container)
{
    const Json* total = firstMember(container, {"totalSize", "size"});
    bool ok = false;
    const qint64 parsed = text(total, QStringLiteral("0")).toLongLong(&ok);
    return ok ? parsed : 0;
}

QString itemPath(const QString& ratingKey)
{
    return QStringLiteral("/library/metadata/") + ratingKey;
}

}  // namespace

PlexDirectoryClient::PlexDirectoryClient(const PlexHttpClient& http, const PlexClientConfig& config,
                                         const Logger& logger)
    : _http(http), _config(config), _logger(logger)
{
}

void PlexDirectoryClient::logSkipped(const QString& what, const std::exception& error) const
{
    _logger.logW(QStringLiteral("[plex.directory] skipped %1: %2").arg(what, QString::fromStdString(error.what())));
}

QCoro::Task<std::vector<PlexServer>> PlexDirectoryClient::listResources() const
{
    const PlexTarget target = accountTarget(_config, QStringLiteral("/api/v2/resources"),
                                            QueryPairs{{QStringLiteral("includeHttps"), QStringLiteral("1")},
                                                       {QStringLiteral("includeRelay"), QStringLiteral("1")}});
    const Json reply = co_await _http.getJson(target);
    std::vector<PlexServer> servers;
    for (const Json& device : deviceEntries(reply)) {
        // The match is by substring, so a device that lists several roles, such as
        // "client,server", is kept too.
        if (!text(member(device, "provides")).contains(u"server"))
            continue;
        // The try sits inside the loop, so one unreadable device costs only its own entry.
        // Connections named in `skipped` are logged while their server stays in the list.
        try {
            QStringList skipped;
            servers.push_back(PlexServer::fromJson(device, &skipped));
            for (const QString& connection : skipped)
                _logger.logW(QStringLiteral("[plex.directory] skipped a connection of ") + connection);
        } catch (const std::exception& error) {
            logSkipped(QStringLiteral("a server"), error);
        }
    }
    co_return servers;
}

QCoro::Task<std::vector<PlexLibrarySection>> PlexDirectoryClient::listSections(PlexServer server) const
{
    const PlexTarget target = serverTarget(server, QStringLiteral("/library/sections"));
    const Json reply = co_await _http.getJson(target);
    std::vector<PlexLibrarySection> sections;
    for (const Json& entry : childList(mediaContainer(reply), "Directory")) {
        try {
            sections.push_back(PlexLibrarySection::fromJson(entry));
        } catch (const std::exception& error) {
            logSkipped(QStringLiteral("a section"), error);
        }
    }
    co_return sections;
}

// The limit counts items read, not entries tried: with a limit of 2 and an unreadable first entry,
// the second and third entries are returned.
std::vector<PlexItem> PlexDirectoryClient::readItems(const std::vector<Json>& entries,
                                                     const std::shared_ptr<const PlexServer>& server,
                                                     std::size_t limit) const
{
    std::vector<PlexItem> items;
    // The default limit is SIZE_MAX, which reserve would reject with an exception, so the smaller
    // of the two counts is used.
    items.reserve(std::min(entries.size(), limit));
    for (const Json& entry : entries) {
        if (items.size() >= limit)
            break;
        try {
            items.push_back(PlexItem::fromJson(entry, server));
        } catch (const std::exception& error) {
            logSkipped(QStringLiteral("an item"), error);
        }
    }
    return items;
}

// pageSize only records what was asked for; the paging values the server sees must already be in
// `query`. The page may hold fewer items, at the end of a list or when entries were skipped, while
// totalSize stays the server's count.
QCoro::Task<PlexItemsPage> PlexDirectoryClient::fetchPage(std::shared_ptr<const PlexServer> server, QString path,
                                                          QueryPairs query, int pageSize) const
{
    const PlexTarget target = serverTarget(*server, path, query);
    const Json reply = co_await _http.getJson(target);
    const Json container = mediaContainer(reply);
    PlexItemsPage page;
    page.totalSize = totalSizeOf(container);
    page.items = readItems(childList(container, "Metadata"), server);
    page.pageSize = pageSize;
    co_return page;
}

QCoro::Task<PlexItemsPage> PlexDirectoryClient::listItems(PlexServer server, QString sectionKey, int pageSize,
                                                          int start, std::optional<QueryPairs> filters) const
{
    QueryPairs query{{QStringLiteral("X-Plex-Container-Start"), QString::number(start)},
                     {QStringLiteral("X-Plex-Container-Size"), QString::number(pageSize)}};
    if (filters)
        query.insert(query.end(), filters->begin(), filters->end());
    const QString path = QStringLiteral("/library/sections/%1/all").arg(sectionKey);
    auto fetching = fetchPage(std::make_shared<const PlexServer>(std::move(server)), path, std::move(query), pageSize);
    co_return co_await std::move(fetching);
}

QCoro::Task<std::vector<PlexItem>> PlexDirectoryClient::fetchChildren(PlexServer server, QString ratingKey) const
{
    // A long season lists more children than one page holds: read on to the total, or to the first short page.
    const auto shared = std::make_shared<const PlexServer>(std::move(server));
    std::vector<PlexItem> children;
    // At 200 a page the cap of 20000 allows 100 requests at most, whatever total the server
    // reports.
    for (int start = 0; start < kMaxChildren; start += kChildrenPageSize) {
        const QueryPairs query{{QStringLiteral("X-Plex-Container-Start"), QString::number(start)},
                               {QStringLiteral("X-Plex-Container-Size"), QString::number(kChildrenPageSize)}};
        const PlexTarget target = serverTarget(*shared, itemPath(ratingKey) + QStringLiteral("/children"), query);
        const Json reply = co_await _http.getJson(target);
        const Json container = mediaContainer(reply);
        const std::vector<Json> entries = childList(container, "Metadata");
        std::vector<PlexItem> page = readItems(entries, shared);
        std::move(page.begin(), page.end(), std::back_inserter(children));
        // The raw entry count decides, not the number of items read: one skipped entry in a full
        // page of 200 would leave 199 and end the reading too early. The total spares a needless
        // request: with 400 children, start 200 gives 200 + 200 >= 400 and stops, while 450
        // children take a third page of 50.
        if (entries.size() < static_cast<std::size_t>(kChildrenPageSize) ||
            start + kChildrenPageSize >= totalSizeOf(container))
            break;
    }
    co_return children;
}

QCoro::Task<PlexItem> PlexDirectoryClient::fetchDetails(PlexServer server, QString ratingKey) const
{
    const auto shared = std::make_shared<const PlexServer>(std::move(server));
    const PlexTarget target = serverTarget(*shared, itemPath(ratingKey));
    const Json reply = co_await _http.getJson(target);
    const std::vector<Json> entries = childList(mediaContainer(reply), "Metadata");
    if (entries.empty())
        throw PlexMissingItemException(QStringLiteral("Metadata not found"));
    // Only the first entry is used, and without a try: an item that cannot be read reaches the
    // caller as an exception, as there is no list to keep.
    co_return PlexItem::fromJson(entries.front(), shared);
}

QCoro::Task<std::vector<PlexGenre>> PlexDirectoryClient::listGenres(PlexServer server, QString sectionKey) const
{
    const PlexTarget target = serverTarget(server, QStringLiteral("/library/sections/%1/genre").arg(sectionKey));
    const Json reply = co_await _http.getJson(target);
    std::vector<PlexGenre> genres;
    for (const Json& entry : childList(mediaContainer(reply), "Directory")) {
        PlexGenre genre = PlexGenre::fromJson(entry);
        // A genre lacking its key or its title is dropped without a log line.
        if (!genre.key.isEmpty() && !genre.title.isEmpty())
            genres.push_back(std::move(genre));
    }
    co_return genres;
}

// Asks only for the first page: the start is fixed at 0.
QCoro::Task<PlexItemsPage> PlexDirectoryClient::search(PlexServer server, QString query, int pageSize) const
{
    QueryPairs pairs{{QStringLiteral("query"), query},
                     {QStringLiteral("X-Plex-Container-Start"), QStringLiteral("0")},
                     {QStringLiteral("X-Plex-Container-Size"), QString::number(pageSize)}};
    auto fetching = fetchPage(std::make_shared<const PlexServer>(std::move(server)), QStringLiteral("/search"),
                              std::move(pairs), pageSize);
    co_return co_await std::move(fetching);
}

QCoro::Task<PlexItemsPage> PlexDirectoryClient::searchHubs(PlexServer server, QString query, int limit) const
{
    const auto shared = std::make_shared<const PlexServer>(std::move(server));
    const PlexTarget target =
        serverTarget(*shared, QStringLiteral("/hubs/search"),
                     QueryPairs{{QStringLiteral("query"), query},
                                {QStringLiteral("limit"), QString::number(limit)},
                                {QStringLiteral("searchTypes"), QStringLiteral("movies,tv,episodes")}});
    const Json reply = co_await _http.getJson(target);
    PlexItemsPage page;
    // A negative limit becomes 0 here; cast straight to size_t it would turn into a huge count.
    const std::size_t wanted = static_cast<std::size_t>(std::max(limit, 0));
    for (const Json& hub : childList(mediaContainer(reply), "Hub")) {
        if (page.items.size() >= wanted)
            break;
        // Hubs are read in reply order until the limit is filled: with limit 10 and 7 items from
        // the first hub, the second may add 3. The check above keeps the unsigned subtraction from
        // wrapping.
        std::vector<PlexItem> found = readItems(childList(hub, "Metadata"), shared, wanted - page.items.size());
        std::move(found.begin(), found.end(), std::back_inserter(page.items));
    }
    // The total is the number of items gathered here, not a count reported by the server.
    page.totalSize = static_cast<qint64>(page.items.size());
    page.pageSize = limit;
    co_return page;
}

}  // namespace korvid::plex
