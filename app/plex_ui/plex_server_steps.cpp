// The wizard's server steps: discovery, the connection test, the collections and their save.
#include "app/foundation/log/logger.h"
#include "app/plex_client/plex_provider_registry.h"
#include "app/plex_client/plex_service.h"
#include "app/plex_client/connection_pick.h"
#include "app/plex_ui/plex_collections.h"
#include "app/plex_ui/plex_poc_page.h"
#include "app/plex_ui/time_limit.h"
#include "app/widgets/plain_label.h"
#include "glaze/guarded_task.h"
#include "glaze/ui/theme.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace korvid::plex_ui {

namespace {

// Builds a label from the flags of one address, used in the log lines about connections: a secure
// local address gives "HTTPS • LAN", and a plain remote one that goes through a relay gives "HTTP
// • Remote • Relay".
QString connectionSubtitle(const plex::PlexConnection& connection)
{
    QStringList parts{connection.isSecure() ? QStringLiteral("HTTPS") : QStringLiteral("HTTP"),
                      connection.local ? QStringLiteral("LAN") : QStringLiteral("Remote")};
    if (connection.relay)
        parts << QStringLiteral("Relay");
    return parts.join(QStringLiteral(" • "));
}

// Gives the caller its own entry, so later changes in the registry don't show in it. A missing
// registry and a server that isn't linked both come back as nullopt; a caller that must tell them
// apart checks the registry itself.
std::optional<plex::PlexProviderEntry> entryFor(const plex::PlexProviderRegistry* registry, const QString& serverId)
{
    if (!registry)
        return std::nullopt;
    for (plex::PlexProviderEntry& entry : registry->entries()) {
        if (entry.serverId == serverId)
            return std::move(entry);
    }
    return std::nullopt;
}

}  // namespace

// The ticks are drawn from _selectedServer and not kept in the buttons, so a click changes the
// page's state first and then calls render() to show it.
QWidget* PlexPocPage::buildSelectServerStep()
{
    auto* content = new QWidget(_body);
    auto* column = new QVBoxLayout(content);
    column->addWidget(widgets::plainLabel(
        isServerLocked() ? QStringLiteral("Server locked to ") + providerLabel() : QStringLiteral("Choose a server"),
        content, glaze::ThemeElement::Title));
    auto* discover = new QPushButton(QStringLiteral("Discover Servers"), content);
    discover->setObjectName(QStringLiteral("DiscoverServers"));
    discover->setEnabled(!_busy && isSignedIn());
    connect(discover, &QPushButton::clicked, this, [this] {
        runAction(
            QStringLiteral("Discovering servers"), [this] { return discoverServers(); },
            QStringLiteral("DiscoverServers"));
    });
    column->addWidget(discover, 0, Qt::AlignLeft);
    if (_servers.empty())
        column->addWidget(
            widgets::plainLabel(QStringLiteral("No servers yet. Sign in first."), content, glaze::ThemeElement::Text));
    for (const plex::PlexServer& server : _servers) {
        auto* row = new QRadioButton(server.name + QStringLiteral("\n") + server.provides, content);
        row->setObjectName(QStringLiteral("Server_") + server.clientIdentifier);
        // Radio buttons under one parent normally untick each other by themselves. That is
        // switched off here, so _selectedServer alone decides which row is ticked.
        row->setAutoExclusive(false);
        glaze::Theme::of(this).apply(row, glaze::ThemeElement::Text);
        row->setChecked(_selectedServer && _selectedServer->clientIdentifier == server.clientIdentifier);
        // The lock is tested before the id is dereferenced, so an unlocked page never reads
        // lockedServerId. This relies on a locked page having an id.
        const bool lockedOut = isServerLocked() && server.clientIdentifier != *_options.lockedServerId;
        row->setEnabled(!_busy && !lockedOut);
        // The server is captured by value, because discoverServers() replaces _servers and a
        // reference into the old list would dangle.
        connect(row, &QRadioButton::clicked, this, [this, server] {
            // Tests again what setEnabled() was given above, as the page may have become busy
            // after the row was built.
            if (_busy || (isServerLocked() && server.clientIdentifier != *_options.lockedServerId))
                return;
            _lastServerId = server.clientIdentifier;
            // Makes applySavedServerSelection() return at once, so the remembered server can't
            // replace the one just clicked. Clearing _savedSectionApplied lets the remembered
            // section be looked for again among the new server's sections.
            _userPickedServer = true;
            _savedSectionApplied = false;
            setSelectedServer(server, true);
            render();
        });
        column->addWidget(row);
    }
    column->addStretch(1);
    return content;
}

// Shows one of four states, tested in this order: a test under way, its winning address, its
// error, or nothing but blank space when no test has run yet. testServerConnections() clears the
// old result and the old error before it starts, so neither hides the outcome of a retry.
QWidget* PlexPocPage::buildTestConnectionStep()
{
    auto* content = new QWidget(_body);
    auto* column = new QVBoxLayout(content);
    column->addStretch(1);
    if (_testingConnections) {
        column->addWidget(
            widgets::plainLabel(QStringLiteral("Testing server connections..."), content, glaze::ThemeElement::Text), 0,
            Qt::AlignCenter);
        column->addWidget(
            widgets::plainLabel(QStringLiteral("This may take a few seconds"), content, glaze::ThemeElement::Caption),
            0, Qt::AlignCenter);
    } else if (_testedConnection) {
        column->addWidget(
            widgets::plainLabel(QStringLiteral("✔ Connection Successful!"), content, glaze::ThemeElement::Title), 0,
            Qt::AlignCenter);
        column->addWidget(widgets::plainLabel(QStringLiteral("Using: ") + _testedConnection->uri.toString(), content,
                                              glaze::ThemeElement::Text),
                          0, Qt::AlignCenter);
        // Goes on exactly as the bar's "Next": the collections load on the way.
        auto* next = new QPushButton(QStringLiteral("Continue →"), content);
        next->setObjectName(QStringLiteral("ConnectionContinue"));
        next->setEnabled(!_busy);
        connect(next, &QPushButton::clicked, this, [this] { goToNextStep(); });
        column->addWidget(next, 0, Qt::AlignCenter);
    } else if (!_connectionError.isEmpty()) {
        auto* error = widgets::plainLabel(QStringLiteral("⚠ ") + _connectionError, content, glaze::ThemeElement::Text);
        error->setObjectName(QStringLiteral("ConnectionError"));
        error->setStyleSheet(QStringLiteral("color: #ef5350;"));
        column->addWidget(error, 0, Qt::AlignCenter);
        auto* retry = new QPushButton(QStringLiteral("Retry"), content);
        retry->setObjectName(QStringLiteral("ConnectionRetry"));
        connect(retry, &QPushButton::clicked, this, [this] { start(testServerConnections()); });
        column->addWidget(retry, 0, Qt::AlignCenter);
    }
    column->addStretch(1);
    return content;
}

// Draws the sections that loadSections() left in _sections, with the ticks taken from
// _enabledSectionKeys. Ticking changes only that list; the registry gets it in
// saveEnabledSectionsForMain().
QWidget* PlexPocPage::buildChooseCollectionsStep()
{
    auto* content = new QWidget(_body);
    auto* column = new QVBoxLayout(content);
    column->addWidget(widgets::plainLabel(QStringLiteral("Choose which collections to show in the main menu"), content,
                                          glaze::ThemeElement::Title));
    if (_selectedHomeUser)
        column->addWidget(widgets::plainLabel(QStringLiteral("Plex home user: ") + _selectedHomeUser->title, content,
                                              glaze::ThemeElement::Text));
    column->addWidget(widgets::plainLabel(QStringLiteral("Movies and TV Shows are selected by default"), content,
                                          glaze::ThemeElement::Caption));
    // Tested before the empty list, because loadSections() empties _sections when it starts. The
    // other way round, a running load would show "No collections found" with a reload button.
    if (_sectionsLoading) {
        column->addWidget(widgets::plainLabel(QStringLiteral("Loading…"), content, glaze::ThemeElement::Text), 0,
                          Qt::AlignCenter);
    } else if (_sections.empty()) {
        column->addWidget(
            widgets::plainLabel(QStringLiteral("No collections found"), content, glaze::ThemeElement::Text), 0,
            Qt::AlignCenter);
        auto* reload = new QPushButton(QStringLiteral("Reload"), content);
        reload->setObjectName(QStringLiteral("ReloadCollections"));
        connect(reload, &QPushButton::clicked, this, [this] { start(loadSections()); });
        column->addWidget(reload, 0, Qt::AlignCenter);
    } else {
        column->addWidget(new CollectionChecks(
            _sections, _enabledSectionKeys,
            [this](const QString& key, bool ticked) {
                // Removing the key first keeps it in the list at most once, even if the same tick
                // is reported twice. A key ticked again moves to the end: with "1, 2" enabled,
                // unticking and ticking 1 gives "2, 1".
                _enabledSectionKeys.removeAll(key);
                if (ticked)
                    _enabledSectionKeys.append(key);
                render();
            },
            content));
    }
    column->addStretch(1);
    return content;
}

// Fetches the account's servers afresh, drops what was loaded from the old choice and then picks a
// server. A locked server comes first, then the remembered one, then the first in the list. The
// first two also start loading their collections; the last only becomes selected.
QCoro::Task<> PlexPocPage::discoverServers()
{
    // The page can be destroyed while the request is out, so self is tested before any member is
    // used after the wait. The local shared_ptr keeps the service alive until then.
    QPointer<PlexPocPage> self(this);
    std::shared_ptr<plex::PlexService> service = _service;
    if (!service || !isSignedIn())
        co_return;
    std::vector<plex::PlexServer> servers = co_await service->renewServers();
    if (!self)
        co_return;
    // An unset id matches nothing, so callers can pass their optionals unchecked. The result is a
    // copy, independent of the list.
    const auto byId = [&](const std::optional<QString>& id) -> std::optional<plex::PlexServer> {
        const auto found = std::find_if(servers.begin(), servers.end(), [&](const plex::PlexServer& server) {
            return id && server.clientIdentifier == *id;
        });
        return found == servers.end() ? std::nullopt : std::optional<plex::PlexServer>(*found);
    };
    // Empty in two cases: the page isn't locked, or the locked server is missing from the new
    // list. The branches below tell them apart by asking isServerLocked() again.
    const std::optional<plex::PlexServer> locked = isServerLocked() ? byId(_options.lockedServerId) : std::nullopt;
    _servers = servers;
    _sections.clear();
    _probeTitles.clear();
    _selectedSection.reset();
    _probeCount = 0;
    // Done before any load is started below, since loadSections() looks up the server's registry
    // entry by its id.
    if (_services.registry)
        _services.registry->syncWithServers(servers);
    // Must be cleared before applySavedServerSelection() is called below, which does nothing while
    // the flag is set.
    _userPickedServer = false;
    _savedSectionApplied = false;
    // If an unlocked page remembers a server that the account no longer lists, none of these
    // branches runs: the first server isn't quietly taken in its place.
    if (locked) {
        setSelectedServer(*locked, true);
        start(loadSections());
    } else if (_hasSavedServer && byId(_lastServerId)) {
        applySavedServerSelection();
    } else if ((!_hasSavedServer || isServerLocked()) && !servers.empty()) {
        // A locked server the account no longer lists falls back to the saved one, else the first.
        setSelectedServer(servers.front(), false);
    }
    render();
}

// Selects the remembered server if it is in _servers and starts loading its collections. It works
// once per discovery: the flag it sets on success blocks further calls until discoverServers()
// clears it.
void PlexPocPage::applySavedServerSelection()
{
    if (!_hasSavedServer || _userPickedServer || !_lastServerId)
        return;
    for (const plex::PlexServer& server : _servers) {
        if (server.clientIdentifier == *_lastServerId) {
            setSelectedServer(server, false);
            _userPickedServer = true;
            start(loadSections());
            return;
        }
    }
}

// Makes the server current, chooses an address for it and remembers both through the service. With
// resetState the data loaded from the former server goes too; without it, that data stays until
// the next load clears it.
void PlexPocPage::setSelectedServer(const plex::PlexServer& server, bool resetState)
{
    const std::optional<plex::PlexConnection> connection =
        _service ? plex::pickPlexConnection(*_service, server) : plex::autoConnection(server);
    // Set before persistSelectedConnection() is called below, which files the address under the id
    // of _selectedServer. In the reverse order it would be stored for the previous server.
    _selectedServer = server;
    // Stays empty when no address could be picked. serverWithPreferredConnection() then finds no
    // match and hands over the server with its full list of addresses.
    _selectedConnectionUri = connection ? connection->uri.toString() : QString();
    _lastServerId = server.clientIdentifier;
    if (resetState) {
        _sections.clear();
        _probeTitles.clear();
        _probeCount = 0;
        _selectedSection.reset();
        // loadSections() falls back on this value when Live TV can't be asked about, so the former
        // server's answer must not carry over.
        _liveTvAvailable = false;
    }
    // From now on the server counts as remembered, so a later discovery selects it again if it is
    // still listed.
    _hasSavedServer = true;
    if (_service)
        _service->saveLastServerId(server.clientIdentifier);
    if (connection)
        persistSelectedConnection(*connection);
}

// Changes the page's current address as well as the stored one. This is how a retry moves on:
// serverWithPreferredConnection() reads the new value at the next request.
void PlexPocPage::persistSelectedConnection(const plex::PlexConnection& connection)
{
    _selectedConnectionUri = connection.uri.toString();
    if (_service && _selectedServer)
        _service->saveServerConnection(_selectedServer->clientIdentifier, _selectedConnectionUri);
}

// Asks the service for the fastest address and leaves either _testedConnection or _connectionError
// for buildTestConnectionStep() to show. The old outcome is cleared and drawn first, so the user
// sees the test running during the wait.
QCoro::Task<> PlexPocPage::testServerConnections()
{
    QPointer<PlexPocPage> self(this);
    std::shared_ptr<plex::PlexService> service = _service;
    if (!service || !_selectedServer)
        co_return;
    // The copy lives in the coroutine, so it stays valid for the whole test even if the page is
    // destroyed meanwhile.
    const plex::PlexServer server = *_selectedServer;
    _testingConnections = true;
    _testedConnection.reset();
    _connectionError.clear();
    render();
    // Ends with its own message, as there is nothing to test. The flag has to be lowered here too,
    // or the step would go on showing the running test.
    if (server.connections.empty()) {
        _testingConnections = false;
        _connectionError = QStringLiteral("No connections available for this server");
        render();
        co_return;
    }
    try {
        const std::optional<plex::PlexConnection> winner = co_await service->findFastestConnection(server);
        if (!self)
            co_return;
        _testingConnections = false;
        if (!winner) {
            _connectionError = QStringLiteral("Could not connect to any server address");
        } else {
            _testedConnection = winner;
            persistSelectedConnection(*winner);
        }
    } catch (...) {
        // A failure can also arrive after the page has gone, so the handler needs the same test as
        // the normal path before it touches members.
        if (!self)
            co_return;
        _testingConnections = false;
        _connectionError =
            QStringLiteral("Connection test failed: ") + glaze::describeException(std::current_exception());
    }
    render();
}

// Returns a copy of the server narrowed to the current address, so that a request goes to that
// one. If no address matches, the server comes back with all of them. The caller must have made
// sure that _selectedServer is set.
plex::PlexServer PlexPocPage::serverWithPreferredConnection() const
{
    for (const plex::PlexConnection& connection : _selectedServer->connections) {
        if (connection.uri.toString() == _selectedConnectionUri) {
            if (_services.logger)
                _services.logger->logD(QStringLiteral("Using preferred connection ") + _selectedConnectionUri +
                                       QStringLiteral(" (") + connectionSubtitle(connection) + QStringLiteral(")"));
            return _selectedServer->copyWith({connection});
        }
    }
    return *_selectedServer;
}

// Walks the addresses in a circle, starting after the current one, and returns the first not in
// tried. With A, B, C and B current, tried {B} gives C; then C is current and tried {B, C} gives
// A; with all three tried the result is nullopt, which ends the retries.
std::optional<plex::PlexConnection> PlexPocPage::nextUntriedConnection(const QStringList& tried) const
{
    if (!_selectedServer || _selectedServer->connections.size() < 2)
        return std::nullopt;
    const std::vector<plex::PlexConnection>& connections = _selectedServer->connections;
    const auto current = std::find_if(connections.begin(), connections.end(), [&](const plex::PlexConnection& c) {
        return c.uri.toString() == _selectedConnectionUri;
    });
    // May equal the number of addresses when the current one is last; the modulo below wraps it
    // round to 0. An unknown current address starts the walk at 0.
    const std::size_t first =
        current == connections.end() ? 0 : static_cast<std::size_t>(current - connections.begin()) + 1;
    for (std::size_t step = 0; step < connections.size(); ++step) {
        const plex::PlexConnection& candidate = connections[(first + step) % connections.size()];
        if (!tried.contains(candidate.uri.toString()))
            return candidate;
    }
    return std::nullopt;
}

// Loads the selected server's collections, settles which section is selected and which are ticked,
// then fetches a few titles as a probe. After a time-out it switches to another address and calls
// itself with the addresses tried so far. Failures are told in a snack and don't reach the caller
// as exceptions from the fetch.
QCoro::Task<> PlexPocPage::loadSections(QStringList triedUris)
{
    QPointer<PlexPocPage> self(this);
    std::shared_ptr<plex::PlexService> service = _service;
    if (!service || !_selectedServer)
        co_return;
    const QString serverId = _selectedServer->clientIdentifier;
    // A load that ends after another server was chosen belongs to that other server: it is dropped.
    const auto stillSelected = [&] {
        // Comes first because the members read below belong to the page, which may be gone.
        if (!self)
            return false;
        if (_selectedServer && _selectedServer->clientIdentifier == serverId)
            return true;
        if (_services.logger)
            _services.logger->logD(QStringLiteral("Dropped the collections of ") + serverId +
                                   QStringLiteral(", no longer the selected server"));
        return false;
    };
    _sectionsLoading = true;
    _sections.clear();
    _probeTitles.clear();
    _selectedSection.reset();
    _probeCount = 0;
    render();
    const plex::PlexServer server = serverWithPreferredConnection();
    // The list is passed by value and grows with each round's address, so nextUntriedConnection()
    // finally finds nothing and the recursion ends.
    if (!triedUris.contains(_selectedConnectionUri))
        triedUris << _selectedConnectionUri;
    // C++ doesn't allow co_await inside a catch block. The exception is therefore kept and dealt
    // with after it, where the retry can be awaited.
    std::exception_ptr failure;
    bool probe = false;
    try {
        std::vector<plex::PlexLibrarySection> fetched = co_await service->repository().directory().listSections(server);
        if (!stillSelected())
            co_return;
        // Starts from the last known answer, which stands if no query is supplied or the query
        // throws. A failed Live TV query is only logged and doesn't fail the load.
        bool liveTv = _liveTvAvailable;
        if (_services.hasDvr) {
            try {
                QCoro::Task<bool> asking = _services.hasDvr(service, server);
                liveTv = co_await std::move(asking);
            } catch (...) {
                if (self && _services.logger)
                    _services.logger->logD(QStringLiteral("Failed to query Plex Live TV availability: ") +
                                           glaze::describeException(std::current_exception()));
            }
        }
        // Tested a second time because the Live TV query was another wait, in which the page or
        // the selection may have changed.
        if (!stillSelected())
            co_return;
        _sections = collectionChoices(std::move(fetched), liveTv);
        _liveTvAvailable = liveTv;
        // The first real library is preferred to the Live TV choice, which is selected only when
        // there is nothing else. An empty list leaves no section selected.
        const auto firstLibrary = std::find_if(_sections.begin(), _sections.end(),
                                               [](const auto& section) { return section.id != kLiveTvSectionId; });
        if (firstLibrary != _sections.end())
            _selectedSection = *firstLibrary;
        else if (!_sections.empty())
            _selectedSection = _sections.front();
        // A linked server brings its stored ticks, which replace the current ones even if it has
        // none enabled. Without an entry the current ticks stay as they are.
        if (const std::optional<plex::PlexProviderEntry> entry = entryFor(_services.registry, serverId)) {
            _enabledSectionKeys.clear();
            for (const QString& key : entry->enabledSections.keys())
                _enabledSectionKeys << key;
        }
        if (_services.registry) {
            const auto hasType = [&](const QString& type) {
                return std::any_of(_sections.begin(), _sections.end(), [&](const auto& s) { return s.type == type; });
            };
            _services.registry->updateSectionHints(serverId, hasType(QStringLiteral("movie")),
                                                   hasType(QStringLiteral("show")));
        }
        if (_services.logger)
            _services.logger->logI(QStringLiteral("[Plex] Loaded %1 collection(s) from ").arg(_sections.size()) +
                                   server.name);
        // The order sets the priority: a remembered section replaces the default from above, and a
        // requested type then replaces both.
        applySavedSectionSelection();
        // Read before applySectionFilter(), which clears the request.
        const bool requested = _requestedSectionType.has_value();
        applySectionFilter();
        probe = !requested && _selectedSection && _selectedSection->id != kLiveTvSectionId;
    } catch (...) {
        failure = std::current_exception();
    }
    // Needed for the failure path as well: an error from a server that is no longer selected must
    // neither show a snack nor switch the address of the new one.
    if (!stillSelected())
        co_return;
    if (failure) {
        // One pass over the server's addresses: each other one is tried once after a time-out.
        const std::optional<plex::PlexConnection> next =
            isTimeout(failure) ? nextUntriedConnection(triedUris) : std::nullopt;
        if (next) {
            if (_services.logger)
                _services.logger->logD(QStringLiteral("Switching to alternate connection ") + next->uri.toString() +
                                       QStringLiteral(" (") + connectionSubtitle(*next) + QStringLiteral(")"));
            persistSelectedConnection(*next);
            showSnack(QStringLiteral("Loading sections timed out. Retrying…"));
            // The inner call lowers the loading flag, renders and probes for titles itself, so
            // this one returns straight after it. Going on would do that work twice.
            co_await loadSections(triedUris);
            co_return;
        }
        showSnack(QStringLiteral("Loading sections failed: ") + glaze::describeException(failure));
    }
    _sectionsLoading = false;
    render();
    // Runs after the loading flag is lowered, so the collections are already on show while the
    // titles are fetched.
    if (probe)
        co_await loadItems();
}

// Loads the collections, then ticks the first movie section and the first show section, replacing
// the ticks that loadSections() restored. With movie 1, movie 2 and show 3 the result is "1, 3".
// If there is neither type, the ticks stay as loaded.
QCoro::Task<> PlexPocPage::loadSectionsForWizard()
{
    QPointer<PlexPocPage> self(this);
    co_await loadSections();
    // A failed fetch doesn't arrive here as an exception; it shows as an empty _sections.
    if (!self || _sections.empty())
        co_return;
    QStringList defaults;
    for (const QString& type : {QStringLiteral("movie"), QStringLiteral("show")}) {
        const auto found =
            std::find_if(_sections.begin(), _sections.end(), [&](const auto& s) { return s.type == type; });
        if (found != _sections.end())
            defaults << found->id;
    }
    if (!defaults.isEmpty()) {
        _enabledSectionKeys = defaults;
        render();
    }
}

// Goes back to the remembered section, at most once until a click on a server or a new discovery
// clears the flag. The flag is set only on a match, so a load without that section leaves the next
// one free to try.
void PlexPocPage::applySavedSectionSelection()
{
    if (!_hasSavedSection || _savedSectionApplied || !_lastSectionId)
        return;
    for (const plex::PlexLibrarySection& section : _sections) {
        if (section.id == *_lastSectionId) {
            _selectedSection = section;
            _savedSectionApplied = true;
            return;
        }
    }
}

// Selects the first section of the requested type. The request is used up even if nothing matches,
// but an empty list keeps it for the next load.
void PlexPocPage::applySectionFilter()
{
    if (!_requestedSectionType || _sections.empty())
        return;
    for (const plex::PlexLibrarySection& section : _sections) {
        if (section.type == *_requestedSectionType) {
            _selectedSection = section;
            break;
        }
    }
    _requestedSectionType.reset();
}

// Fetches one page of titles from the selected section, starting at offset 0. A time-out moves on
// to the next untried address as in loadSections(); any other error ends quietly with the titles
// left empty.
QCoro::Task<> PlexPocPage::loadItems(QStringList triedUris)
{
    QPointer<PlexPocPage> self(this);
    std::shared_ptr<plex::PlexService> service = _service;
    if (!service || !_selectedServer || !_selectedSection)
        co_return;
    _probeTitles.clear();
    _probeCount = 0;
    // The Live TV choice isn't a library to list, so it ends here, after the old titles are
    // cleared.
    if (_selectedSection->id == kLiveTvSectionId)
        co_return;
    const plex::PlexServer server = serverWithPreferredConnection();
    if (_services.logger)
        _services.logger->logD(QStringLiteral("Fetching titles for section %1 (%2) from server %3 via %4")
                                   .arg(_selectedSection->title, _selectedSection->id, server.name,
                                        server.bestUri().value_or(QUrl()).toString()));
    if (!triedUris.contains(_selectedConnectionUri))
        triedUris << _selectedConnectionUri;
    std::exception_ptr failure;
    try {
        const plex::PlexItemsPage page =
            co_await service->repository().directory().listItems(server, _selectedSection->id, kProbeSize, 0);
        if (!self)
            co_return;
        for (const plex::PlexItem& item : page.items)
            _probeTitles << item.title;
        // Counts the items on the fetched page, not all those in the section.
        _probeCount = static_cast<int>(page.items.size());
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !failure || !isTimeout(failure))
        co_return;
    if (const std::optional<plex::PlexConnection> next = nextUntriedConnection(triedUris)) {
        persistSelectedConnection(*next);
        showSnack(QStringLiteral("Fetching titles timed out. Retrying…"));
        co_await loadItems(triedUris);
    }
}

// Writes the ticked collections into the server's registry entry. True means that they were handed
// to the registry; false means no server was selected, there is no registry, or the server
// couldn't be linked.
bool PlexPocPage::saveEnabledSectionsForMain()
{
    if (!_selectedServer)
        return false;
    plex::PlexProviderRegistry* registry = _services.registry;
    const QString serverId = _selectedServer->clientIdentifier;
    // A server the registry does not hold yet is linked now, so the count told is the count saved.
    if (registry && !entryFor(registry, serverId))
        registry->syncWithServers({*_selectedServer});
    // Looks the entry up again, since only its presence shows that the linking above worked.
    if (!registry || !entryFor(registry, serverId)) {
        showSnack(QStringLiteral("Saving collections failed: ") + _selectedServer->name +
                  QStringLiteral(" could not be linked"));
        return false;
    }
    const OrderedMap<QString, QString> saved = savedCollections(_enabledSectionKeys, _sections);
    registry->updateEnabledSections(serverId, saved, _selectedServer->toJson());
    if (_services.logger)
        _services.logger->logI(QStringLiteral("[Plex] Saved %1 collection(s) for ").arg(saved.size()) +
                               _selectedServer->name);
    showSnack(QStringLiteral("Saved %1 collection(s) for main navigation").arg(saved.size()), 2000);
    return true;
}

}  // namespace korvid::plex_ui
