#include "app/plex_client/timed_request.h"

#include "app/foundation/util/scoped_network.h"
#include "app/plex_client/plex_errors.h"
#include "glaze/clock.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <QPointer>
#include <QScopeGuard>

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
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    const QUrl target = request.url();
    QNetworkReply* sent = verb == "GET" ? network.get(request) : network.sendCustomRequest(request, verb, body);
    // The network manager deletes its replies when it goes; a frame destroyed later must not touch this one then.
    const QPointer<QNetworkReply> reply(sent);
    const auto release = qScopeGuard([reply] {
        if (reply)
            reply->deleteLater();
    });
    bool timedOut = false;
    bool tooLarge = false;
    const std::unique_ptr<glaze::Timer> timeout = clock.createTimer();
    timeout->setSingleShot(true);
    QObject::connect(timeout.get(), &glaze::Timer::timeout, sent, [&timedOut, r = sent] {
        timedOut = true;
        r->abort();
    });
    QObject::connect(sent, &QNetworkReply::downloadProgress, sent,
                     [&tooLarge, maxBodyBytes, r = sent](qint64 received, qint64) {
                         if (received > maxBodyBytes && !tooLarge) {
                             tooLarge = true;
                             // Not from inside the reply's own signal.
                             QMetaObject::invokeMethod(r, &QNetworkReply::abort, Qt::QueuedConnection);
                         }
                     });
    timeout->start(timeoutMs);
    co_await awaitReply(sent);
    timeout->stop();
    if (timedOut) {
        throw PlexTransportError(PlexTransportError::Kind::timeout,
                                 QStringLiteral("No reply from %1 within %2 ms").arg(shown(target)).arg(timeoutMs));
    }
    if (tooLarge) {
        throw PlexTransportError(
            PlexTransportError::Kind::network,
            QStringLiteral("The reply of %1 is larger than %2 bytes").arg(shown(target)).arg(maxBodyBytes));
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        throw PlexTransportError(PlexTransportError::Kind::network,
                                 QStringLiteral("%1: %2").arg(shown(target), reply->errorString()));
    }
    co_return TimedReply{status.toInt(), reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString(),
                         reply->readAll()};
}

}  // namespace korvid::plex
