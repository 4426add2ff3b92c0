#pragma once

#include "app/plex_client/plex_server.h"
#include "app/plex_client/plex_service.h"
#include "app/search/catalogue_search.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace korvid {
class Logger;
}

namespace korvid::plex {
class PlexProviderRegistry;
}

namespace korvid::search {

class SearchWindowCaches;

// What Plex search uses of its window.
struct PlexSearchServices {
    // The window's linked servers; null: no Plex in this window.
    QPointer<plex::PlexProviderRegistry> registry;
    // A new Plex service of the window; its holder owns it.
    std::function<std::shared_ptr<plex::PlexService>(const plex::PlexIdentity& identity)> bootstrap;
};

// What a successful set-up found: the search screen's own service, the linked servers that have sections shown,
// each reduced to the one connection searched, and which sections of each are searched.
struct PlexSearchSetup {
    std::shared_ptr<plex::PlexService> service;
    std::vector<plex::PlexServer> servers;
    std::optional<QString> accountToken;  // the token requests carry; a secret: never logged
    QHash<QString, QString> serverNames;  // server id -> display name of its registry entry
    QHash<QString, QStringList> sectionsByServer;
};

// Sets Plex search up: reads which sections of which linked servers are shown, starts a service (only when some
// are), lists the account's servers and picks a connection for each. None when nothing qualifies or a step fails
// (logged as an error); the service started is then released.
QCoro::Task<std::optional<PlexSearchSetup>> setUpPlexSearch(PlexSearchServices services, const Logger* log);

// One Plex search: the set-up it runs on and the query, trimmed, in its own case.
struct PlexScan {
    static constexpr std::size_t kItemLimit = 100;
    static constexpr int kPageSize = 60;

    std::shared_ptr<const PlexSearchSetup> setup;
    SearchWindowCaches* caches = nullptr;
    const Logger* log = nullptr;
    QString query;
};

// Asks each server in turn (hubs, else the plain search) for items of its shown sections, keeps those holding
// every word of the normalised query and scores them. Limited when 100 items were reached or a page held fewer
// items than the server found. A server that fails is reported and passed over.
QCoro::Task<SourceRows> searchPlex(PlexScan scan);

}  // namespace korvid::search
