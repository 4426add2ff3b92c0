/*
 * Keeps the linked servers in memory, keyed by server id, as a decoded copy of one JSON text in
 * the preferences. The changing methods load first and, apart from importEntries(), return early
 * when there is nothing to do. They then hand a small edit to commit(), which applies it to a
 * freshly decoded list, writes that back and makes it the new _entries. Token masking, setting
 * unreadable texts aside and telling the listeners follow in that order, so a listener that asks
 * for entries() already sees the new state.
 */
#include "app/plex_client/plex_provider_registry.h"

#include "app/foundation/log/credential_mask.h"
#include "app/foundation/log/logger.h"
#include "glaze/clock.h"
#include "glaze/preferences.h"

#include <algorithm>

namespace korvid::plex {

namespace {

const QString kStoreKey = QStringLiteral("plex.providers");
const QString kUnreadableKey = QStringLiteral("plex.providers.unreadable");

// The two lists grow together, one text and one reason for each failure. They are separate because
// the reasons go to the log and the texts must not.
struct Decoded {
    PlexProviderRegistry::Entries entries;
    std::vector<std::string> unreadable;  // texts of what could not be read
    QStringList problems;                 // why, without the texts
};

Decoded decode(const QString& text)
{
    Decoded decoded;
    // An empty text means nothing has been stored yet, so it gives an empty list and no problem.
    if (text.isEmpty())
        return decoded;
    const std::string bytes = utf8(text);
    const std::optional<Json> list = tryParseOutsideJson(bytes);
    // Text that is not a JSON array is set aside whole as a single item. The entries stay empty,
    // so a commit then continues from an empty list.
    if (!list || !list->is_array()) {
        decoded.unreadable.push_back(bytes);
        decoded.problems << (list ? QStringLiteral("the stored list is %1").arg(jsonKindName(*list))
                                  : QStringLiteral("the stored list is not JSON"));
        return decoded;
    }
    for (const Json& element : *list) {
        // One bad element costs only itself: a list of one good object and the number 5 gives one
        // entry, with the text 5 under unreadable.
        try {
            if (!element.is_object())
                throw TypeError(QStringLiteral("an entry is %1").arg(jsonKindName(element)).toStdString());
            PlexProviderEntry entry = PlexProviderEntry::fromJson(element);
            // The id is copied out first because the entry is moved from in the same call that
            // uses the id as key. Of two elements with one id, the later value stays.
            const QString id = entry.serverId;
            if (!id.isEmpty())
                decoded.entries.insertOrAssign(id, std::move(entry));
        } catch (const std::exception& error) {
            decoded.unreadable.push_back(element.dump());
            decoded.problems << QString::fromStdString(error.what());
        }
    }
    return decoded;
}

// The map keys are not written: each entry carries its own serverId, and decode() rebuilds the
// keys from it.
QString encode(const PlexProviderRegistry::Entries& entries)
{
    Json list = Json::array();
    for (const auto& [id, entry] : entries)
        list.push_back(entry.toJson());
    return qs(list.dump());
}

// Compares exactly, case included, although entries() ignores case when it sorts.
bool displayNameTaken(const PlexProviderRegistry::Entries& entries, const QString& name)
{
    return std::any_of(entries.begin(), entries.end(),
                       [&](const auto& pair) { return pair.second.displayName == name; });
}

// "<name> · Plex", else with the first 6 characters of the id, else with the first free number from 2.
QString uniqueDisplayName(const PlexProviderRegistry::Entries& entries, const PlexServer& server)
{
    const QString candidate = server.name + QStringLiteral(" · Plex");
    if (!displayNameTaken(entries, candidate))
        return candidate;
    // For a server "Den" with the id "abcdef12" the names tried are "Den · Plex", "Den · Plex
    // (abcdef)", "Den · Plex (2)", "Den · Plex (3)" and so on.
    const QString tagged = QStringLiteral("%1 (%2)").arg(candidate, server.clientIdentifier.left(6));
    if (!displayNameTaken(entries, tagged))
        return tagged;
    // This ends because the entries are finite and each n gives a new name: with k entries, at
    // most k + 1 tries are needed.
    for (int n = 2;; ++n) {
        const QString numbered = QStringLiteral("%1 (%2)").arg(candidate).arg(n);
        if (!displayNameTaken(entries, numbered))
            return numbered;
    }
}

}  // namespace

PlexProviderRegistry::PlexProviderRegistry(glaze::Preferences& prefs, const Logger& logger, const glaze::Clock& clock,
                                           CredentialMask* mask, QObject* parent)
    : QObject(parent), _prefs(prefs), _logger(logger), _clock(clock), _mask(mask)
{
}

// Looks into the raw server record, where PlexServer::toJson() puts the token under "accessToken".
// It has to run after each replacement of _entries, as a new list may bring new tokens.
void PlexProviderRegistry::maskAccessTokens() const
{
    if (!_mask)
        return;
    for (const auto& [id, entry] : _entries) {
        if (!entry.serverJson)
            continue;
        if (const auto token = entry.serverJson->find("accessToken");
            token != entry.serverJson->end() && token->is_string())
            _mask->keepSecret(qs(token->get<std::string>()));
    }
}

QCoro::Task<> PlexProviderRegistry::ensureInitialized()
{
    loadOnce();
    co_return;
}

// Loading neither writes to the store nor calls listeners. Unreadable elements are only logged
// here; moving their texts is left to commit().
void PlexProviderRegistry::loadOnce()
{
    if (_loaded)
        return;
    _loaded = true;
    Decoded decoded = decode(_prefs.getString(kStoreKey));
    for (const QString& problem : decoded.problems)
        _logger.logW(QStringLiteral("[PlexProviderRegistry] skipped an unreadable stored server: ") + problem);
    _entries = std::move(decoded.entries);
    maskAccessTokens();
}

std::vector<PlexProviderEntry> PlexProviderRegistry::entries() const
{
    std::vector<PlexProviderEntry> sorted;
    sorted.reserve(static_cast<std::size_t>(_entries.size()));
    for (const auto& [id, entry] : _entries)
        sorted.push_back(entry);
    // The stable sort keeps the map's order for names that differ only in case. Lower-casing puts
    // "attic" before "Barn", which a plain comparison would not.
    std::stable_sort(sorted.begin(), sorted.end(), [](const PlexProviderEntry& a, const PlexProviderEntry& b) {
        return a.displayName.toLower() < b.displayName.toLower();
    });
    return sorted;
}

std::optional<PlexProviderEntry> PlexProviderRegistry::entryForDisplayName(const QString& displayName) const
{
    for (const auto& [id, entry] : _entries) {
        if (entry.displayName == displayName)
            return entry;
    }
    return std::nullopt;
}

void PlexProviderRegistry::syncWithServers(const std::vector<PlexServer>& servers)
{
    loadOnce();
    const bool anyKnowable = std::any_of(servers.begin(), servers.end(), [](const PlexServer& server) {
        return !server.clientIdentifier.isEmpty() && !server.name.isEmpty();
    });
    // commit() saves and notifies whatever its edit does, so a discovery without a usable server
    // must stop here.
    if (!anyKnowable)
        return;
    // Read once, so all servers of one discovery carry the same time.
    const qint64 now = _clock.nowMs();
    commit([&](Entries& entries) {
        for (const PlexServer& server : servers) {
            if (server.clientIdentifier.isEmpty() || server.name.isEmpty())
                continue;
            PlexProviderEntry entry;
            // The lookup is in the freshly decoded list, not in _entries, so sections or hints
            // that another window has just saved survive. An id listed twice finds its own first
            // entry the second time.
            if (const PlexProviderEntry* known = entries.find(server.clientIdentifier)) {
                entry = *known;
            } else {
                entry.serverId = server.clientIdentifier;
                // The list already holds the servers added earlier in this loop, so two new
                // servers both called "Den" still get different names.
                entry.displayName = uniqueDisplayName(entries, server);
            }
            entry.lastSeenMillis = now;
            entries.insertOrAssign(server.clientIdentifier, std::move(entry));
        }
    });
}

void PlexProviderRegistry::updateEnabledSections(const QString& serverId, Sections sections,
                                                 std::optional<Json> serverJson)
{
    loadOnce();
    const PlexProviderEntry* known = _entries.find(serverId);
    // An absent serverJson means "leave the record as it is", so it does not count as a
    // difference. Returning here saves a write and a round of listeners.
    if (!known || (known->enabledSections == sections && (!serverJson || known->serverJson == serverJson)))
        return;
    commit([&](Entries& entries) {
        // Looked up again because the stored list may have lost the server since this window last
        // read it. It is then left out, not created anew.
        if (PlexProviderEntry* entry = entries.find(serverId)) {
            entry->enabledSections = sections;
            if (serverJson)
                entry->serverJson = serverJson;
        }
    });
}

void PlexProviderRegistry::updateSectionHints(const QString& serverId, bool hasMovies, bool hasShows)
{
    loadOnce();
    const PlexProviderEntry* known = _entries.find(serverId);
    if (!known || (known->hasMovies == hasMovies && known->hasShows == hasShows))
        return;
    commit([&](Entries& entries) {
        // The same second lookup as for the sections: a server gone from the store stays gone.
        if (PlexProviderEntry* entry = entries.find(serverId)) {
            entry->hasMovies = hasMovies;
            entry->hasShows = hasShows;
        }
    });
}

void PlexProviderRegistry::importEntries(const std::vector<PlexProviderEntry>& replacement)
{
    loadOnce();
    // Clearing happens inside the edit, after decoding, so unreadable texts in the old list are
    // still set aside. When an id occurs twice in the replacement, the later entry's value wins.
    commit([&](Entries& entries) {
        entries.clear();
        for (const PlexProviderEntry& entry : replacement) {
            if (!entry.serverId.isEmpty())
                entries.insertOrAssign(entry.serverId, entry);
        }
    });
}

void PlexProviderRegistry::removeServer(const QString& serverId)
{
    loadOnce();
    // An id this window does not know causes no write and no notification.
    if (!_entries.contains(serverId))
        return;
    commit([&](Entries& entries) { entries.remove(serverId); });
}

void PlexProviderRegistry::clear()
{
    loadOnce();
    if (_entries.empty())
        return;
    commit([](Entries& entries) { entries.clear(); });
}

void PlexProviderRegistry::commit(const std::function<void(Entries&)>& change)
{
    Decoded decoded;
    _prefs.update(kStoreKey, [&](std::optional<glaze::Value> stored) {
        // A missing value is decoded as empty text, so the first change of all starts from an
        // empty list.
        decoded = decode(stored ? stored->toString() : QString());
        change(decoded.entries);
        return glaze::Value(encode(decoded.entries));
    });
    _entries = std::move(decoded.entries);
    // Masking comes before the warnings and the listeners, so tokens from the new list are
    // registered before anything below can log.
    maskAccessTokens();
    if (!decoded.unreadable.empty()) {
        for (const QString& problem : decoded.problems)
            _logger.logW(QStringLiteral("[PlexProviderRegistry] kept an unreadable stored server aside: ") + problem);
        // The list just written holds only readable entries, so without this call the texts would
        // be lost. For the same reason a text is moved once, not again at each commit.
        keepAside(decoded.unreadable);
    }
    notify();
}

void PlexProviderRegistry::keepAside(const std::vector<std::string>& unreadable)
{
    _prefs.update(kUnreadableKey, [&](std::optional<glaze::Value> stored) {
        const std::string keptText = utf8(stored ? stored->toString() : QString());
        std::optional<Json> kept = tryParseOutsideJson(keptText);
        Json list = kept && kept->is_array() ? std::move(*kept) : Json::array();
        if (!keptText.empty() && !(kept && kept->is_array()))
            list.push_back(keptText);
        // Each text is added as a JSON string, not as nested JSON, so even text that does not
        // parse can be held in the list.
        for (const std::string& text : unreadable)
            list.push_back(text);
        return glaze::Value(qs(list.dump()));
    });
}

void PlexProviderRegistry::notify()
{
    // A listener may remove itself while it runs.
    const auto listeners = _listeners;
    // Listeners run in the order they were added. One removed during the round still gets this
    // call, and one added during it waits for the next change.
    for (const auto& [id, listener] : listeners)
        listener();
}

int PlexProviderRegistry::addListener(Listener listener)
{
    // The counter is raised before use, so ids start at 1 and a removed listener's id is not given
    // out again.
    _listeners.emplace_back(++_lastListenerId, std::move(listener));
    return _lastListenerId;
}

void PlexProviderRegistry::removeListener(int id)
{
    // An id that is not registered removes nothing.
    std::erase_if(_listeners, [id](const auto& entry) { return entry.first == id; });
}

}  // namespace korvid::plex
