/*
 * Pings the media server on a timer for as long as a stream address is remembered. The periodic
 * timer and the early single shot both call ping(), which builds the target from that address and
 * starts send() without waiting for it. A request may therefore outlive a stop or the object
 * itself, which is why send() works on its own copies.
 */
#include "app/plex_playback/plex_live_keep_alive.h"

#include "app/foundation/log/logger.h"
#include "app/plex_client/timed_request.h"
#include "glaze/clock.h"
#include "glaze/guarded_task.h"

#include <QNetworkAccessManager>
#include <QUrlQuery>

namespace korvid::plex {

namespace {

const QString kTokenName = QStringLiteral("X-Plex-Token");
// The reply is ignored; a larger one is cut off rather than held.
constexpr qint64 kReplyBytes = 1 << 20;

}  // namespace

PlexLiveKeepAlive::PlexLiveKeepAlive(const glaze::Clock& clock, const Logger& logger)
    : _clock(clock), _logger(logger), _network(std::make_shared<QNetworkAccessManager>())
{
}

PlexLiveKeepAlive::~PlexLiveKeepAlive() = default;

void PlexLiveKeepAlive::start(const QUrl& streamUri)
{
    // Has to come before the new address is stored, because it clears the remembered one.
    stop();
    _streamUri = streamUri;
    _timer = _clock.createTimer();
    // The timer is also the connection's context, so resetting it in stop() removes the
    // connection.
    QObject::connect(_timer.get(), &glaze::Timer::timeout, _timer.get(), [this] { ping(); });
    _timer->start(kPeriodMs);
    // Pings fall at 5 s, 30 s, 60 s and so on. A restart after 3 s leaves the earlier shot
    // pending, so the new address is pinged at 5 s and 8 s.
    _clock.singleShot(kFirstPingMs, &_pings, [this] { ping(); });
}

void PlexLiveKeepAlive::stop()
{
    if (_timer) {
        _timer->stop();
        _timer.reset();
    }
    _streamUri.reset();
}

QString PlexLiveKeepAlive::maskedUri(const QUrl& uri)
{
    QUrl shown = uri;
    QUrlQuery query(shown);
    if (query.hasQueryItem(kTokenName)) {
        const QList<std::pair<QString, QString>> pairs = query.queryItems(QUrl::FullyEncoded);
        query.clear();
        // Rebuilt in the original order with encoded values, so the log differs from the real
        // address only in the token.
        for (const auto& [name, value] : pairs)
            query.addQueryItem(name, name == kTokenName ? QStringLiteral("***") : value);
        shown.setQuery(query);
    }
    return shown.toString(QUrl::FullyEncoded);
}

void PlexLiveKeepAlive::ping()
{
    // Reached when the early shot fires after a stop.
    if (!_streamUri)
        return;
    QUrl target = *_streamUri;
    target.setPath(QStringLiteral("/status/sessions/background"));
    // Handles what send() does not catch itself; the watch keeps the callback from using the
    // logger once the keep-alive is gone.
    glaze::startGuarded(send(std::move(target)),
                        [logger = &_logger, lifetime = _lifetime.watch()](const QString& text, std::exception_ptr) {
                            if (!lifetime.ended())
                                logger->logW(QStringLiteral("[plex_playback] keepalive failed: ") + text);
                        });
}

QCoro::Task<> PlexLiveKeepAlive::send(QUrl target)
{
    // Everything needed after the wait is taken from the members now, since this object may be
    // destroyed before the reply comes.
    const glaze::Lifetime::Watch lifetime = _lifetime.watch();
    const std::shared_ptr<QNetworkAccessManager> network = _network;
    const glaze::Clock& clock = _clock;
    const Logger& logger = _logger;
    logger.logI(QStringLiteral("[plex_keepalive] GET ") + maskedUri(target));
    try {
        auto sending =
            sendTimed(*network, clock, QByteArrayLiteral("GET"), QNetworkRequest(target), {}, kTimeoutMs, kReplyBytes);
        co_await std::move(sending);
    } catch (const std::exception& error) {
        if (!lifetime.ended())
            logger.logW(QStringLiteral("[plex_playback] background session ping failed: ") +
                        logger.mask(QString::fromUtf8(error.what())));
    }
}

}  // namespace korvid::plex
