/*
 * Runs one HTTP request under a time limit and a size limit and turns its failures into
 * PlexTransportError. A timer started when the request is sent aborts the reply and sets a flag.
 * After the wait the flag is checked before the reply's own error, since an aborted reply also
 * looks like a network failure. What remains is a complete reply, whatever its status.
 */
#include "app/plex_client/timed_request.h"

#include "app/caches/cache_error.h"
#include "app/caches/http_fetch.h"
#include "app/plex_client/plex_errors.h"
#include "glaze/clock.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <memory>

namespace korvid::plex {

namespace {

// An address as error texts show it: no query (it may hold a token) and no user information.
QString shown(const QUrl& uri)
{
    return uri.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
}

}  // namespace

QCoro::Task<TimedReply> sendTimed(QNetworkAccessManager& network, const glaze::Clock& clock, QByteArray verb,
                                  QNetworkRequest request, QByteArray body, int timeoutMs, qint64 maxBodyBytes)
{
    // A 3xx comes back as an ordinary status, and the request's headers are not sent on to another
    // address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Copied now because the request is moved into the fetch, while the error texts below still
    // need the address.
    const QUrl target = request.url();
    bool timedOut = false;
    const std::unique_ptr<glaze::Timer> timeout = clock.createTimer();
    timeout->setSingleShot(true);
    // The references point to locals of this coroutine, which live until the fetch has been
    // awaited. The reply is the connection's context object, so a timeout after its destruction
    // calls nothing.
    FetchSend send{std::move(verb), std::move(body), [&timedOut, &timeout, timeoutMs](QNetworkReply& sent) {
                       QObject::connect(timeout.get(), &glaze::Timer::timeout, &sent, [&timedOut, r = &sent] {
                           timedOut = true;
                           r->abort();
                       });
                       timeout->start(timeoutMs);
                   }};
    FetchedReply reply;
    try {
        auto fetching = fetchReply(network, std::move(request), maxBodyBytes, std::move(send));
        reply = co_await std::move(fetching);
    } catch (const CacheError& error) {
        // Only the size bound is translated here; other cache errors pass to the caller unchanged.
        if (error.kind() != CacheError::Kind::tooLarge)
            throw;
        throw PlexTransportError(
            PlexTransportError::Kind::network,
            QStringLiteral("The reply of %1 is larger than %2 bytes").arg(shown(target)).arg(maxBodyBytes));
    }
    timeout->stop();
    if (timedOut) {
        throw PlexTransportError(PlexTransportError::Kind::timeout,
                                 QStringLiteral("No reply from %1 within %2 ms").arg(shown(target)).arg(timeoutMs));
    }
    // A body shorter than its announced length, like a connection lost mid-reply, is no reply.
    if (!reply.reachedServer()) {
        throw PlexTransportError(PlexTransportError::Kind::network,
                                 QStringLiteral("%1: %2").arg(shown(target), reply.networkError));
    }
    co_return TimedReply{reply.status, std::move(reply.reason), std::move(reply.body)};
}

}  // namespace korvid::plex
