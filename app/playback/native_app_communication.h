#pragma once

#include "app/playback/local_vod_proxy.h"
#include "glaze/lifetime.h"
#include "glaze/method_channel.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace glaze {
class Clock;
class Timer;
}  // namespace glaze

namespace korvid {
class Globals;
}

namespace korvid::playback {
class BufferingIndicatorModel;
}

namespace korvid::playback {

struct PlayerGlobals;

// The name of every window's method channel between the app and the host.
inline QString nativeChannelName()
{
    return QStringLiteral("org.korvid.player/communicate");
}

// The app's end of the window's channel (naCommModel). Every command to the host goes out here and never throws:
// a failed or unknown command is logged ("NativeAppCommunication: <method> not available: <error>") and gives its
// fallback. Every host call comes in here: it is published on incomingCall() first, then dispatched by name
// through one table (an unknown name is logged and answered with null). The player's state reaches the rest of
// the app through the notifiers, the buffering indicator and the resume record. One media switch is in flight at
// a time; requests meanwhile wait in a one-place queue (newest wins). Log lines never carry a media address.
// One per window; GUI thread only.
class NativeAppCommunication : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t kKeptCalls = 64;
    static constexpr int kMenuActionDelayMs = 100;
    static constexpr int kCachedPlayingMs = 2000;
    static constexpr int kProgressTimerMs = 15'000;
    static constexpr int kLiveTimelineMs = 5000;
    static constexpr int kPlayingConfirmMs = 500;
    static constexpr int kInitialSeekDelayMs = 100;
    static constexpr int kRenderSafetyMs = 20'000;
    static constexpr int kRenderNoTargetMs = 200;
    static constexpr int kRenderTargetToleranceMs = 3000;
    static constexpr int kSeekDebounceMs = 100;
    static constexpr int kLargeSeekMs = 30'000;
    static constexpr int kSwitchWatchdogMs = 3000;
    static constexpr int kSwitchStaleS = 3;
    static constexpr int kSwitchLimitMs = 10'000;
    static constexpr int kInitialSeekWaitMs = 5000;
    static constexpr int kPipPulseMs = 50;

    // The main screen's actions that the native menu reaches; unset ones are skipped.
    struct MenuActions {
        std::function<void()> openSettingsDrawer;
        std::function<void()> openListLevels;
        std::function<void()> addProvider;
        std::function<void()> showAcknowledgements;
        std::function<void()> showAbout;
        // The drawer's "Clear All Caches" in this window: the host's "Clear Cache" menu item.
        std::function<void()> clearCaches;
    };

    // What the client needs of its window besides its channel: all optional.
    struct WindowServices {
        std::function<void()> dismissStartupScreen;
        std::function<QCoro::Task<>()> releaseKeepAwake;  // the platform's screen keep-awake
        std::function<void(const QString& query)> handleSearchQuery;
        std::function<void()> requestCurrentMediaTitle;
        std::function<QCoro::Task<glaze::Value>(const glaze::MethodCall& call)> windowData;
        std::function<void()> showMultiViewOverlay;
        std::function<void()> endOfSeriesItem;  // the next-episode offer after a real end
        std::function<QCoro::Task<>()> closeApp;
        std::function<void(bool underPressure)> memoryPressure;  // the host's memory-pressure report
    };

    NativeAppCommunication(glaze::MethodChannel& channel, const glaze::Clock& clock, Globals& globals,
                           PlayerGlobals& player, playback::BufferingIndicatorModel& indicator,
                           QObject* parent = nullptr);
    ~NativeAppCommunication() override;
    NativeAppCommunication(const NativeAppCommunication&) = delete;
    NativeAppCommunication& operator=(const NativeAppCommunication&) = delete;

    void setMenuActions(MenuActions actions) { _menuActions = std::move(actions); }
    void setWindowServices(WindowServices window) { _window = std::move(window); }
    // The local VOD proxy, or none (VOD then plays from its origin).
    void setLocalVodProxy(LocalVodProxy* proxy) { _proxy = proxy; }
    [[nodiscard]] LocalVodProxy* localVodProxy() const { return _proxy; }

    // The host's latest calls, in arrival order (at most kKeptCalls).
    [[nodiscard]] const std::deque<glaze::MethodCall>& receivedCalls() const { return _received; }

    // --- observable values ---
    [[nodiscard]] bool isPlaying() const { return _isPlaying; }  // isPlayingNotifier
    [[nodiscard]] bool isStopped() const { return _isStopped; }  // isStoppedNotifier
    [[nodiscard]] bool isBuffering() const { return _isBuffering; }
    [[nodiscard]] bool prepareForPip() const { return _prepareForPip; }
    [[nodiscard]] double progress() const { return _progress; }
    [[nodiscard]] bool isOutsidePip() const { return _isOutsidePip; }
    [[nodiscard]] bool isMediaSwitchInProgress() const { return _isMediaSwitchInProgress; }
    [[nodiscard]] bool isWaitingForRendering() const { return _isWaitingForRendering; }
    // The position the awaited first picture should show (a resume seek), none without one.
    [[nodiscard]] std::optional<qint64> renderTargetPositionMs() const { return _renderTargetPositionMs; }
    // The resume position handed to the player while no report has confirmed its seek; none without one.
    [[nodiscard]] std::optional<qint64> pendingResumeMs() const
    {
        return _pendingResume ? std::optional(_pendingResume->positionMs) : std::nullopt;
    }
    // Whether a reported position may be saved: true without a pending resume seek, when the position confirms it,
    // or once the seek has gone unconfirmed as long as the rendering safety allows (it is then given up).
    bool settleResumeSeek(qint64 positionMs);
    [[nodiscard]] static bool isAndroidTV() { return false; }

    // --- commands ---
    void invoke(const QString& method, glaze::Value arguments = {});
    QCoro::Task<glaze::MethodReply> call(const QString& method, glaze::Value arguments = {});
    void play();
    void pause();
    void playPause();
    void stop();
    // The host's playing flag, or the app's own view when it changed less than 2 s ago.
    QCoro::Task<bool> queryIsPlaying();
    QCoro::Task<qint64> getPosition();
    QCoro::Task<qint64> getDuration();
    QCoro::Task<double> getVolume();
    QCoro::Task<> setVolume(double volume);
    void setMediaTitle(const QString& title);
    QCoro::Task<> setUserAgent(QString userAgent);
    QCoro::Task<> setAllowPiP(bool allow);
    void togglePiP();
    void toggleFullscreen();
    QCoro::Task<bool> enableNativeWakelock();
    QCoro::Task<bool> disableNativeWakelock();
    void showGlazeView();
    // The video in a width x height box at the top left of a window windowHeight high (the host takes frames with
    // the origin at the bottom left).
    void resizeVLCSmall(int width, int height, int windowHeight);
    void resizeVLCFull();
    QCoro::Task<bool> enableMultiView();
    QCoro::Task<bool> disableMultiView();
    QCoro::Task<bool> mvAddStream(const QString& name, const QString& url);
    QCoro::Task<bool> mvReplaceActive(const QString& name, const QString& url);
    QCoro::Task<bool> mvSetActiveIndex(int index);
    QCoro::Task<bool> mvSwapTiles(int from, int to);
    QCoro::Task<bool> mvRemoveActive();
    QCoro::Task<bool> mvEnterFullscreen();
    QCoro::Task<bool> mvExitFullscreen();
    QCoro::Task<bool> mvTogglePlayPause();
    QCoro::Task<bool> mvSetStreamVolume(int index, double volume);
    QCoro::Task<> updateTimeshiftState(bool inTimeshiftMode);
    void logInputLatency(int keyCode, qint64 timeMs);
    void getTracksInfo();
    void setAudioTrack(int index);
    void setSpu(int index);
    void setFontSize();

    // --- media switching and seeking ---
    // Hands the host a new media (through the local proxy for VOD when one is given or can be made). Completes once
    // the call is sent or queued; a failure before sending reaches the caller.
    QCoro::Task<> setMedia(QString url, std::optional<LocalProxyDescriptor> localProxy = std::nullopt);
    // False at once for a negative position; else true, and one seek to the latest target 100 ms after the last call.
    bool seekTo(qint64 positionMs);
    // True when a time report confirmed the seek within 5 s.
    QCoro::Task<bool> seekToInitialPosition(qint64 positionMs);
    void clearWaitingForRendering();
    // A host name ("127.0.0.1", "localhost", "::1") of a plain-http address, parsed.
    [[nodiscard]] static bool isLoopbackUrl(const QString& url);

    // Saves the VOD position of what plays now (nothing for live media).
    QCoro::Task<> saveCurrentProgress();

Q_SIGNALS:
    void isPlayingChanged(bool playing);
    void isStoppedChanged(bool stopped);
    void bufferingChanged(bool buffering);
    void prepareForPipChanged(bool preparing);
    void progressChanged(double progress);
    // The whole object: a track list arrived or the picture-in-picture mode changed.
    void changed();
    // Every host call, before it is dispatched.
    void incomingCall(const glaze::MethodCall& call);
    // The player reached a real end of its media ("Stopped" follows).
    void endReached();

private:
    struct Handler;
    static const std::vector<Handler>& handlers();

    void handle(const glaze::MethodCall& call, const glaze::MethodResult& result);
    QCoro::Task<> dispatch(glaze::MethodCall call, glaze::MethodResult result);
    void logFailure(const QString& method, const glaze::MethodReply& reply, const QString& text = {}) const;
    void send(const QString& method, glaze::Value arguments = {}, QString failureText = {});
    // The reply's result, or none when the window has gone or the host refuses the call (logged, after
    // `failureText` when given).
    QCoro::Task<std::optional<glaze::Value>> ask(QString method, glaze::Value arguments = {}, QString failureText = {});
    // The reply's result as a flag; false when there is none.
    QCoro::Task<bool> askBool(QString method, glaze::Value arguments = {}, QString failureText = {});
    void runMenuAction(const std::function<void()>& action);
    void log(const QString& text) const;

    void setNotifier(bool& field, bool value, const char* name, void (NativeAppCommunication::*signal)(bool));
    void setPlaying(bool playing);
    void setStopped(bool stopped);
    void setBuffering(bool buffering);
    void setProgress(double progress);
    void updateCachedPlayingState(bool playing);
    void armResume(const QString& from);

    // player states
    QCoro::Task<> onState(QString state);
    void onOpening();
    void onPlaying();
    void onPaused();
    QCoro::Task<> onStopped();
    void onError(const std::optional<glaze::ValueMap>& details);
    QCoro::Task<> onEndReached();
    void onTime(qint64 timeMs);
    // A position of a tracked Plex playback goes to its tracker; a failure is only logged.
    void feedPlexTracker(qint64 positionMs, qint64 durationMs);
    void startRenderWait(std::optional<qint64> target);
    QCoro::Task<> saveProgressOnPause();
    // A track list call ("tracksInfo", "audioTracks", "spuTracks", "spuTracksChanged") with a JSON text or a list.
    void handleTrackList(const QString& callName, const glaze::Value& argument);
    void chooseTracks(const glaze::ValueList& tracks, bool subtitles);
    void lifecyclePause();
    void lifecycleResume();
    void startProgressTimer();
    void stopProgressTimer();
    void startLiveTimelineTimer();
    void stopLiveTimelineTimer();
    QCoro::Task<> liveTimelineTick();
    // The player stopped or failed: a Plex live session it played needs no keep-alive any more.
    void stopPlexLiveKeepAlive();
    QCoro::Task<> progressTick();
    // settleResumeSeek, with a log line when the position must not be saved.
    bool resumeSeekAllowsSaving(qint64 positionMs);
    // A position answered for `url` may be saved: above 0, `url` still plays, and resumeSeekAllowsSaving.
    bool positionSavable(const QString& url, qint64 positionMs);
    void onMediaSwitchCompleted();
    void armSwitchLimit();
    QCoro::Task<> runDebouncedSeek(qint64 target);
    void start(QCoro::Task<> task);

    glaze::MethodChannel& _channel;
    const glaze::Clock& _clock;
    Globals& _globals;
    PlayerGlobals& _player;
    playback::BufferingIndicatorModel& _indicator;
    LocalVodProxy* _proxy = nullptr;
    MenuActions _menuActions;
    WindowServices _window;
    // Ends first in the destructor: replies and waits that come later touch nothing of this object.
    glaze::Lifetime _lifetime;
    std::deque<glaze::MethodCall> _received;

    bool _isPlaying = false;
    bool _isStopped = true;
    bool _prepareForPip = false;
    bool _isBuffering = false;
    double _progress = 0.0;
    bool _isOutsidePip = true;
    std::optional<bool> _cachedIsPlaying;
    std::optional<qint64> _cachedIsPlayingAt;  // monotonic ms

    bool _isWaitingForRendering = false;
    std::optional<qint64> _renderTargetPositionMs;
    std::optional<qint64> _waitingForRenderingSince;  // monotonic ms
    quint64 _renderWaitGeneration = 0;
    // The media whose position a confirmed initial seek saves: its address when the seek was asked for.
    QString _seekSaveUrl;
    // Until a resume seek lands the player reports the start of the media: saving that would replace the stored
    // resume point. Unlike the rendering wait, a pause or stop does not end this.
    struct PendingResume {
        qint64 positionMs = 0;
        qint64 sinceMs = 0;  // monotonic ms
    };
    std::optional<PendingResume> _pendingResume;

    bool _isMediaSwitchInProgress = false;
    std::optional<std::pair<QString, std::optional<LocalProxyDescriptor>>> _queuedMediaRequest;
    QString _inFlightMediaUrl;
    std::optional<qint64> _mediaSwitchStartedAt;  // monotonic ms
    std::unique_ptr<glaze::Timer> _mediaSwitchWatchdog;
    std::unique_ptr<glaze::Timer> _mediaSwitchLimit;
    std::unique_ptr<glaze::Timer> _seekDebounceTimer;
    std::optional<qint64> _pendingSeekPositionMs;

    std::unique_ptr<glaze::Timer> _progressTimer;
    std::unique_ptr<glaze::Timer> _liveTimelineTimer;
    // Per media: the track lists are asked for once after it plays.
    bool _tracksAsked = false;
    // Set by a seek whose confirmation (a time within 3 s of the target) is awaited.
    std::function<void()> _onSeekConfirmed;
};

}  // namespace korvid::playback
