#pragma once

#include "app/foundation/records/json.h"
#include "app/plex_client/plex_headers.h"
#include "app/plex_client/server_token.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <QCoroTask>

class QNetworkAccessManager;

namespace glaze {
class Clock;
}

namespace korvid::plex {

// Where a request goes, and which token may go with it (server_token.h).
struct PlexTarget {
    QUrl uri;
    TokenGrant token;
};

struct PlexReply {
    int status = 0;
    QString reason;
    QByteArray body;
};

// Sends every request of the Plex client: the identification headers, one time-out on the window's clock, any
// status outside 200..299 as PlexApiException, JSON replies as objects. Redirects are not followed, so the token
// never travels to an address nobody chose. Several requests may be in flight at once. GUI thread only; the
// network manager outlives the client.
class PlexHttpClient {
public:
    static constexpr int kTimeoutMs = 15000;
    // The most of a reply body held in memory; a longer one fails the request.
    static constexpr qint64 kMaxBodyBytes = qint64{64} << 20;

    PlexHttpClient(QNetworkAccessManager& network, const glaze::Clock& clock, PlexHeadersBuilder builder,
                   int timeoutMs = kTimeoutMs);

    QCoro::Task<PlexReply> get(PlexTarget target, PlexHeaders overrides = {}) const;
    QCoro::Task<PlexReply> post(PlexTarget target, QByteArray body = {}, PlexHeaders overrides = {}) const;
    QCoro::Task<Json> getJson(PlexTarget target, PlexHeaders overrides = {}) const;
    QCoro::Task<Json> postJson(PlexTarget target, QByteArray body) const;

    // The same client with another time limit per request (the live-TV tune's overall limit). It shares this
    // client's network manager, clock and headers, and must not outlive them.
    [[nodiscard]] PlexHttpClient withTimeout(int timeoutMs) const
    {
        return PlexHttpClient(_network, _clock, _builder, timeoutMs);
    }

    // The headers a request with these overrides would carry (the token included when one is stored).
    [[nodiscard]] PlexHeaders buildHeaders(const PlexHeaders& overrides = {}) const
    {
        return _builder.build(overrides);
    }

    // An empty body gives {}; an object stays; any other value v gives {"data": v}. Throws on text that is not JSON.
    static Json decodeJson(const QByteArray& body);

private:
    QCoro::Task<PlexReply> send(QByteArray verb, PlexTarget target, QByteArray body, PlexHeaders overrides) const;

    QNetworkAccessManager& _network;
    const glaze::Clock& _clock;
    const PlexHeadersBuilder _builder;
    const int _timeoutMs;
};

}  // namespace korvid::plex
