// NativeAppCommunication's commands to the host player: playing, queries, volume, view, wake lock, multi-view.
#include "app/playback/native_app_communication.h"

#include "app/foundation/globals.h"
#include "app/playback/native_app_shared.h"
#include "app/playback/player_globals.h"
#include "glaze/clock.h"

#include <cmath>

namespace korvid::playback {

using native_app::kTag;

// Prepares a resume for playback that is about to start again from a stop. It must run before the
// caller clears _isStopped, since that flag is its first condition. The from text only marks the
// log entry with the way in.
void NativeAppCommunication::armResume(const QString& from)
{
    const PlaybackState& record = _globals.playbackState;
    // All conditions must hold: stopped, a recorded on-demand url and a position above 0. A seek
    // position that is already set wins, so the record does not overwrite it. For a record at
    // 90000 and no pending seek, 90000 is armed; after a mere pause nothing is.
    if (_isStopped && !record.url.isEmpty() && record.isVod() && record.positionMs > 0 &&
        _globals.initialSeekPositionMs == 0) {
        _globals.initialSeekPositionMs = record.positionMs;
        log(QStringLiteral("Resuming VOD from stopped state%1 - restoring seek position: %2 ms")
                .arg(from, QString::number(record.positionMs)));
    }
}

void NativeAppCommunication::play()
{
    armResume({});
    send(QStringLiteral("play"));
    // Comes after armResume, which needs the old value. The cached state then turns to playing
    // without waiting for the host to confirm.
    setStopped(false);
    updateCachedPlayingState(true);
}

// Leaves _isStopped alone, so a later play() continues from the pause without arming a resume
// position.
void NativeAppCommunication::pause()
{
    send(QStringLiteral("pause"));
    updateCachedPlayingState(false);
}

// The host decides which way the toggle goes. Unlike play() and pause(), this therefore leaves the
// cached playing state alone and only lifts a stop.
void NativeAppCommunication::playPause()
{
    armResume(QStringLiteral(" via playPause"));
    send(QStringLiteral("playPause"));
    if (_isStopped)
        setStopped(false);
}

void NativeAppCommunication::stop()
{
    // On-demand progress is saved in a separate task, so stop() does not wait for it. The task
    // starts running at once, which means the save begins before the stop command is sent and the
    // flags below change.
    if (!_globals.currentLiveStream) {
        // The lambda captures nothing and takes its values as parameters, because these are copied
        // into the coroutine frame. Captures would die with the temporary lambda at the first
        // suspension.
        start([](NativeAppCommunication* self, glaze::Lifetime::Watch lifetime) -> QCoro::Task<> {
            try {
                co_await self->saveCurrentProgress();
            } catch (const std::exception& error) {
                // The failure may arrive after this object is gone, so the logger is reached
                // through self only while the lifetime lasts.
                if (!lifetime.ended())
                    self->_globals.logger().logE(QStringLiteral("Error saving progress on stop: ") +
                                                 QString::fromUtf8(error.what()));
            }
        }(this, _lifetime.watch()));
    }
    send(QStringLiteral("stop"));
    if (_player.tuners)
        _player.tuners->releaseStreams();
    setStopped(true);
    setPlaying(false);
    updateCachedPlayingState(false);
}

// Answers from the cache while it is fresh and asks the host otherwise. A successful host answer
// refreshes the cache and corrects _isPlaying.
QCoro::Task<bool> NativeAppCommunication::queryIsPlaying()
{
    // The comparison is strict: an entry exactly kCachedPlayingMs old is already stale. Without
    // both a value and its time the host is asked.
    if (_cachedIsPlaying && _cachedIsPlayingAt && _clock.monotonicMs() - *_cachedIsPlayingAt < kCachedPlayingMs)
        co_return *_cachedIsPlaying;
    const glaze::Lifetime::Watch lifetime = _lifetime.watch();
    const glaze::MethodReply reply = co_await _channel.call(QStringLiteral("isPlaying"));
    // The object may have been destroyed during the call, so no member may be touched before this
    // test.
    if (lifetime.ended())
        co_return false;
    if (!reply.isSuccess()) {
        logFailure(QStringLiteral("isPlaying"), reply, kTag + QStringLiteral("Error getting isPlaying state: "));
        // After a failed call the last known state is better than none, whatever its age; with no
        // such state the answer is false.
        co_return _cachedIsPlaying.value_or(false);
    }
    const bool playing = reply.result.toBool(false);
    updateCachedPlayingState(playing);
    // Only a real difference goes through setPlaying, so repeated queries with the same answer do
    // not set the state again.
    if (playing != _isPlaying)
        setPlaying(playing);
    co_return playing;
}

// A missing answer gives 0, so callers cannot tell a failed query from a position at the start.
// getDuration works the same way.
QCoro::Task<qint64> NativeAppCommunication::getPosition()
{
    const std::optional<glaze::Value> result = co_await ask(QStringLiteral("getPosition"));
    co_return result ? result->toInt(0) : 0;
}

QCoro::Task<qint64> NativeAppCommunication::getDuration()
{
    const std::optional<glaze::Value> result = co_await ask(QStringLiteral("getDuration"));
    co_return result ? result->toInt(0) : 0;
}

QCoro::Task<double> NativeAppCommunication::getVolume()
{
    const std::optional<glaze::Value> result = co_await ask(QStringLiteral("getVolume"));
    // The host counts volume in percent, so 80 becomes 0.8. Without a numeric answer full volume
    // is assumed.
    co_return result && result->isNumber() ? result->toDouble() / 100.0 : 1.0;
}

QCoro::Task<> NativeAppCommunication::setVolume(double volume)
{
    // Rounding is needed because 0.29 * 100.0 comes out just under 29 and a plain cast would give
    // 28. There is no clamping: 1.5 is sent as 150.
    const int level = static_cast<int>(std::lround(volume * 100.0));
    glaze::ValueMap arguments{{QStringLiteral("level"), level}};
    co_await ask(QStringLiteral("setVolume"), std::move(arguments));
}

void NativeAppCommunication::setMediaTitle(const QString& title)
{
    send(QStringLiteral("setMediaTitle"), glaze::ValueMap{{QStringLiteral("title"), title}});
}

// Taken by value because the text is used again after the wait, when a caller's string might be
// gone.
QCoro::Task<> NativeAppCommunication::setUserAgent(QString userAgent)
{
    glaze::ValueMap arguments{{QStringLiteral("UA"), userAgent}};
    const std::optional<glaze::Value> done = co_await ask(QStringLiteral("setUserAgent"), std::move(arguments),
                                                          QStringLiteral("setUserAgent: Error setting user agent: "));
    if (done)
        _globals.logger().logI(QStringLiteral("setUserAgent: Set user agent to: ") + userAgent);
}

QCoro::Task<> NativeAppCommunication::setAllowPiP(bool allow)
{
    glaze::ValueMap arguments{{QStringLiteral("enabled"), allow}};
    co_await ask(QStringLiteral("setAllowPiP"), std::move(arguments),
                 kTag + QStringLiteral("Error setting allowPiP: "));
}

void NativeAppCommunication::togglePiP()
{
    send(QStringLiteral("togglePiP"));
}

void NativeAppCommunication::toggleFullscreen()
{
    send(QStringLiteral("toggleFullscreen"));
}

// Uses ask() rather than askBool() to tell a failed call from a null answer. Both end as false,
// but the null gets its own log entry.
QCoro::Task<bool> NativeAppCommunication::enableNativeWakelock()
{
    const std::optional<glaze::Value> result =
        co_await ask(QStringLiteral("enableNativeWakelock"), {}, QStringLiteral("Error enabling native wakelock: "));
    if (!result)
        co_return false;
    if (result->isNull())
        log(QStringLiteral("enableNativeWakelock returned null (treated as false)"));
    co_return result->toBool(false);
}

QCoro::Task<bool> NativeAppCommunication::disableNativeWakelock()
{
    return askBool(QStringLiteral("disableNativeWakelock"), {}, QStringLiteral("Error disabling native wakelock: "));
}

void NativeAppCommunication::showGlazeView()
{
    send(QStringLiteral("showGlazeView"));
}

// Puts the video into the lower left corner: with a window height of 1080 and a height of 180, y
// is 900. The view is then brought to the front; resizeVLCFull does the reverse and sends it to
// the back.
void NativeAppCommunication::resizeVLCSmall(int width, int height, int windowHeight)
{
    send(QStringLiteral("resizeVLC"), glaze::ValueMap{{QStringLiteral("x"), 0.0},
                                                      {QStringLiteral("y"), windowHeight - height},
                                                      {QStringLiteral("width"), width},
                                                      {QStringLiteral("height"), height}});
    send(QStringLiteral("vlcViewFront"));
}

void NativeAppCommunication::resizeVLCFull()
{
    send(QStringLiteral("resizeVLCFull"));
    send(QStringLiteral("vlcViewBack"));
}

QCoro::Task<bool> NativeAppCommunication::enableMultiView()
{
    return askBool(QStringLiteral("enableMultiView"));
}

QCoro::Task<bool> NativeAppCommunication::disableMultiView()
{
    return askBool(QStringLiteral("disableMultiView"));
}

// Name and url are copied into the argument map before the task is returned, so the references
// need not outlive this call. The same holds for mvReplaceActive.
QCoro::Task<bool> NativeAppCommunication::mvAddStream(const QString& name, const QString& url)
{
    return askBool(QStringLiteral("mvAddStream"),
                   glaze::ValueMap{{QStringLiteral("url"), url}, {QStringLiteral("name"), name}});
}

QCoro::Task<bool> NativeAppCommunication::mvReplaceActive(const QString& name, const QString& url)
{
    return askBool(QStringLiteral("mvReplaceActive"),
                   glaze::ValueMap{{QStringLiteral("url"), url}, {QStringLiteral("name"), name}});
}

// The index is passed on unchecked, and it is the host's answer that tells whether the change was
// made.
QCoro::Task<bool> NativeAppCommunication::mvSetActiveIndex(int index)
{
    return askBool(QStringLiteral("mvSetActiveIndex"), glaze::ValueMap{{QStringLiteral("index"), index}});
}

QCoro::Task<bool> NativeAppCommunication::mvSwapTiles(int from, int to)
{
    return askBool(QStringLiteral("mvSwapTiles"),
                   glaze::ValueMap{{QStringLiteral("from"), from}, {QStringLiteral("to"), to}});
}

QCoro::Task<bool> NativeAppCommunication::mvRemoveActive()
{
    return askBool(QStringLiteral("mvRemoveActive"));
}

QCoro::Task<bool> NativeAppCommunication::mvEnterFullscreen()
{
    return askBool(QStringLiteral("mvEnterFullscreen"));
}

QCoro::Task<bool> NativeAppCommunication::mvExitFullscreen()
{
    return askBool(QStringLiteral("mvExitFullscreen"));
}

QCoro::Task<bool> NativeAppCommunication::mvTogglePlayPause()
{
    return askBool(QStringLiteral("mvTogglePlayPause"));
}

// The volume goes out as given, without the scaling to percent that setVolume does.
QCoro::Task<bool> NativeAppCommunication::mvSetStreamVolume(int index, double volume)
{
    return askBool(QStringLiteral("mvSetStreamVolume"),
                   glaze::ValueMap{{QStringLiteral("index"), index}, {QStringLiteral("volume"), volume}});
}

QCoro::Task<> NativeAppCommunication::updateTimeshiftState(bool inTimeshiftMode)
{
    glaze::ValueMap arguments{{QStringLiteral("inTimeshiftMode"), inTimeshiftMode}};
    co_await ask(QStringLiteral("updateTimeshiftState"), std::move(arguments),
                 kTag + QStringLiteral("Error updating timeshift state: "));
}

void NativeAppCommunication::logInputLatency(int keyCode, qint64 timeMs)
{
    // The key name is a fixed text, so only the key code tells the entries apart.
    send(QStringLiteral("debugInputLatency"), glaze::ValueMap{{QStringLiteral("keyCode"), keyCode},
                                                              {QStringLiteral("keyName"), QStringLiteral("Unknown")},
                                                              {QStringLiteral("glazeTime"), timeMs}});
}

}  // namespace korvid::playback
