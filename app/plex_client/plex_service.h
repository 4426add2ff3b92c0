#pragma once

#include "app/plex_client/connection_choice.h"
#include "app/plex_client/plex_account_records.h"
#include "app/plex_client/plex_context.h"
#include "app/plex_client/plex_http_client.h"
#include "app/plex_client/plex_playback_context.h"
#include "app/plex_client/plex_repository.h"
#include "app/plex_client/server_token.h"
#include "app/plex_client/token_store.h"

#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>
#include <vector>

namespace korvid {
class ScopedNetwork;
}

namespace korvid::plex {

// How the app presents itself to Plex; absent values take the defaults (Korvid, 1.0.0, "<platform> Device",
// macos).
struct PlexIdentity {
    std::optional<QString> productName;
    std::optional<QString> appVersion;
    std::optional<QString> deviceName;
    std::optional<QString> platformName;
};

// "Unknown" for an empty name; Mac, iPhone, Apple TV, Android, Windows, Linux for the known ones (any case);
// any other name with its first letter upper-cased.
QString humanizePlatform(const QString& platformName);

// The app's entry to Plex: the client with the app's identity, the installation's client identifier, the fastest
// connection of a server, and the app's Plex preference keys. Shared: each holder keeps a shared_ptr, and the
// HTTP client closes (requests in flight are abandoned) when the last holder lets go, so a closing screen never ends
// what a playback still reports. A holder keeps the service while it awaits one of its operations. It reaches its
// window only through the context's scope: once the window has closed, every wait of the service ends with
// WaitAbandoned, and its settings read as unset and take no writes. GUI thread only.
class PlexService : public std::enable_shared_from_this<PlexService> {
public:
    static constexpr int kConnectionTestTimeoutMs = 5000;

    static std::shared_ptr<PlexService> bootstrap(const PlexContext& context, const PlexIdentity& identity = {});
    ~PlexService();
    PlexService(const PlexService&) = delete;
    PlexService& operator=(const PlexService&) = delete;

    [[nodiscard]] const PlexRepository& repository() const { return *_repository; }
    [[nodiscard]] PlexTokenStore& tokenStore() { return _tokens; }
    [[nodiscard]] const PlexHttpClient& httpClient() const { return *_http; }
    [[nodiscard]] std::optional<QString> readToken() const { return _tokens.read(); }

    // The account's servers: the window's kept list (PlexServerList), else the account service's.
    QCoro::Task<std::vector<PlexServer>> listServers();
    // The account service's servers, kept for the window in place of the old list.
    QCoro::Task<std::vector<PlexServer>> renewServers();
    // A request to a server failed: the next listServers asks the account service again.
    void forgetServers();

    // Tests every connection of the server at once (5 s each, each with the token the server may be sent over it)
    // and picks by chooseConnection; none when nothing answers 200.
    QCoro::Task<std::optional<PlexConnection>> findFastestConnection(PlexServer server);

    [[nodiscard]] std::optional<QString> getSavedConnectionUri(const QString& serverId) const;
    // An empty address removes the key.
    void saveServerConnection(const QString& serverId, const QString& uri);
    [[nodiscard]] std::optional<QString> getLastServerId() const;
    // An empty id removes the key.
    void saveLastServerId(const QString& serverId);
    [[nodiscard]] std::optional<QString> getLastSectionId() const;
    // Forgets the last section.
    void saveLastSectionId();
    [[nodiscard]] std::optional<QString> getSelectedHomeUserName() const;
    // Stores the user's token apart from the account's (so the account can still list and switch users) and the
    // user's title.
    void applyHomeUser(const PlexHomeUser& user);
    QCoro::Task<std::vector<PlexHomeUser>> listHomeUsers() const;

    // The last Plex playback (plex_playback_context.h).
    void saveLastPlaybackContext(const PlexPlaybackContext& context);
    [[nodiscard]] std::optional<PlexPlaybackContext> loadLastPlaybackContext() const;

private:
    explicit PlexService(const PlexContext& context);
    QCoro::Task<std::optional<ConnectionTiming>> testConnectionSpeed(PlexConnection connection, TokenGrant token);
    [[nodiscard]] std::optional<QString> readText(const QString& key) const;
    void writeOrRemove(const QString& key, const QString& value);

    PlexContext _context;
    PlexTokenStore _tokens;
    std::unique_ptr<ScopedNetwork> _network;
    std::unique_ptr<PlexHttpClient> _http;
    std::unique_ptr<PlexRepository> _repository;
};

}  // namespace korvid::plex
