#pragma once

#include "app/foundation/ordered_map.h"
#include "app/plex_client/plex_provider_entry.h"
#include "app/plex_client/plex_server.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace glaze {
class Clock;
class Preferences;
}  // namespace glaze

namespace korvid {
class CredentialMask;
class Logger;
}  // namespace korvid

namespace korvid::plex {

// The window's linked Plex servers, stored as one JSON list under "plex.providers", with listeners told of every
// saved change. Windows share the stored list: each change is applied, server by server, to what the store holds
// at that moment (one read-modify-write step of the store), so a window never undoes another window's link or
// removal. A stored entry that cannot be read is logged (never its text, which may hold a token), left out, and
// its text kept under "plex.providers.unreadable" at the next save. A listener that throws ends that
// notification; the error reaches the caller of the change. GUI thread only.
class PlexProviderRegistry : public QObject {
    Q_OBJECT
public:
    using Listener = std::function<void()>;
    using Entries = OrderedMap<QString, PlexProviderEntry>;
    using Sections = OrderedMap<QString, QString>;

    // The servers' access tokens become kept secrets of `mask` (the window's; may be null).
    PlexProviderRegistry(glaze::Preferences& prefs, const Logger& logger, const glaze::Clock& clock,
                         CredentialMask* mask = nullptr, QObject* parent = nullptr);

    // Loads the stored list once; later calls complete at once. The changes below load first themselves.
    QCoro::Task<> ensureInitialized();
    [[nodiscard]] bool isInitialized() const { return _loaded; }

    // All entries by display name, ignoring case.
    [[nodiscard]] std::vector<PlexProviderEntry> entries() const;
    [[nodiscard]] std::optional<PlexProviderEntry> entryForDisplayName(const QString& displayName) const;

    // Records the servers of a discovery: new ones get a unique display name, known ones keep theirs; all get
    // the time of this call as last seen. Servers without id or name are skipped.
    void syncWithServers(const std::vector<PlexServer>& servers);
    // The chosen sections and, when given, the server record of a registered server.
    void updateEnabledSections(const QString& serverId, Sections sections, std::optional<Json> serverJson = {});
    void updateSectionHints(const QString& serverId, bool hasMovies, bool hasShows);
    // Replaces the whole list (entries without an id are left out); saves and notifies even when it is empty.
    void importEntries(const std::vector<PlexProviderEntry>& replacement);
    void removeServer(const QString& serverId);
    void clear();

    int addListener(Listener listener);
    void removeListener(int id);

private:
    void loadOnce();
    // Applies `change` to the stored list in one step of the store, takes the result as this window's list, keeps
    // unreadable stored text aside, then notifies.
    void commit(const std::function<void(Entries&)>& change);
    void keepAside(const std::vector<std::string>& unreadable);
    void maskAccessTokens() const;
    void notify();

    glaze::Preferences& _prefs;
    const Logger& _logger;
    const glaze::Clock& _clock;
    CredentialMask* _mask;
    Entries _entries;
    bool _loaded = false;
    std::vector<std::pair<int, Listener>> _listeners;
    int _lastListenerId = 0;
};

}  // namespace korvid::plex
