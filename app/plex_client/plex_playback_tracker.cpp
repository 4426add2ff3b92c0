/*
 * Keeps a media server informed of the playback in progress. start() and resumeFromContext() both
 * end in configure(), which replaces the tracked state, saves the context and sends a buffering
 * report; position updates, pauses and stop() then work on that state. A report carries its own
 * copy of what it needs, so it can outlive the playback it belongs to. Code that resumes after an
 * await must first check that the tracker still lives, and before writing state also that the
 * generation is unchanged. Last position and send time advance only with an accepted playing
 * report, and they drive the throttle.
 */
#include "app/plex_client/plex_playback_tracker.h"

#include "app/foundation/log/logger.h"
#include "app/plex_client/live_tv_values.h"
#include "app/plex_client/plex_service.h"
#include "glaze/clock.h"
#include "glaze/guarded_task.h"

#include <QUrl>
#include <QUrlQuery>

namespace korvid::plex {

namespace {

// These names serve twice: as query items looked up in the stream address and as the names of the
// pairs sent with a report.
const QString kSessionIdName = QStringLiteral("X-Plex-Session-Id");
const QString kPlaybackSessionIdName = QStringLiteral("X-Plex-Playback-Session-Id");
const QString kSessionIdentifierName = QStringLiteral("X-Plex-Session-Identifier");

using live_values::flagText;

std::optional<QString> queryValue(const QUrlQuery& query, const QString& name)
{
    // Keeps a missing item apart from an empty one: "X-Plex-Session-Id=" gives an empty text,
    // which is still sent.
    if (!query.hasQueryItem(name))
        return std::nullopt;
    return query.queryItemValue(name, QUrl::FullyDecoded);
}

QString errorText(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

}  // namespace

PlexPlaybackTracker::PlexPlaybackTracker(const Logger& logger, const glaze::Clock& clock, PlexTrackerHost host)
    : _logger(logger), _clock(clock), _host(std::move(host))
{
}

PlexPlaybackTracker::~PlexPlaybackTracker() = default;

void PlexPlaybackTracker::log(const QString& text) const
{
    _logger.logI(QStringLiteral("[PlexPlaybackTracker] ") + text);
}

void PlexPlaybackTracker::start(const PlexItem& item, std::shared_ptr<PlexService> service, const QString& playAddress)
{
    log(QStringLiteral("start item=%1 ratingKey=%2").arg(item.title, item.ratingKey));
    // A library item's reports carry only its own plan's ids, never those of what played before.
    _sessionId.reset();
    _playbackSessionId.reset();
    _sessionIdentifier.reset();
    // An item without a server is still marked active, but target() then gives none and nothing is
    // reported or saved.
    configure(Configuration{.durationMs = item.durationMs.value_or(0),
                            .positionMs = item.viewOffsetMs,
                            .keyPath = std::nullopt,
                            .ratingKey = item.ratingKey,
                            .server = item.server ? std::optional(*item.server) : std::nullopt,
                            .service = std::move(service)},
              playAddress);
}

void PlexPlaybackTracker::resumeFromContext(Resume resume)
{
    log(QStringLiteral("resume ratingKey=%1 ownsService=%2").arg(resume.ratingKey, flagText(resume.ownsService)));
    configure(Configuration{.durationMs = resume.durationMs,
                            .positionMs = resume.positionMs,
                            .keyPath = std::move(resume.keyPath),
                            .ratingKey = std::move(resume.ratingKey),
                            .server = std::move(resume.server),
                            .service = std::move(resume.service)},
              _host.streamAddress ? _host.streamAddress() : QString());
}

void PlexPlaybackTracker::configure(Configuration configuration, const QString& address)
{
    // Makes a playing report still in flight for the former playback drop its result, so it cannot
    // overwrite the values set below.
    ++_generation;
    _service = std::move(configuration.service);
    _server = std::move(configuration.server);
    _ratingKey = std::move(configuration.ratingKey);
    _durationMs = configuration.durationMs;
    _watched = false;
    // A former playback's report may still be out; without this reset it would block the new one's
    // playing reports for good, as the outdated report no longer clears the flag.
    _sending = false;
    _lastPositionMs = configuration.positionMs;
    // With no send time, shouldSend() lets the first position update through at once.
    _lastSendMs.reset();
    _active = true;
    _state = PlexTimelineState::buffering;
    _keyPath = std::move(configuration.keyPath);
    readSessionIds(address);
    if (_host.setPlexPlaybackActive)
        _host.setPlexPlaybackActive(true);
    persistContext(_lastPositionMs);
    report(PlexTimelineState::buffering, _lastPositionMs, _durationMs);
}

void PlexPlaybackTracker::readSessionIds(const QString& address)
{
    // An empty or invalid address leaves the ids as they are; a valid one replaces all three, with
    // none where the query lacks them.
    if (address.isEmpty())
        return;
    const QUrl uri(address, QUrl::StrictMode);
    if (!uri.isValid())
        return;
    const QUrlQuery query(uri);
    // The session id falls back to the identifier: an address with only
    // "X-Plex-Session-Identifier=abc" sets both to "abc".
    _sessionId = queryValue(query, kSessionIdName);
    if (!_sessionId)
        _sessionId = queryValue(query, kSessionIdentifierName);
    _playbackSessionId = queryValue(query, kPlaybackSessionIdName);
    _sessionIdentifier = queryValue(query, kSessionIdentifierName);
}

std::optional<PlexPlaybackTracker::Target> PlexPlaybackTracker::target() const
{
    if (!_service || !_server || !_ratingKey)
        return std::nullopt;
    // Copies rather than references, because the send runs on after stop() or a new start has
    // changed the members.
    Target made{_service, *_server, *_ratingKey, {}, _keyPath};
    const std::pair<const QString&, const std::optional<QString>&> ids[] = {
        {kSessionIdName, _sessionId},
        {kPlaybackSessionIdName, _playbackSessionId},
        {kSessionIdentifierName, _sessionIdentifier}};
    for (const auto& [name, value] : ids) {
        if (value)
            made.sessionPairs.emplace_back(name, *value);
    }
    return made;
}

void PlexPlaybackTracker::persistContext(std::optional<qint64> positionMs)
{
    if (!_service || !_server || !_ratingKey)
        return;
    // Negative durations are stored as 0, and a missing position falls back to the last known one,
    // then to 0.
    const qint64 duration = std::max<qint64>(_durationMs, 0);
    const qint64 position = positionMs.value_or(_lastPositionMs.value_or(0));
    log(QStringLiteral("persistContext rating=%1 duration=%2 position=%3")
            .arg(*_ratingKey)
            .arg(duration)
            .arg(position));
    // A failed save is only logged, so it does not interrupt the tracking.
    try {
        _service->saveLastPlaybackContext(PlexPlaybackContext{*_server, *_ratingKey, duration, position});
    } catch (const std::exception& error) {
        _logger.logE(QStringLiteral("PlexPlaybackTracker persist failed: ") + errorText(error));
    }
}

void PlexPlaybackTracker::report(PlexTimelineState state, std::optional<qint64> positionMs,
                                 std::optional<qint64> durationMs)
{
    std::optional<Target> to = target();
    if (!to)
        return;
    const qint64 position = positionMs.value_or(_lastPositionMs.value_or(0));
    const qint64 duration = std::max<qint64>(durationMs.value_or(_durationMs), 0);
    // Not awaited, so the pause and stop paths return without waiting for the network.
    glaze::startGuarded(sendUnawaited(std::move(*to), state, position, duration), {});
}

QCoro::Task<> PlexPlaybackTracker::sendUnawaited(Target target, PlexTimelineState state, qint64 positionMs,
                                                 qint64 durationMs) const
{
    co_await sendReport(std::move(target), state, positionMs, durationMs);
}

QCoro::Task<bool> PlexPlaybackTracker::sendReport(Target target, PlexTimelineState state, qint64 positionMs,
                                                  qint64 durationMs) const
{
    // Taken before the await, as the tracker may be gone when the server answers. The catch asks
    // it before logging, which needs the tracker's logger; the target lives in the coroutine's own
    // frame and stays usable.
    const glaze::Lifetime::Watch lifetime = _lifetime.watch();
    log(QStringLiteral("timeline state=%1 position=%2 duration=%3")
            .arg(timelineStateText(state))
            .arg(positionMs)
            .arg(durationMs));
    try {
        co_await target.service->repository().userState().updateTimeline(
            target.server, target.ratingKey, durationMs, target.sessionPairs, target.keyPath, positionMs, state);
        co_return true;
    } catch (const std::exception& error) {
        if (!lifetime.ended())
            log(QStringLiteral("timeline failed: ") + errorText(error));
    }
    co_return false;
}

QCoro::Task<> PlexPlaybackTracker::markWatched(Target target) const
{
    const glaze::Lifetime::Watch lifetime = _lifetime.watch();
    try {
        co_await target.service->repository().userState().setWatched(target.server, target.ratingKey);
    } catch (const std::exception& error) {
        if (!lifetime.ended())
            log(QStringLiteral("watched mark failed: ") + errorText(error));
    }
}

bool PlexPlaybackTracker::shouldSend(qint64 positionMs, qint64 nowMs) const
{
    if (!_lastSendMs || !_lastPositionMs)
        return true;
    // A seek back skips the throttle: from 60,000 to 30,000 ms it sends even one second after the
    // last report.
    if (positionMs < *_lastPositionMs) {
        log(QStringLiteral("position decreased last=%1 new=%2").arg(*_lastPositionMs).arg(positionMs));
        return true;
    }
    const qint64 sinceSeconds = (nowMs - *_lastSendMs) / 1000;
    const qint64 deltaSeconds = (positionMs - *_lastPositionMs) / 1000;
    // Both time and progress must reach 5 s, so a jump ahead still waits for the clock. Progress
    // is cut to whole seconds: 4,900 ms after the last position counts as 4 and is held back, even
    // when 6 s have passed.
    if (nowMs - *_lastSendMs >= kThrottleMs && deltaSeconds >= kThrottleMs / 1000)
        return true;
    log(QStringLiteral("throttle timeSince=%1s delta=%2s").arg(sinceSeconds).arg(deltaSeconds));
    return false;
}

QCoro::Task<> PlexPlaybackTracker::handlePositionUpdate(qint64 positionMs, qint64 durationMs)
{
    // Position 0 or less is ignored, so a player that has not begun to move does not report as
    // playing.
    if (!_active || !_service || !_server || !_ratingKey || positionMs < 1) {
        log(QStringLiteral("handlePositionUpdate ignored active=%1 serviceNull=%2 serverNull=%3 ratingNull=%4 "
                           "position=%5")
                .arg(flagText(_active), flagText(!_service), flagText(!_server), flagText(!_ratingKey))
                .arg(positionMs));
        co_return;
    }
    const qint64 nowMs = _clock.nowMs();
    const qint64 effectiveDuration = durationMs >= 1 ? durationMs : _durationMs;
    // This comes before the watched check, so a throttled update does not trigger the mark either;
    // the next one that passes does.
    if (!shouldSend(positionMs, nowMs)) {
        log(QStringLiteral("handlePositionUpdate throttled position=%1 duration=%2").arg(positionMs).arg(durationMs));
        co_return;
    }
    // The watched mark goes out before the playing report is awaited: a report in flight never delays it, and
    // it is sent once per playback.
    if (!_watched && effectiveDuration > 0 &&
        static_cast<double>(positionMs) / static_cast<double>(effectiveDuration) >= kWatchedShare) {
        // Set before the request starts, so an update arriving meanwhile does not start a second
        // one. For a duration of 3,600,000 ms the share is reached at 3,420,000 ms; with an
        // unknown duration it is never tested.
        _watched = true;
        if (std::optional<Target> to = target())
            glaze::startGuarded(markWatched(std::move(*to)), {});
    }
    // Updates that arrive while a playing report is out are dropped, not queued; a later one
    // brings a fresher position.
    if (!_sending)
        co_await sendPlaying(positionMs, std::max<qint64>(effectiveDuration, 0), nowMs);
}

QCoro::Task<> PlexPlaybackTracker::sendPlaying(qint64 positionMs, qint64 durationMs, qint64 nowMs)
{
    std::optional<Target> to = target();
    if (!to)
        co_return;
    // After the await this is tested before the generation, since a destroyed tracker has no
    // generation left to read.
    const glaze::Lifetime::Watch lifetime = _lifetime.watch();
    // If it differs after the await, even _sending is left alone: the flag may by then belong to
    // the new playback's report.
    const quint64 generation = _generation;
    _sending = true;
    const bool sent = co_await sendReport(std::move(*to), PlexTimelineState::playing, positionMs, durationMs);
    // A playback that changed meanwhile keeps its own state.
    if (lifetime.ended() || generation != _generation)
        co_return;
    _sending = false;
    // Last position and send time stay at the last accepted report, so the throttle does not start
    // over and the next update can try again.
    if (!sent) {
        log(QStringLiteral("handlePositionUpdate skipped update due to failures timeline=false"));
        co_return;
    }
    persistContext(positionMs);
    _state = PlexTimelineState::playing;
    _lastPositionMs = positionMs;
    // The time from before the request, so the wait for the server counts towards the throttle:
    // sent at 100,000 and answered at 101,500, the next report may go at 105,000.
    _lastSendMs = nowMs;
    log(QStringLiteral("handlePositionUpdate sent position=%1 duration=%2 timeline=true")
            .arg(positionMs)
            .arg(durationMs));
}

void PlexPlaybackTracker::handlePause()
{
    // Repeated pause calls send one report; an accepted playing report sets the state back and
    // allows the next.
    if (!_active || !target() || _state == PlexTimelineState::paused)
        return;
    _state = PlexTimelineState::paused;
    report(PlexTimelineState::paused, _lastPositionMs, _durationMs);
    persistContext(_lastPositionMs);
}

void PlexPlaybackTracker::stop()
{
    // The report has to go before the resets below, because target() gives none once service,
    // server or rating key is gone. Nothing is saved here: the stored context keeps the position
    // written last.
    _state = PlexTimelineState::stopped;
    // The report holds the service until it is out; then the tracker's hold on it is gone too.
    report(PlexTimelineState::stopped, _lastPositionMs, _durationMs);
    // A playing report still out would otherwise write its position and send time into the cleared
    // state when it returns.
    ++_generation;
    _service.reset();
    _server.reset();
    _ratingKey.reset();
    _durationMs = 0;
    _watched = false;
    _sending = false;
    _active = false;
    _lastPositionMs.reset();
    _lastSendMs.reset();
    if (_host.setPlexPlaybackActive)
        _host.setPlexPlaybackActive(false);
}

}  // namespace korvid::plex
