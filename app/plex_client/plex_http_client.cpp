/*
 * Sends HTTP requests as coroutines and hands back checked replies. get and post both go through
 * send, which builds the headers, applies the target's token grant, waits for the timed reply and
 * throws on an unsuccessful status; getJson and postJson decode the body on top of that. The
 * network manager and clock are held by reference, so both must outlive the client.
 */
#include "app/plex_client/plex_http_client.h"

#include "app/plex_client/plex_errors.h"
#include "app/plex_client/timed_request.h"

#include <QNetworkRequest>

namespace korvid::plex {

PlexHttpClient::PlexHttpClient(QNetworkAccessManager& network, const glaze::Clock& clock, PlexHeadersBuilder builder,
                               int timeoutMs)
    : _network(network), _clock(clock), _builder(std::move(builder)), _timeoutMs(timeoutMs)
{
}

QCoro::Task<PlexReply> PlexHttpClient::get(PlexTarget target, PlexHeaders overrides) const
{
    // Not a coroutine itself: the arguments move into the frame of send, which keeps them while
    // the request waits.
    return send(QByteArrayLiteral("GET"), std::move(target), {}, std::move(overrides));
}

QCoro::Task<PlexReply> PlexHttpClient::post(PlexTarget target, QByteArray body, PlexHeaders overrides) const
{
    return send(QByteArrayLiteral("POST"), std::move(target), std::move(body), std::move(overrides));
}

QCoro::Task<Json> PlexHttpClient::getJson(PlexTarget target, PlexHeaders overrides) const
{
    // The status is checked before this await returns, so an HTML error page surfaces as
    // PlexApiException and not as a parse error.
    const PlexReply reply = co_await get(std::move(target), std::move(overrides));
    co_return decodeJson(reply.body);
}

QCoro::Task<Json> PlexHttpClient::postJson(PlexTarget target, QByteArray body) const
{
    PlexHeaders overrides;
    overrides.insertOrAssign(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    const PlexReply reply = co_await post(std::move(target), std::move(body), std::move(overrides));
    co_return decodeJson(reply.body);
}

Json PlexHttpClient::decodeJson(const QByteArray& body)
{
    if (body.isEmpty())
        return Json::object();
    Json value = parseOutsideJson(std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
    if (value.is_object())
        return value;
    // The body [1,2] becomes {"data":[1,2]}, so callers can look up members without first testing
    // the kind.
    return Json{{"data", std::move(value)}};
}

QCoro::Task<PlexReply> PlexHttpClient::send(QByteArray verb, PlexTarget target, QByteArray body,
                                            PlexHeaders overrides) const
{
    // The grant is applied after the overrides are merged, so it acts on the final header set.
    PlexHeaders headers = _builder.build(overrides);
    // The stored token goes only where it is safe to send and belongs; a shared server gets its own.
    target.token.applyTo(headers);
    QNetworkRequest request(target.uri);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name.toUtf8(), value.toUtf8());
    auto sending =
        sendTimed(_network, _clock, std::move(verb), std::move(request), std::move(body), _timeoutMs, kMaxBodyBytes);
    TimedReply reply = co_await std::move(sending);
    if (reply.status < 200 || reply.status > 299) {
        std::optional<QString> reason;
        // HTTP/2 replies carry no reason phrase; an empty one is stored as absent.
        if (!reply.reason.isEmpty())
            reason = reply.reason;
        throw PlexApiException(reply.status, std::move(reason), QString::fromUtf8(reply.body));
    }
    co_return PlexReply{reply.status, std::move(reply.reason), std::move(reply.body)};
}

}  // namespace korvid::plex
