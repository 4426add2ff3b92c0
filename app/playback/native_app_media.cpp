// NativeAppCommunication's media switch: setMedia through the local proxy, one switch at a time, the queued request.
#include "app/playback/native_app_communication.h"

#include "app/foundation/globals.h"
#include "app/foundation/watch_history.h"
#include "app/playback/buffering_indicator_model.h"
#include "app/playback/local_vod_proxy.h"
#include "app/playback/native_app_shared.h"
#include "app/playback/player_globals.h"
#include "glaze/clock.h"

#include <QUrl>

#include <utility>

namespace korvid::playback {

using native_app::kTag;

// Hands the host one media at a time. setMedia prepares the indicator, may route VOD through the
// local proxy, and then sends the request or leaves it in the one-place queue behind a switch in
// flight. The in-flight flag, address and start time are set together before sending and cleared
// together by onMediaSwitchCompleted, which also starts the queued request. Here a failed reply,
// the 10 s limit or a newer request that finds the switch stale ends it. Preparing the proxy can
// suspend, so the in-flight check has to come after it.
bool NativeAppCommunication::isLoopbackUrl(const QString& url)
{
    const QUrl parsed(url);
    if (!parsed.isValid() || parsed.scheme() != u"http")
        return false;
    const QString host = parsed.host();
    // The whole host is compared, so a longer name that merely begins with one of these does not
    // match. QUrl gives an IPv6 host without its brackets, hence the bare "::1".
    return host == u"127.0.0.1" || host == u"localhost" || host == u"::1";
}

QCoro::Task<> NativeAppCommunication::setMedia(QString url, std::optional<LocalProxyDescriptor> localProxy)
{
    // Taken before the proxy await and reused by the reply callback, both of which can outlast the
    // window.
    const glaze::Lifetime::Watch lifetime = _lifetime.watch();
    try {
        // Has its own try so that a failed history write is only logged and the new media still
        // starts.
        _globals.watchHistory().flushPendingChanges();
    } catch (const std::exception& error) {
        _globals.logger().logW(kTag + QStringLiteral("watch history flush failed: ") + QString::fromUtf8(error.what()));
    }
    try {
        // While the indicator shows a seek, both it and the rendering wait are left as they are.
        if (_indicator.currentState() != IndicatorState::seeking) {
            clearWaitingForRendering();
            const bool showing = _indicator.isVisible() && (_indicator.currentState() == IndicatorState::loading ||
                                                            _indicator.currentState() == IndicatorState::buffering);
            // A retry's or an error's indicator gives way to "Loading..." only through a hide.
            if (!showing) {
                _indicator.hide(QStringLiteral("new_media_starting"));
                _indicator.showLoading(QStringLiteral("Loading..."));
            }
        }
        // Cleared at once but remembered, so that the old proxy media can be released further
        // down, when the new request is about to be sent.
        const QString previousMediaId = std::exchange(_player.currentProxyMediaId, QString());
        QString address = localProxy ? localProxy->localUrl : url;
        const bool live = _globals.currentLiveStream;
        // The proxy is set up here only for VOD that came without a descriptor. Loopback addresses
        // are left out, as is everything when no proxy is set.
        if (!localProxy && !live && !url.isEmpty() && !isLoopbackUrl(url) && _proxy) {
            // The stored original address wins over url, and the media type is inferred from it as
            // well.
            const QString origin = _player.currentOriginalUrl.isEmpty() ? url : _player.currentOriginalUrl;
            const OrderedMap<QString, QString> headers = !_globals.currentPlaybackHeaderOverrides.empty()
                                                             ? _globals.currentPlaybackHeaderOverrides
                                                             : _globals.defaultHeaders;
            // Only read here; the position is used up further down, when it goes into the
            // arguments for the host.
            const qint64 resume = _globals.initialSeekPositionMs >= 1 ? _globals.initialSeekPositionMs : 0;
            try {
                localProxy =
                    co_await _proxy->prepareForPlayback(headers, inferMediaTypeFromUrl(origin), origin, resume);
                // The await may have outlived the window, so members are off limits until this
                // check has passed.
                if (lifetime.ended())
                    co_return;
                if (localProxy) {
                    address = localProxy->localUrl;
                    _player.currentOriginalUrl = localProxy->originalUrl;
                }
            } catch (const std::exception& error) {
                if (lifetime.ended())
                    co_return;
                // Without a descriptor, address still holds url, so the media plays from there.
                // The error text is masked because it may contain the address.
                localProxy.reset();
                log(QStringLiteral("Auto proxy setup failed: ") +
                    _globals.logger().mask(QString::fromUtf8(error.what())));
            }
        }

        // Another setMedia may have begun a switch during the proxy await. From here to the send
        // nothing suspends, so two requests cannot both find the flag clear.
        if (_isMediaSwitchInProgress) {
            const bool isNew = !_inFlightMediaUrl.isEmpty() && _inFlightMediaUrl != address;
            // Whole seconds, rounded down: 2999 ms counts as 2 and is not yet stale, 3000 ms
            // counts as 3 and is.
            const qint64 elapsedS = _mediaSwitchStartedAt ? (_clock.monotonicMs() - *_mediaSwitchStartedAt) / 1000 : 0;
            // Age alone does not end a switch: a repeated request for the address in flight is
            // queued however old the switch is.
            const bool stale = _mediaSwitchStartedAt && elapsedS >= kSwitchStaleS;
            if (!(isNew && stale)) {
                // Overwrites a request already waiting. The resolved address and descriptor are
                // kept, so a proxied media is not prepared a second time on replay.
                _queuedMediaRequest = std::make_pair(address, localProxy);
                log(QStringLiteral("Queued setMedia (previous switch in-flight)"));
                co_return;
            }
            log(QStringLiteral("Abandoning a media switch in flight for %1 s").arg(elapsedS));
            // The newest request wins: the abandoned switch's queue is dropped, not replayed over it.
            _queuedMediaRequest.reset();
            // Clears the old state and timers before the new switch sets its own. With the queue
            // emptied above, this call starts nothing.
            onMediaSwitchCompleted();
        }

        _isMediaSwitchInProgress = true;
        _inFlightMediaUrl = address;
        _mediaSwitchStartedAt = _clock.monotonicMs();
        if (_mediaSwitchWatchdog)
            _mediaSwitchWatchdog->stop();
        _mediaSwitchWatchdog = _clock.createTimer();
        _mediaSwitchWatchdog->setSingleShot(true);
        connect(_mediaSwitchWatchdog.get(), &glaze::Timer::timeout, this,
                [this] { log(QStringLiteral("setMedia taking > 3s (likely native teardown). Waiting…")); });
        // This timer only writes a log line after 3 s; the limit armed next is the one that ends
        // the switch, after 10 s.
        _mediaSwitchWatchdog->start(kSwitchWatchdogMs);
        armSwitchLimit();

        if (localProxy) {
            // When the new media has the same proxy id, it is still needed and must not be
            // released.
            if (!previousMediaId.isEmpty() && previousMediaId != localProxy->mediaId && _proxy)
                _proxy->releaseMedia(previousMediaId);
            _player.currentProxyMediaId = localProxy->mediaId;
        } else if (!previousMediaId.isEmpty() && _proxy) {
            _proxy->releaseMedia(previousMediaId);
        }

        // The archive of the channel its launch handed over; nothing is looked up again by id.
        const bool supportsTimeshift = live && _player.liveChannel && _player.liveChannel->channel.hasArchive();

        // With a descriptor the network cache is 300 ms whatever the setting says; without one the
        // setting applies.
        glaze::ValueMap arguments{
            {QStringLiteral("URL"), address},
            {QStringLiteral("isLiveStream"), live},
            {QStringLiteral("supportsTimeshift"), supportsTimeshift},
            {QStringLiteral("isInTimeshiftMode"), _player.isInTimeshiftMode},
            {QStringLiteral("networkCacheMs"), localProxy ? qint64{300} : _globals.settings.networkCacheDurationMs},
            {QStringLiteral("localVodProxyEnabled"), localProxy.has_value()},
            {QStringLiteral("preferHighestQuality"), _globals.settings.preferHighQualityStreams}};
        // One seek per start: the host performs the resume position it is given here.
        _renderTargetPositionMs.reset();
        // Dropped for every new media, so that a resume seek left over from the previous one
        // cannot hold back saving for this one.
        _pendingResume.reset();
        if (_globals.initialSeekPositionMs > 0 && !live) {
            arguments.insert(QStringLiteral("initialSeekPositionMs"), _globals.initialSeekPositionMs);
            log(QStringLiteral("Passing initialSeekPositionMs=%1 to native setMedia")
                    .arg(_globals.initialSeekPositionMs));
            _renderTargetPositionMs = _globals.initialSeekPositionMs;
            // Held from here, not from the first "Playing": the host may report a position of the media's start
            // (or a pause) before it.
            _pendingResume = PendingResume{_globals.initialSeekPositionMs, _clock.monotonicMs()};
            // Used up: a later setMedia would otherwise start another media at this position.
            _globals.initialSeekPositionMs = 0;
        }
        if (localProxy) {
            arguments.insert(QStringLiteral("originalUrl"), localProxy->originalUrl);
            arguments.insert(QStringLiteral("playerProfile"), QStringLiteral("macos_native"));
            arguments.insert(QStringLiteral("localProxy"), localProxy->toMetadata());
            _player.currentOriginalUrl = localProxy->originalUrl;
            log(QStringLiteral("Using local proxy media %1 on port %2").arg(localProxy->mediaId).arg(localProxy->port));
        }
        // The new media has its own tracks, so they must be asked for again.
        _tracksAsked = false;
        // The coroutine ends once this is sent, without waiting for the reply.
        _channel.invokeMethod(
            QStringLiteral("setMedia"), std::move(arguments), [this, lifetime](const glaze::MethodReply& reply) {
                if (lifetime.ended())
                    return;
                if (reply.isSuccess()) {
                    log(QStringLiteral("setMedia method invocation returned"));
                    // A successful return does not end the switch: the flag stays set, and later
                    // requests keep queueing until the switch is completed or reaches its limit.
                    return;
                }
                log(QStringLiteral("setMedia invocation error: ") + reply.errorCode + u' ' + reply.errorMessage);
                // A refused call will bring no player state, so the switch ends now and a waiting
                // request gets its turn.
                onMediaSwitchCompleted();
            });
    } catch (const std::exception& error) {
        if (!lifetime.ended()) {
            _globals.logger().logE(QStringLiteral("Fatal error in setMedia: ") +
                                   _globals.logger().mask(QString::fromUtf8(error.what())));
            _indicator.hide(QStringLiteral("set_media_error"));
        }
        // Passed on after the clean-up so that the caller learns of the failure too.
        throw;
    }
}

void NativeAppCommunication::armSwitchLimit()
{
    // A switch the host never reports on would hold every later request in the queue.
    if (_mediaSwitchLimit)
        _mediaSwitchLimit->stop();
    _mediaSwitchLimit = _clock.createTimer();
    _mediaSwitchLimit->setSingleShot(true);
    // The flag is checked again on timeout, so a switch that has already ended is not completed
    // twice.
    connect(_mediaSwitchLimit.get(), &glaze::Timer::timeout, this, [this] {
        if (!_isMediaSwitchInProgress)
            return;
        log(QStringLiteral("No player state 10 s after setMedia: ending the switch"));
        onMediaSwitchCompleted();
    });
    _mediaSwitchLimit->start(kSwitchLimitMs);
}

void NativeAppCommunication::onMediaSwitchCompleted()
{
    _isMediaSwitchInProgress = false;
    _inFlightMediaUrl.clear();
    _mediaSwitchStartedAt.reset();
    // Both timers go, or the limit of this switch could end the next one.
    for (auto* timer : {&_mediaSwitchWatchdog, &_mediaSwitchLimit}) {
        if (*timer) {
            (*timer)->stop();
            // This can run inside the limit timer's own timeout, where deleting the timer at once
            // would destroy the sender of the running signal. deleteLater waits for the event
            // loop.
            timer->release()->deleteLater();
        }
    }
    if (!_queuedMediaRequest)
        return;
    auto [url, descriptor] = std::move(*_queuedMediaRequest);
    // Emptied before the replay, so the place is free for a request that arrives meanwhile and the
    // same one is not started twice.
    _queuedMediaRequest.reset();
    if (url.isEmpty())
        return;
    // Posted rather than called, so the replay starts after the current caller has finished. An
    // abandoning setMedia, for one, sets up its own switch right after this returns. With this as
    // context, Qt drops the call if the object goes first.
    QMetaObject::invokeMethod(
        this, [this, url, descriptor] { start(setMedia(url, descriptor)); }, Qt::QueuedConnection);
}

}  // namespace korvid::playback
