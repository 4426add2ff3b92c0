/*
 * Serves the app's player commands over a method channel and drives one VlcPlayer, its video view
 * and the multi-view grid. A call is looked up in routes() on the GUI thread; its handler answers
 * at once, posts to the GUI loop, or puts player work on the serial queue, whose jobs hold
 * PlayerCore weakly. Player events travel the other way, from libVLC's threads to the GUI thread
 * and on to the app. shutdown() has to come before the queue is finished: it stops new calls,
 * frees the views and hands the core to the queue's last job.
 */
#include "host/player/mac_player_bridge.h"

#include "host/native_shared/invoke_on_main.h"
#include "host/native_shared/native_channel.h"
#include "host/native_shared/native_logger.h"
#include "host/player/host_credential_mask.h"
#include "host/player/layer_redraw.h"
#include "host/player/local_proxy_descriptor.h"
#include "host/player/multi_view_controller.h"
#include "host/player/native_vlc_factory.h"
#include "host/player/player_address.h"
#include "host/player/player_log_intake.h"
#include "host/player/serial_queue.h"
#include "host/player/video_frame_buffer.h"
#include "host/player/video_geometry_sync.h"
#include "host/player/video_view.h"
#include "host/player/vlc_player.h"
#include "host/notices/host_notices.h"
#include "host/notices/input_latency.h"

#include "glaze/clock.h"

#include "glaze/method_channel.h"
#include "glaze/preferences.h"
#include "glaze/stdout_sink.h"
#include "glaze/value_json.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>

namespace korvid::host {

namespace {

QString bridgeContext()
{
    return QStringLiteral("MacPlayerBridge");
}

// The texts mediaPlayerStateChanged carries.
QString stateText(PlayerState state)
{
    // Stopping has no text of its own and ends as "Unknown". There is no default case, so a
    // compiler that checks switches can warn when a state is added.
    switch (state) {
        case PlayerState::Stopped:
            return QStringLiteral("Stopped");
        case PlayerState::Opening:
            return QStringLiteral("Opening");
        case PlayerState::Buffering:
            return QStringLiteral("Buffering");
        case PlayerState::Error:
            return QStringLiteral("Error");
        case PlayerState::Playing:
            return QStringLiteral("Playing");
        case PlayerState::Paused:
            return QStringLiteral("Paused");
        case PlayerState::Stopping:
            break;
    }
    return QStringLiteral("Unknown");
}

QString trackKindText(TrackKind kind)
{
    switch (kind) {
        case TrackKind::Audio:
            return QStringLiteral("audio");
        case TrackKind::Video:
            return QStringLiteral("video");
        case TrackKind::Text:
            break;
    }
    return QStringLiteral("text");
}

// An integer argument: any codec number whose value is exactly an integer.
std::optional<std::int64_t> integerValue(const glaze::Value& value)
{
    if (value.isInt())
        return value.toInt();
    if (value.isDouble()) {
        const double real = value.toDouble();
        // Whole numbers pass however they were sent: 5.0 gives 5, 5.5 gives none, and NaN and
        // infinity fail the first test. The bound lies just below 2^63 (about 9.223e18), from
        // where on the cast would be undefined.
        if (std::isfinite(real) && std::trunc(real) == real && std::abs(real) < 9.2e18)
            return static_cast<std::int64_t>(real);
    }
    return std::nullopt;
}

// Saturates instead of wrapping: 3000000000 becomes 2147483647, where a plain cast would give a
// negative number.
int toInt32(std::int64_t value)
{
    return static_cast<int>(
        std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Keeps the order in which the player lists the tracks, because the app later selects a track by
// its position in this list.
glaze::Value trackList(const std::vector<TrackInfo>& tracks)
{
    glaze::ValueList list;
    for (const TrackInfo& track : tracks) {
        glaze::ValueMap entry{
            {QStringLiteral("id"), track.id},
            {QStringLiteral("type"), trackKindText(track.kind)},
            {QStringLiteral("name"), track.name},
            {QStringLiteral("language"), track.language},
            {QStringLiteral("description"), track.description},
            {QStringLiteral("selected"), track.selected},
        };
        // The key is present only for a positive channel count, so the app never gets a zero or
        // negative one.
        if (track.channels > 0)
            entry.insert(QStringLiteral("channelsNumber"), track.channels);
        list.emplace_back(std::move(entry));
    }
    return list;
}

// Runs fn on the GUI thread's queue of posted work, after what the GUI thread is doing now.
void onMain(std::function<void()> fn)
{
    // Queued even when the caller is already on the GUI thread, so what is posted here runs in the
    // order it was posted. SharedUtilities::ensureMainThread differs in this: it runs the job at
    // once there.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}

}  // namespace

// What the queue's jobs need of the bridge. Jobs hold it weakly: once the bridge has shut down they skip their
// work and still send the reply that is due.
struct PlayerCore {
    // Commands run on the queue, while the GUI thread reads time, length and state directly;
    // VlcPlayer has to allow such reads beside a running command.
    std::unique_ptr<VlcPlayer> player;
    // Guards the initial-seek pair: set media writes it on the queue, time reports read it on the GUI thread.
    std::mutex seekMutex;
    // Holds a start position until playback moves; empty when none was asked for or when it has
    // been used.
    std::optional<std::int64_t> pendingInitialSeekMs;
    // Lets the seek happen once for a media. The set-media job clears it, and only after the
    // player has accepted the new media.
    bool didPerformInitialSeek = false;
};

// GUI thread only, apart from `core` (shared with the queue; null once shut down) and the player's event handler
// (libVLC threads, which only posts to this object).
struct MacPlayerBridge::Impl : QObject {
    using Handler = void (Impl::*)(const glaze::Value& arguments, const glaze::MethodResult& result);
    // Pairs a method name with the member that answers it. The pointer is bound to an object only
    // when handle() calls it, so one table serves all bridges.
    struct Route {
        NativeMethodName name;
        Handler handler;
    };

    Impl(MacPlayerBridge& owner, const PlayerBridgeSetup& setup, const PlayerBridgeServices& services);
    ~Impl() override;

    void handle(const glaze::MethodCall& call, const glaze::MethodResult& result);
    // False from the start of shutdown() on. Work posted to the GUI thread tests this before it
    // uses core, which shutdown() moves away.
    [[nodiscard]] bool alive() const { return !shutDown; }
    // Queues job on the player queue; its value is the reply. job gets no core once the bridge has shut down.
    void onQueue(const glaze::MethodResult& result, std::function<glaze::Value(PlayerCore*)> job);
    // A command on the queue that replies null when it has run (or was skipped because the bridge is gone).
    void onQueueCommand(const glaze::MethodResult& result, std::function<void(VlcPlayer&)> command);
    // The same with the integer argument `key`; without one nothing is queued and the reply is null at once.
    void onQueueWithInteger(const glaze::Value& arguments, const QString& key, const glaze::MethodResult& result,
                            std::function<void(VlcPlayer&, std::int64_t)> command);
    // Runs a query on the GUI thread's queue; gone gives the reply when the bridge has shut down by then.
    void onMainQuery(const glaze::MethodResult& result, std::function<glaze::Value(Impl&)> query,
                     glaze::Value gone = {});
    void send(const QString& method, glaze::Value arguments = {});

    void setupOriginalPlayerView();
    void updateGlazeOverlayPresentation();
    void followVideoHost();
    void handlePlayerEvent(const PlayerEvent& event);
    void shutdown();
    void dropIncomingCalls();

    // Handlers of the dispatch table.
    void unhandled(const glaze::Value&, const glaze::MethodResult& result);
    void handlePlay(const glaze::Value&, const glaze::MethodResult& result);
    void handlePause(const glaze::Value&, const glaze::MethodResult& result);
    void handleStop(const glaze::Value&, const glaze::MethodResult& result);
    void handlePlayPause(const glaze::Value&, const glaze::MethodResult& result);
    void handleToggleMute(const glaze::Value&, const glaze::MethodResult& result);
    void handleSetVolume(const glaze::Value& arguments, const glaze::MethodResult& result);
    void handleGetVolume(const glaze::Value&, const glaze::MethodResult& result);
    void handleIsPlaying(const glaze::Value&, const glaze::MethodResult& result);
    void handleGetPosition(const glaze::Value&, const glaze::MethodResult& result);
    void handleGetDuration(const glaze::Value&, const glaze::MethodResult& result);
    void handleGetPlayerState(const glaze::Value&, const glaze::MethodResult& result);
    void handleSetAudioDelay(const glaze::Value& arguments, const glaze::MethodResult& result);
    void handleSetChapter(const glaze::Value& arguments, const glaze::MethodResult& result);
    void handleResize(const glaze::Value& arguments, const glaze::MethodResult& result);
    void handleResizeFull(const glaze::Value&, const glaze::MethodResult& result);
    void handleGetWindowInfo(const glaze::Value&, const glaze::MethodResult& result);
    void handleGetCurrentMediaTitle(const glaze::Value&, const glaze::MethodResult& result);
    void handleSetMediaTitle(const glaze::Value& arguments, const glaze::MethodResult& result);
    void handleSetUserAgent(const glaze::Value& arguments, const glaze::MethodResult& result);
    void handleSetGlazeAlpha(const glaze::Value& arguments, const glaze::MethodResult& result);
    void handleHideGlazeView(const glaze::Value&, const glaze::MethodResult& result);
    void handleShowGlazeView(const glaze::Value&, const glaze::MethodResult& result);
    void setGlazeVisibility(bool hidden);
    void handleSearchQuery(const glaze::Value& arguments, const glaze::MethodResult& result);
    void handleSetMedia(const glaze::Value& arguments, const glaze::MethodResult& result);
    void handleSeek(const glaze::Value& arguments, const glaze::MethodResult& result);
    void handleSetAudioTrack(const glaze::Value& arguments, const glaze::MethodResult& result);
    void handleSetVideoTrack(const glaze::Value& arguments, const glaze::MethodResult& result);
    void handleSetSpu(const glaze::Value& arguments, const glaze::MethodResult& result);
    void handleSelectTrack(const glaze::Value& arguments, TrackKind kind, const glaze::MethodResult& result);
    void handleGetTracksInfo(const glaze::Value&, const glaze::MethodResult& result);
    void handleRequestTitle(const glaze::Value&, const glaze::MethodResult& result);
    void handleAdjustVolumeCatalyst(const glaze::Value& arguments, const glaze::MethodResult& result);
    void handleEnableMultiView(const glaze::Value&, const glaze::MethodResult& result);
    void handleDisableMultiView(const glaze::Value&, const glaze::MethodResult& result);
    void handleMvAddStream(const glaze::Value& arguments, const glaze::MethodResult& result);
    void handleMvReplaceActive(const glaze::Value& arguments, const glaze::MethodResult& result);
    void handleMvSetActiveIndex(const glaze::Value& arguments, const glaze::MethodResult& result);
    void handleMvSwapTiles(const glaze::Value& arguments, const glaze::MethodResult& result);
    void handleMvRemoveActive(const glaze::Value&, const glaze::MethodResult& result);
    void handleMvPromoteActiveAndExit(const glaze::Value&, const glaze::MethodResult& result);
    void handleMvEnterFullscreen(const glaze::Value&, const glaze::MethodResult& result);
    void handleMvExitFullscreen(const glaze::Value&, const glaze::MethodResult& result);
    void handleMvTogglePlayPause(const glaze::Value&, const glaze::MethodResult& result);
    void handleShowToast(const glaze::Value& arguments, const glaze::MethodResult& result);
    void handleLaunchVLCExternally(const glaze::Value& arguments, const glaze::MethodResult& result);
    void handleDebugInputLatency(const glaze::Value& arguments, const glaze::MethodResult& result);

    void setupMultiView();
    void syncVideoGeometry();
    void vlcLogReceived(const std::vector<PlayerLogDelivery>& deliveries);
    void mainPlayerCommand(std::function<void(VlcPlayer&)> command);
    bool eventFilter(QObject* watched, QEvent* event) override;

    static const std::vector<Route>& routes();

    // Holds this object and so outlives it; gives the window id and emits shutDownFinished.
    MacPlayerBridge& owner;
    // May be null: the bridge then has no channel, hears no calls and drops its events.
    glaze::BinaryMessenger* messenger;
    // The host and the UI view come from the setup and are not owned here. The guarded pointers
    // turn null when Qt destroys the widgets, so they are tested before use.
    QPointer<QWidget> videoHost;
    QPointer<QWidget> glazeView;
    // Made here as a child of the host; null without a host and after shutdown().
    QPointer<VideoView> videoView;
    // Over the video host, which lies under the whole UI view.
    QPointer<LayerRedraw> layerRedraw;
    // Optional: without it nothing is remembered from one bridge to the next, and the built-in
    // starting values apply.
    glaze::PreferencesStore* hostDefaults;
    const bool isMasterWindow;
    std::shared_ptr<glaze::MethodChannel> channel;
    // The lasting strong reference, until shutdown() moves it into the queue's closing job. A job
    // locks its weak pointer just for the time it runs.
    std::shared_ptr<PlayerCore> core = std::make_shared<PlayerCore>();
    // Runs one job at a time in the order queued, so a stop, a new media and a seek take effect in
    // the order the app sent them.
    SerialQueue queue{QStringLiteral("org.korvid.vlc")};

    // Jobs get copies of the values they need and never read these fields, which the GUI thread
    // may change while a job waits.
    QString currentUrl;
    QString currentTitle;
    // Goes into each media's options. The stored value replaces it in the constructor,
    // setUserAgent later on.
    QString userAgent = QStringLiteral("Korvid");
    std::optional<QString> currentOriginalUrl;
    std::optional<LocalProxyDescriptor> currentLocalProxy;
    bool lastLocalProxyWasEnabled = false;
    // Kept while the overlay is hidden, so that showGlazeView brings back the level last asked
    // for.
    double desiredGlazeAlpha = 1.0;
    bool glazeOverlaySuppressed = false;
    // The lowest opacity the UI view is given, also when it is hidden: a request for 0.0 ends as
    // 0.05.
    static constexpr double kMinimalVisibleAlpha = 0.05;
    bool videoFollowsHost = true;  // until resizeVLC gives the view a frame of its own
    bool shutDown = false;

    // Used when the services bring no clock. It must stay declared ahead of `clock`, which may
    // refer to it, because members are initialised in the order of their declaration.
    glaze::SystemClock systemClock;
    const glaze::Clock& clock;
    ProgramLauncher launcher;
    // Null when there is no video host, so each use tests it first.
    std::unique_ptr<MultiViewController> multiView;
    NativeMultiViewStore emptyStore{MultiViewController::kMaxTiles};
    QPointer<VideoGeometrySync> geometrySync;
    QPointer<HostNotices> notices;
    // Emptied when the receiver is taken out, so that it is removed once.
    std::optional<int> logReceiverId;
};

// The order of the steps matters. The player comes first, because the video view shows its frames
// and the multi-view link takes its address. The method channel comes near the end, when the parts
// that a call can reach exist.
MacPlayerBridge::Impl::Impl(MacPlayerBridge& bridge, const PlayerBridgeSetup& setup,
                            const PlayerBridgeServices& services)
    : owner(bridge),
      messenger(setup.messenger),
      videoHost(setup.videoHost),
      glazeView(setup.glazeView),
      hostDefaults(setup.hostDefaults),
      isMasterWindow(setup.isMasterWindow),
      clock(services.clock ? *services.clock : systemClock),
      launcher(services.launcher ? services.launcher : detachedProgramLauncher())
{
    // Stored values replace the built-in ones; a stored agent that is not a text is passed over.
    if (hostDefaults) {
        const auto defaults = hostDefaults->snapshot();
        if (auto agent = defaults.find(QStringLiteral("userAgent"));
            agent != defaults.end() && agent->second.isString())
            userAgent = agent->second.string();
        if (auto proxy = defaults.find(QStringLiteral("lastLocalProxyEnabled")); proxy != defaults.end())
            lastLocalProxyWasEnabled = proxy->second.toBool();
    }
    // The main player always announces the product name; the stored agent goes into each media's options.
    core->player = NativeVLCFactory::makeMediaPlayer(QStringLiteral("Korvid"), true);
    setupOriginalPlayerView();
    setupMultiView();
    // Without a UI view there is nothing to lay a notice over: showToast is then answered but
    // shows nothing.
    if (glazeView)
        notices = new HostNotices(glazeView, clock, this);
    // Engine messages of every player in the process come to the newest window.
    logReceiverId = PlayerLogIntake::shared().addReceiver(
        this, clock, [this](const std::vector<PlayerLogDelivery>& deliveries) { vlcLogReceived(deliveries); });
    core->player->setEventHandler([this](const PlayerEvent& event) {
        // libVLC's thread: hand the event to the GUI thread and nothing else.
        QMetaObject::invokeMethod(
            this, [this, event] { handlePlayerEvent(event); }, Qt::QueuedConnection);
    });
    glaze::printLine(QStringLiteral("🎥 MacPlayerBridge initialized with dedicated video view"));
    NativeLogger::info(QStringLiteral("MacPlayerBridge initialized - waiting for Glaze to restore playback"));
    if (messenger) {
        channel = std::make_shared<glaze::MethodChannel>(*messenger, NativeChannel::method());
        channel->setMethodCallHandler(
            [self = QPointer<Impl>(this)](const glaze::MethodCall& call, glaze::MethodResult result) {
                // The guarded pointer covers a call that arrives after this object has gone; such
                // a call is dropped.
                if (self)
                    self->handle(call, result);
            });
    }
    // Applies the starting opacity, which also tells the video views whether they are seen through
    // a translucent view.
    updateGlazeOverlayPresentation();
}

void MacPlayerBridge::Impl::setupOriginalPlayerView()
{
    // Without a host the bridge goes on answering calls, but it gets no view, no redraw helper
    // and, as a result, no multi-view.
    if (!videoHost) {
        NativeLogger::error(QStringLiteral("Missing containerView for original player setup"));
        return;
    }
    videoView = new VideoView(core->player->frames(), videoHost);
    videoView->setGeometry(videoHost->rect());
    videoView->lower();
    videoView->show();
    layerRedraw = new LayerRedraw(videoHost);
    // Resizes of the host now arrive in eventFilter(), which keeps the view as large as the host.
    videoHost->installEventFilter(this);
    glaze::printLine(QStringLiteral("🎥 Added VLC video view positioned below other views for proper z-ordering"));
    NativeLogger::info(QStringLiteral("Original player view created and configured (Windows pattern)"));
}

// The window's one video view follows the host at once (a single move); the multi-view grid follows through the
// geometry sync, which spaces resize bursts.
bool MacPlayerBridge::Impl::eventFilter(QObject* watched, QEvent* event)
{
    // In multi-view the grid decides where things lie, and after resizeVLC the view has a frame
    // set by the app. A resize of the host must overwrite neither.
    if (watched == videoHost && event->type() == QEvent::Resize && videoFollowsHost &&
        !(multiView && multiView->isMultiViewMode()))
        followVideoHost();
    // The event is only watched; the host still gets it.
    return false;
}

// Links the controller to this window. The callbacks read the fields when they are called, so the
// controller sees the address, title and agent of that moment. They hold `this` plainly, which
// works because the controller is a member and goes with the bridge.
void MacPlayerBridge::Impl::setupMultiView()
{
    if (!videoHost || !videoView)
        return;
    MultiViewBridgeLink link;
    link.container = videoHost;
    link.mainView = videoView;
    // A plain pointer: core goes on owning the player, and shutdown() turns multi-view off before
    // it gives core away.
    link.mainPlayer = core->player.get();
    // The tiles share the window's queue, so their work and the main player's run in one common
    // order.
    link.queue = &queue;
    link.clock = &clock;
    link.mainPlayerCommand = [this](std::function<void(VlcPlayer&)> command) {
        mainPlayerCommand(std::move(command));
    };
    link.userAgent = [this] {
        return userAgent;
    };
    link.currentUrl = [this] {
        return currentUrl;
    };
    link.currentTitle = [this] {
        return currentTitle;
    };
    // Lets the controller replace the window's current address and title, which getPlayerState and
    // the title queries then report.
    link.adoptStream = [this](const QString& url, const QString& title) {
        currentUrl = url;
        currentTitle = title;
    };
    // Also drops a frame set by resizeVLC: the main view fills the host again and follows it from
    // then on.
    link.restoreMainVideo = [this] {
        videoFollowsHost = true;
        followVideoHost();
    };
    multiView = std::make_unique<MultiViewController>(std::move(link));
    geometrySync = new VideoGeometrySync(videoHost, clock, [this] { syncVideoGeometry(); });
}

void MacPlayerBridge::Impl::syncVideoGeometry()
{
    // The grid goes first. Outside multi-view, a frame that the app set itself is left untouched.
    if (multiView && multiView->isMultiViewMode())
        multiView->updateGridLayout();
    else if (videoFollowsHost)
        followVideoHost();
}

void MacPlayerBridge::Impl::mainPlayerCommand(std::function<void(VlcPlayer&)> command)
{
    // For commands that owe no reply: when the core has gone by the time the job runs, the command
    // is dropped silently.
    queue.async([weak = std::weak_ptr(core), command = std::move(command)] {
        if (auto c = weak.lock())
            command(*c->player);
    });
}

// GUI thread: what the log intake handed over. Lines are written here, at the bridge's own place.
void MacPlayerBridge::Impl::vlcLogReceived(const std::vector<PlayerLogDelivery>& deliveries)
{
    for (const PlayerLogDelivery& delivery : deliveries) {
        // Line and error are independent: an empty line writes nothing, and an error that comes
        // with it is still passed on.
        if (!delivery.line.isEmpty())
            NativeLogger::log(delivery.level, delivery.line, bridgeContext());
        if (delivery.vlcError) {
            // Posted, so the lines of this delivery round are all written before the app hears of
            // an error. The bridge may shut down in between, hence the test inside.
            onMain([self = QPointer<Impl>(this), error = *delivery.vlcError] {
                if (self && self->alive())
                    self->send(AppMethod::onVLCError(), error);
            });
        }
    }
}

void MacPlayerBridge::Impl::followVideoHost()
{
    // The view is a child of the host, so the host's rect() is already in the view's parent
    // coordinates.
    if (videoView && videoHost)
        videoView->setGeometry(videoHost->rect());
}

// Brings the screen in line with desiredGlazeAlpha and glazeOverlaySuppressed. It takes no
// arguments, so whoever changes one of the two fields has to call it afterwards.
void MacPlayerBridge::Impl::updateGlazeOverlayPresentation()
{
    if (!glazeView)
        return;
    // Hiding is done by opacity alone; the widget itself stays shown.
    glazeView->setVisible(true);
    // A wish of 0.3 gives 0.3, or 0.05 while suppressed; a wish of 0.02 gives 0.05 in both cases.
    const double alpha =
        std::max(glazeOverlaySuppressed ? kMinimalVisibleAlpha : desiredGlazeAlpha, kMinimalVisibleAlpha);
    if (alpha >= 1.0) {
        // Qt deletes the installed effect here, so the next translucent level has to make a new
        // one.
        glazeView->setGraphicsEffect(nullptr);
    } else {
        // An effect that is already in place is kept and just gets the new opacity; a new one is
        // made on the first step away from full opacity.
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(glazeView->graphicsEffect());
        if (!effect) {
            effect = new QGraphicsOpacityEffect(glazeView);
            glazeView->setGraphicsEffect(effect);
        }
        effect->setOpacity(alpha);
    }
    // The single view and the tiles are both told, since either may be on screen now or after the
    // next switch of mode.
    if (videoView)
        videoView->setSeenThroughTranslucentView(alpha < 1.0);
    if (multiView)
        multiView->setSeenThroughTranslucentView(alpha < 1.0);
    // The UI view's own update() leaves out its opaque children, whose pixels on screen would keep the old
    // opacity.
    if (layerRedraw)
        layerRedraw->redrawAll();
    // Never raised or activated here: the change comes from this window's own app (a movie that ended, a sheet
    // closing), while the user may be typing in another window.
    if (!glazeOverlaySuppressed)
        return;
    // A hidden overlay must not keep the keyboard: its window's focused widget gives up the focus.
    if (QWidget* focused = glazeView->window()->focusWidget())
        focused->clearFocus();
}

void MacPlayerBridge::Impl::send(const QString& method, glaze::Value arguments)
{
    // Without a messenger there is no channel, and the event is dropped.
    if (channel)
        invokeOnMain(channel, method, std::move(arguments));
}

// GUI thread, in the order the player reported.
void MacPlayerBridge::Impl::handlePlayerEvent(const PlayerEvent& event)
{
    // State changes are dealt with completely in this block; what comes after it treats the event
    // as a time report.
    if (event.kind == PlayerEvent::Kind::StateChanged) {
        // An address that gives no stream in time (a server that answers and then sends nothing) fails like one
        // that cannot be opened.
        if (event.state == PlayerState::Opening && core) {
            // The number of openings is taken now and travels with the timer. When another media
            // has been opened in the meantime, the timer still carries the older number, so it can
            // be told from the current opening.
            clock.singleShot(VlcPlayer::kOpenTimeoutMs, this, [this, opening = core->player->openings()] {
                // The timer fires on the GUI thread, so the player call goes to the queue. After a
                // shutdown the weak pointer is empty and nothing happens.
                queue.async([weak = std::weak_ptr(core), opening] {
                    if (auto c = weak.lock())
                        c->player->failUnopened(opening);
                });
            });
        }
        // Only a media that really ended is an end: a stop command or a media switch is not.
        if (event.state == PlayerState::Stopped && event.mediaEnded) {
            // The app hears of the end first and gets the Stopped state after it.
            NativeLogger::info(QStringLiteral("[macOS] Sending onEndReached to Glaze for next episode handling"));
            send(AppMethod::onEndReached());
        }
        send(AppMethod::mediaPlayerStateChanged(), stateText(event.state));
        if (multiView)
            multiView->mainPlayerStateChanged(event.state);
        return;
    }
    // After shutdown the player belongs to the queue until it is released: its last reports are only passed on.
    if (!core) {
        // The event's own time is used here, because there is no core left to ask.
        send(AppMethod::mediaPlayerPositionChanged(), toInt32(event.timeMs));
        return;
    }
    // A time report doubles as the moment to look for a size request left with the frames. The
    // refresh itself is a player call and goes to the queue.
    if (core->player->frames()->takeDisplaySizeRequest()) {
        queue.async([weak = std::weak_ptr(core)] {
            if (auto c = weak.lock())
                c->player->refreshDisplaySize();
        });
    }
    // Read afresh, since the report may have waited in the GUI thread's event queue and the player
    // can be further on by now.
    const std::int64_t timeMs = core->player->timeMs();
    std::optional<std::int64_t> seekTo;
    {
        std::lock_guard lock(core->seekMutex);
        // A time above 0 is the sign that playback moves; until then the pair stays as it is.
        // Taking the position and setting the flag under one lock means that a single report gets
        // it, however many follow.
        if (core->pendingInitialSeekMs && !core->didPerformInitialSeek && timeMs > 0) {
            seekTo = core->pendingInitialSeekMs;
            core->didPerformInitialSeek = true;
            core->pendingInitialSeekMs.reset();
        }
    }
    if (seekTo) {
        NativeLogger::info(
            QStringLiteral("[macOS] mediaPlayerTimeChanged: Detected time progress. Attempting pending seek to %1 ms")
                .arg(*seekTo));
        // Queued after the lock is released. The set-media job takes the same mutex, so it is held
        // just long enough to copy the position.
        queue.async([weak = std::weak_ptr(core), position = *seekTo] {
            if (auto locked = weak.lock()) {
                locked->player->setTimeMs(position);
                NativeLogger::info(QStringLiteral("[macOS] ✅ Performed pending initial seek to %1ms").arg(position));
            }
        });
    }
    // Clamped to 32 bits, which hold about 24.8 days of milliseconds.
    send(AppMethod::mediaPlayerPositionChanged(), toInt32(timeMs));
}

void MacPlayerBridge::Impl::handle(const glaze::MethodCall& call, const glaze::MethodResult& result)
{
    // The starting value covers two cases, a name outside the vocabulary and a known name without
    // a route: both end in a warning and a null reply.
    Handler handler = &Impl::unhandled;
    if (const auto name = nativeMethodNameFromRaw(call.method)) {
        // The table is searched to its end, so if a name stood in it twice, the later row would
        // win.
        for (const Route& route : routes()) {
            if (route.name == *name)
                handler = route.handler;
        }
    }
    if (handler == &Impl::unhandled)
        NativeLogger::warning(QStringLiteral("Unhandled method: ") + call.method, bridgeContext());
    (this->*handler)(call.arguments, result);
}

void MacPlayerBridge::Impl::onQueue(const glaze::MethodResult& result, std::function<glaze::Value(PlayerCore*)> job)
{
    // The waiting job does not keep the player alive. The lock does so while the job runs, so the
    // player cannot go away in the middle of a command.
    const bool queued = queue.async([weak = std::weak_ptr(core), job = std::move(job), result] {
        const auto locked = weak.lock();
        result.success(job(locked.get()));
    });
    if (!queued)
        result.success(job(nullptr));
}

void MacPlayerBridge::Impl::onQueueCommand(const glaze::MethodResult& result, std::function<void(VlcPlayer&)> command)
{
    // Wraps the command into a job with a null reply, which leaves handlers to write just the
    // player call; the test for a missing core is made here for all of them.
    onQueue(result, [command = std::move(command)](PlayerCore* c) {
        if (c)
            command(*c->player);
        return glaze::Value();
    });
}

void MacPlayerBridge::Impl::onQueueWithInteger(const glaze::Value& arguments, const QString& key,
                                               const glaze::MethodResult& result,
                                               std::function<void(VlcPlayer&, std::int64_t)> command)
{
    const auto value = integerValue(arguments[key]);
    // A missing key, a text and a fraction such as 2.5 all count as no integer.
    if (!value) {
        result.success();
        return;
    }
    onQueueCommand(result,
                   [command = std::move(command), value = *value](VlcPlayer& player) { command(player, value); });
}

void MacPlayerBridge::Impl::onMainQuery(const glaze::MethodResult& result, std::function<glaze::Value(Impl&)> query,
                                        glaze::Value gone)
{
    onMain([self = QPointer<Impl>(this), result, query = std::move(query), gone = std::move(gone)] {
        // Tested when the query runs, not when it is posted. A query is therefore called with a
        // live core and may use it without a test of its own.
        result.success(self && self->alive() ? query(*self) : gone);
    });
}

void MacPlayerBridge::Impl::unhandled(const glaze::Value&, const glaze::MethodResult& result)
{
    // Null and not an error, so a call the host does not know does not fail in the app. handle()
    // also compares with this member's address to find out that a name has no route.
    result.success();
}

void MacPlayerBridge::Impl::handlePlay(const glaze::Value&, const glaze::MethodResult& result)
{
    onQueueCommand(result, [](VlcPlayer& player) { player.play(); });
}

void MacPlayerBridge::Impl::handlePause(const glaze::Value&, const glaze::MethodResult& result)
{
    onQueueCommand(result, [](VlcPlayer& player) { player.pause(); });
}

void MacPlayerBridge::Impl::handleStop(const glaze::Value&, const glaze::MethodResult& result)
{
    // releaseResources is routed here as well: it stops playback but keeps the player for the next
    // media.
    onQueueCommand(result, [](VlcPlayer& player) { player.stop(); });
}

void MacPlayerBridge::Impl::handlePlayPause(const glaze::Value&, const glaze::MethodResult& result)
{
    // The state is read inside the job, so commands queued earlier have run by then.
    onQueueCommand(result, [](VlcPlayer& player) { player.isPlaying() ? player.pause() : player.play(); });
}

void MacPlayerBridge::Impl::handleToggleMute(const glaze::Value&, const glaze::MethodResult& result)
{
    // Muting sets the volume to 0 and does not remember the level before, so unmuting sets 50. An
    // unknown volume counts as 0 and therefore becomes 50.
    onQueueCommand(result, [](VlcPlayer& player) { player.setVolume(player.volume().value_or(0) > 0 ? 0 : 50); });
}

void MacPlayerBridge::Impl::handleSetVolume(const glaze::Value& arguments, const glaze::MethodResult& result)
{
    onQueueWithInteger(arguments, QStringLiteral("level"), result,
                       [](VlcPlayer& player, std::int64_t level) { player.setVolume(toInt32(level)); });
}

void MacPlayerBridge::Impl::handleGetVolume(const glaze::Value&, const glaze::MethodResult& result)
{
    // 100 is the answer when the player knows no volume and when the bridge has shut down.
    onQueue(result, [](PlayerCore* c) { return glaze::Value(c ? c->player->volume().value_or(100) : 100); });
}

void MacPlayerBridge::Impl::handleIsPlaying(const glaze::Value&, const glaze::MethodResult& result)
{
    // Asked on the GUI thread, so the reply does not wait behind a slow stop on the queue. After
    // shutdown the answer is false.
    onMainQuery(
        result, [](Impl& b) { return glaze::Value(b.core->player->isPlaying()); }, false);
}

void MacPlayerBridge::Impl::handleGetPosition(const glaze::Value&, const glaze::MethodResult& result)
{
    // 0 is the answer after shutdown; otherwise the player's own value is passed on as it is, in
    // 64 bits, unlike the clamped position events.
    onMainQuery(
        result, [](Impl& b) { return glaze::Value(b.core->player->timeMs()); }, 0);
}

void MacPlayerBridge::Impl::handleGetDuration(const glaze::Value&, const glaze::MethodResult& result)
{
    onMainQuery(
        result, [](Impl& b) { return glaze::Value(b.core->player->lengthMs()); }, 0);
}

void MacPlayerBridge::Impl::handleGetPlayerState(const glaze::Value&, const glaze::MethodResult& result)
{
    // No fallback is given, so after shutdown the app gets null and not a map. The values are read
    // one after another from a running player and may be a moment apart.
    onMainQuery(result, [](Impl& b) {
        const VlcPlayer& player = *b.core->player;
        // The state goes out as its number here, while mediaPlayerStateChanged carries it as a
        // text.
        return glaze::Value(glaze::ValueMap{
            {QStringLiteral("success"), true},
            {QStringLiteral("isPlaying"), player.isPlaying()},
            {QStringLiteral("currentUrl"), b.currentUrl},
            {QStringLiteral("currentTitle"), b.currentTitle},
            {QStringLiteral("position"), player.timeMs()},
            {QStringLiteral("duration"), player.lengthMs()},
            {QStringLiteral("state"), static_cast<int>(player.state())},
        });
    });
}

// libVLC 3 takes the input's lock for the delay and the chapter, which a synchronous stop holds: these run on
// the queue so the GUI thread never waits for it.
void MacPlayerBridge::Impl::handleSetAudioDelay(const glaze::Value& arguments, const glaze::MethodResult& result)
{
    onQueueWithInteger(arguments, QStringLiteral("delay"), result, [](VlcPlayer& player, std::int64_t delay) {
        // delay × 1000 must fit 64 bits.
        const std::int64_t limit = std::numeric_limits<std::int64_t>::max() / 1000;
        // A delay of 250 becomes 250000. Larger values stop at the limit, which is applied with
        // both signs.
        player.setAudioDelayUs(std::clamp(delay, -limit, limit) * 1000);
    });
}

void MacPlayerBridge::Impl::handleSetChapter(const glaze::Value& arguments, const glaze::MethodResult& result)
{
    onQueueWithInteger(arguments, QStringLiteral("index"), result,
                       [](VlcPlayer& player, std::int64_t index) { player.setChapter(toInt32(index)); });
}

void MacPlayerBridge::Impl::handleResize(const glaze::Value& arguments, const glaze::MethodResult& result)
{
    std::array<std::optional<std::int64_t>, 4> frame;
    const std::array<const char16_t*, 4> keys{u"x", u"y", u"width", u"height"};
    for (std::size_t i = 0; i < keys.size(); ++i)
        frame[i] = integerValue(arguments[QString::fromUtf16(keys[i])]);
    // One missing or fractional number is enough to leave the view as it is; the reply is null all
    // the same.
    if (!std::all_of(frame.begin(), frame.end(), [](const auto& v) { return v.has_value(); })) {
        result.success();
        return;
    }
    onMain([self = QPointer<Impl>(this), frame, result] {
        // The app gives the frame with the origin at the bottom left, as the platform it was written for does.
        if (self && self->alive() && self->videoView && self->videoHost) {
            const int height = toInt32(*frame[3]);
            // Turned into Qt's top-left origin: in a host 600 high, y = 100 with height 200 gives
            // 600 - 100 - 200 = 300.
            const int y = self->videoHost->height() - toInt32(*frame[1]) - height;
            // From here on resizes of the host leave the view alone, until resizeVLCFull or the
            // multi-view link's restoreMainVideo makes it follow again.
            self->videoFollowsHost = false;
            self->videoView->setGeometry(toInt32(*frame[0]), y, toInt32(*frame[2]), height);
        }
        // Sent in each case, also when the bridge or one of its widgets has gone, so the app is
        // not left waiting.
        result.success();
    });
}

void MacPlayerBridge::Impl::handleResizeFull(const glaze::Value&, const glaze::MethodResult& result)
{
    onMain([self = QPointer<Impl>(this), result] {
        if (self && self->alive()) {
            // Takes back resizeVLC: the view fills the host now and follows its later resizes.
            self->videoFollowsHost = true;
            self->followVideoHost();
        }
        result.success();
    });
}

void MacPlayerBridge::Impl::handleGetWindowInfo(const glaze::Value&, const glaze::MethodResult& result)
{
    // The owner's address serves as the window id: it differs between bridges that live at the
    // same time and means nothing once this one has gone.
    result.success(glaze::ValueMap{
        {QStringLiteral("isMasterWindow"), isMasterWindow},
        {QStringLiteral("windowId"), static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(&owner))},
    });
}

void MacPlayerBridge::Impl::handleGetCurrentMediaTitle(const glaze::Value&, const glaze::MethodResult& result)
{
    result.success(currentTitle);
}

void MacPlayerBridge::Impl::handleSetMediaTitle(const glaze::Value& arguments, const glaze::MethodResult& result)
{
    // Held in memory only; setMedia is what writes a title to the stored defaults.
    if (const glaze::Value& title = arguments[QStringLiteral("title")]; title.isString())
        currentTitle = title.string();
    result.success();
}

void MacPlayerBridge::Impl::handleSetUserAgent(const glaze::Value& arguments, const glaze::MethodResult& result)
{
    if (const glaze::Value& agent = arguments[QStringLiteral("UA")]; agent.isString()) {
        userAgent = agent.string();
        // Stored so that a bridge made later starts with this agent.
        if (hostDefaults)
            hostDefaults->set(QStringLiteral("userAgent"), userAgent);
        // The engine is told now; setMedia puts the agent into the options of the next media.
        VlcEngine::instance().setUserAgent(QStringLiteral("Korvid"), userAgent);
    }
    result.success();
}

void MacPlayerBridge::Impl::handleSetGlazeAlpha(const glaze::Value& arguments, const glaze::MethodResult& result)
{
    const glaze::Value& level = arguments[QStringLiteral("level")];
    if (!level.isNumber()) {
        result.success();
        return;
    }
    double alpha = level.toDouble();
    // NaN counts as fully opaque, because comparisons with it are false and it would slip through
    // both limits. 1.7 gives 1.0, and -0.2 gives 0.0.
    alpha = std::isnan(alpha) || alpha > 1.0 ? 1.0 : std::max(alpha, 0.0);
    onMain([self = QPointer<Impl>(this), alpha, result] {
        if (self && self->alive()) {
            self->desiredGlazeAlpha = alpha;
            // Setting a level also ends an earlier hideGlazeView; otherwise the new level would
            // stay without effect until the next showGlazeView.
            self->glazeOverlaySuppressed = false;
            self->updateGlazeOverlayPresentation();
        }
        result.success();
    });
}

void MacPlayerBridge::Impl::setGlazeVisibility(bool hidden)
{
    // Posted in the same way as opacity changes, so hiding, showing and levels take effect in the
    // order the app sent them.
    onMain([self = QPointer<Impl>(this), hidden] {
        if (self && self->alive()) {
            self->glazeOverlaySuppressed = hidden;
            self->updateGlazeOverlayPresentation();
        }
    });
}

void MacPlayerBridge::Impl::handleHideGlazeView(const glaze::Value&, const glaze::MethodResult& result)
{
    setGlazeVisibility(true);
    // The reply goes out before the posted change has run, unlike setAlphaGlazeView, which answers
    // after it.
    result.success();
}

void MacPlayerBridge::Impl::handleShowGlazeView(const glaze::Value&, const glaze::MethodResult& result)
{
    setGlazeVisibility(false);
    result.success();
}

void MacPlayerBridge::Impl::handleSearchQuery(const glaze::Value& arguments, const glaze::MethodResult& result)
{
    if (arguments.isString()) {
        // The text goes back to the app as an onSearchQuery event. It is posted, so the reply to
        // this call is given first.
        onMain([self = QPointer<Impl>(this), query = arguments.string()] {
            if (self && self->alive())
                self->send(AppMethod::onSearchQuery(), query);
        });
    }
    result.success();
}

// Checks the arguments and records the new media on the GUI thread, then lets one queued job stop
// the old media, open the new one and start it. The fields and stored defaults thus change before
// it is known whether the media opens.
void MacPlayerBridge::Impl::handleSetMedia(const glaze::Value& arguments, const glaze::MethodResult& result)
{
    if (!arguments.isMap()) {
        result.error(QStringLiteral("INVALID_ARGUMENTS"), QStringLiteral("Expected dictionary for setMedia"));
        return;
    }
    const glaze::Value& upper = arguments[QStringLiteral("URL")];
    const glaze::Value& lower = arguments[QStringLiteral("url")];
    // "URL" goes before "url". When neither is a text the address stays empty, and the next test
    // refuses it.
    const QString address = upper.isString() ? upper.string() : lower.isString() ? lower.string() : QString();
    // Strict parsing refuses a malformed address, where QUrl's tolerant mode would try to mend it.
    if (address.trimmed().isEmpty() || !QUrl(address, QUrl::StrictMode).isValid()) {
        result.error(QStringLiteral("INVALID_URL"), QStringLiteral("Missing URL for setMedia"));
        return;
    }
    // Like the tests above, this returns before a field or a stored default has changed, so a
    // refused call leaves the data of the current media as it was.
    if (!playableAddress(address)) {
        result.error(QStringLiteral("INVALID_URL"),
                     QStringLiteral("Only http, https, rtsp, rtp, udp, rtmp and mms addresses can be played"));
        return;
    }
    // Only logged: an unexpected profile does not keep the media from playing.
    if (const glaze::Value& profile = arguments[QStringLiteral("playerProfile")]; profile.isString()) {
        const QString expected = QStringLiteral("macos_native");
        NativeLogger::info(profile.string() == expected
                               ? QStringLiteral("[setMedia] Player profile matches (%1)").arg(expected)
                               : QStringLiteral("[setMedia] ⚠️ Unexpected player profile '%1' (expected '%2')")
                                     .arg(profile.string(), expected));
    }
    const bool proxyFlag = arguments[QStringLiteral("localVodProxyEnabled")].toBool();
    const glaze::Value& proxyArguments = arguments[QStringLiteral("localProxy")];
    std::optional<LocalProxyDescriptor> descriptor;
    // Asks for the key and not for a usable value, so a `localProxy` sent as null is logged as one
    // that failed to parse.
    if (arguments.map().contains(QStringLiteral("localProxy"))) {
        descriptor = LocalProxyDescriptor::fromValue(proxyArguments);
        if (descriptor) {
            NativeLogger::info(QStringLiteral("[setMedia] Local proxy enabled (id: %1, host: %2:%3) original: %4")
                                   .arg(descriptor->mediaId, descriptor->host, QString::number(descriptor->port),
                                        maskHostCredentials(descriptor->originalUrl)));
        } else {
            // The whole dump is masked, because the addresses can stand anywhere in arguments that
            // did not parse.
            NativeLogger::info(QStringLiteral("[setMedia] Local proxy args were supplied but failed to parse: ") +
                               maskHostCredentials(QString::fromStdString(glaze::valueToJson(proxyArguments).dump())));
        }
    } else if (proxyFlag) {
        NativeLogger::info(QStringLiteral("[setMedia] Local proxy flag was set but no descriptor supplied"));
    }
    currentLocalProxy = descriptor;
    const glaze::Value& original = arguments[QStringLiteral("originalUrl")];
    // Finds the address behind the proxy: the `originalUrl` argument first, then the descriptor's,
    // and without both the playback address itself.
    const QString sourceAddress = original.isString() ? original.string()
                                  : descriptor        ? descriptor->originalUrl
                                                      : address;
    currentOriginalUrl = sourceAddress;
    // One of the two is enough: the flag alone, or a descriptor that parsed without the flag.
    const bool proxyInUse = proxyFlag || descriptor.has_value();
    lastLocalProxyWasEnabled = proxyInUse;
    // The address as it will be played, which can be the local proxy's; getPlayerState reports
    // this one.
    currentUrl = address;
    // The defaults hold the source address only with its credentials masked.
    const QString maskedSource = maskHostCredentials(sourceAddress);
    if (hostDefaults) {
        hostDefaults->set(QStringLiteral("lastLocalProxyEnabled"), proxyInUse);
        // Both entries get the source and not the playback address, which may belong to a proxy
        // running only for now.
        hostDefaults->set(QStringLiteral("currentUrl"), maskedSource);
        hostDefaults->set(QStringLiteral("currentOriginalUrl"), maskedSource);
    }
    NativeLogger::info(QStringLiteral("[setMedia] Persisted lastLocalProxyEnabled=%1")
                           .arg(proxyInUse ? QStringLiteral("true") : QStringLiteral("false")));
    // A call without a text title leaves the earlier title in place, in memory and in the
    // defaults.
    if (const glaze::Value& title = arguments[QStringLiteral("title")]; title.isString()) {
        currentTitle = title.string();
        if (hostDefaults)
            hostDefaults->set(QStringLiteral("currentTitle"), currentTitle);
    }
    const std::optional<std::int64_t> requestedCache = integerValue(arguments[QStringLiteral("networkCacheMs")]);
    // Built now from the agent of this moment, so a setUserAgent that comes while the job waits
    // does not change this media.
    const MediaOptions options =
        NativeVLCFactory::getOptimalMediaOptions(userAgent, NativeVLCFactory::networkCacheMsFor(requestedCache));
    const std::optional<std::int64_t> seek = integerValue(arguments[QStringLiteral("initialSeekPositionMs")]);
    // A start below 1 ms means the beginning: 0 and negative positions store no seek.
    const std::optional<std::int64_t> initialSeek = seek && *seek >= 1 ? seek : std::nullopt;

    // Replies from inside the job instead of going through onQueue, because it may have to answer
    // with an error. The job takes copies, so a second setMedia can change the fields while this
    // one waits.
    const bool queued = queue.async([weak = std::weak_ptr(core), address, options, initialSeek, result] {
        const auto c = weak.lock();
        if (!c) {
            result.success();
            return;
        }
        // The player has stopped when stop() returns (it reports Stopped itself): the new media follows at once.
        c->player->stop();
        // A refused address leaves the player stopped and the seek pair untouched; the error is
        // then the one reply.
        if (!c->player->setMedia(address, options)) {
            result.error(QStringLiteral("MEDIA_CREATION_FAILED"), QStringLiteral("URL failed"));
            return;
        }
        {
            // Written before play(), so the first time report of the new media already finds its
            // start position. Both values change under one lock, because the GUI thread reads them
            // together.
            std::lock_guard lock(c->seekMutex);
            c->didPerformInitialSeek = false;
            c->pendingInitialSeekMs = initialSeek;
        }
        if (initialSeek)
            NativeLogger::info(
                QStringLiteral("[setMedia] Stored initial seek position %1ms to be performed after playback starts")
                    .arg(*initialSeek));
        // The success reply that follows means that play was asked for. Whether the stream opens
        // is told later by the state events.
        c->player->play();
        result.success();
    });
    // A closed queue never runs the job, so the reply it would have sent is given here.
    if (!queued)
        result.success();
}

void MacPlayerBridge::Impl::handleSeek(const glaze::Value& arguments, const glaze::MethodResult& result)
{
    const auto position = integerValue(arguments[QStringLiteral("positionMs")]);
    // An error, where the commands that use onQueueWithInteger answer null for a missing number.
    // seek, seekTo and seekToInitialPosition all share this handler.
    if (!position) {
        result.error(QStringLiteral("INVALID_ARGUMENTS"), QStringLiteral("Expected positionMs"));
        return;
    }
    onQueueCommand(result, [position = *position](VlcPlayer& player) { player.setTimeMs(position); });
}

void MacPlayerBridge::Impl::handleSelectTrack(const glaze::Value& arguments, TrackKind kind,
                                              const glaze::MethodResult& result)
{
    onQueueWithInteger(arguments, QStringLiteral("index"), result, [kind](VlcPlayer& player, std::int64_t index) {
        player.selectTrack(kind, toInt32(index));
        // The app chooses tracks by their listed position: report what libVLC plays now, by the same positions.
        QStringList listed;
        // Gives the log a text such as "3 (eng), 5 (deu)", in the order getTracksInfo lists them,
        // so an index from the app can be matched by counting.
        for (const TrackInfo& track : player.tracks(kind))
            listed << QStringLiteral("%1 (%2)").arg(track.id).arg(track.language);
        NativeLogger::info(QStringLiteral("[selectTrack] %1 tracks: %2; selected: %3")
                               .arg(trackKindText(kind), listed.join(QStringLiteral(", ")))
                               .arg(player.selectedTrack(kind)));
    });
}

void MacPlayerBridge::Impl::handleSetAudioTrack(const glaze::Value& arguments, const glaze::MethodResult& result)
{
    handleSelectTrack(arguments, TrackKind::Audio, result);
}

void MacPlayerBridge::Impl::handleSetVideoTrack(const glaze::Value& arguments, const glaze::MethodResult& result)
{
    handleSelectTrack(arguments, TrackKind::Video, result);
}

void MacPlayerBridge::Impl::handleSetSpu(const glaze::Value& arguments, const glaze::MethodResult& result)
{
    // Text tracks are those that getTracksInfo lists under subtitleTracks.
    handleSelectTrack(arguments, TrackKind::Text, result);
}

// libVLC 3 reads track lists under the input's lock: queued, like the commands, to keep the GUI thread free.
void MacPlayerBridge::Impl::handleGetTracksInfo(const glaze::Value&, const glaze::MethodResult& result)
{
    onQueue(result, [](PlayerCore* c) {
        // Null after shutdown, which the app can tell from a map with three empty lists.
        if (!c)
            return glaze::Value();
        return glaze::Value(glaze::ValueMap{
            {QStringLiteral("audioTracks"), trackList(c->player->tracks(TrackKind::Audio))},
            {QStringLiteral("subtitleTracks"), trackList(c->player->tracks(TrackKind::Text))},
            {QStringLiteral("videoTracks"), trackList(c->player->tracks(TrackKind::Video))},
        });
    });
}

void MacPlayerBridge::Impl::handleRequestTitle(const glaze::Value&, const glaze::MethodResult& result)
{
    // Null when no title is set, where getCurrentMediaTitle gives an empty text.
    onMainQuery(result,
                [](Impl& b) { return b.currentTitle.isEmpty() ? glaze::Value() : glaze::Value(b.currentTitle); });
}

void MacPlayerBridge::Impl::handleAdjustVolumeCatalyst(const glaze::Value& arguments, const glaze::MethodResult& result)
{
    const auto delta = integerValue(arguments[QStringLiteral("delta")]);
    if (!delta) {
        result.success();
        return;
    }
    // Reading, adding and setting happen in one job, so no other volume command on this queue can
    // come in between.
    onQueue(result, [delta = *delta](PlayerCore* c) {
        if (!c)
            return glaze::Value();
        const std::optional<int> current = c->player->volume();
        // 95 with a delta of 10 gives 100, and 5 with -10 gives 0. An unknown volume is reckoned
        // as 50.
        const auto level = static_cast<int>(std::clamp<std::int64_t>(current.value_or(50) + delta, 0, 100));
        // With an unknown volume nothing is set, and the level in the reply is only the reckoned
        // one.
        if (current)
            c->player->setVolume(level);
        return glaze::Value(level);
    });
}

void MacPlayerBridge::Impl::handleEnableMultiView(const glaze::Value&, const glaze::MethodResult& result)
{
    // Without a video host there is no controller; this and the other multi-view commands then
    // answer false. They act directly on the GUI thread, so the reply carries the outcome.
    result.success(multiView && multiView->enableMultiView());
}

void MacPlayerBridge::Impl::handleDisableMultiView(const glaze::Value&, const glaze::MethodResult& result)
{
    result.success(multiView && multiView->disableMultiView());
}

// The reply says whether a tile was added: a full grid or multi-view being off add nothing.
void MacPlayerBridge::Impl::handleMvAddStream(const glaze::Value& arguments, const glaze::MethodResult& result)
{
    const glaze::Value& url = arguments[QStringLiteral("url")];
    const glaze::Value& name = arguments[QStringLiteral("name")];
    // Read from left to right: the controller is asked only when both arguments are texts, and
    // false covers a bad argument as well as a refused tile.
    result.success(url.isString() && name.isString() && multiView &&
                   multiView->mvAddStream(url.string(), name.string()));
}

void MacPlayerBridge::Impl::handleMvReplaceActive(const glaze::Value& arguments, const glaze::MethodResult& result)
{
    const glaze::Value& url = arguments[QStringLiteral("url")];
    const glaze::Value& name = arguments[QStringLiteral("name")];
    if (!url.isString() || !name.isString()) {
        result.success(false);
        return;
    }
    result.success(multiView && multiView->mvReplaceActive(url.string(), name.string()));
}

void MacPlayerBridge::Impl::handleMvSetActiveIndex(const glaze::Value& arguments, const glaze::MethodResult& result)
{
    const auto index = integerValue(arguments[QStringLiteral("index")]);
    // Clamping keeps a wild index out of range: 4294967296 would become 0 in a plain cast and pick
    // the first tile.
    result.success(index && multiView && multiView->setActiveIndex(toInt32(*index)));
}

// The reply says whether the tiles changed places.
void MacPlayerBridge::Impl::handleMvSwapTiles(const glaze::Value& arguments, const glaze::MethodResult& result)
{
    const auto from = integerValue(arguments[QStringLiteral("from")]);
    const auto to = integerValue(arguments[QStringLiteral("to")]);
    // A missing or fractional position on either side leaves the tiles alone and answers false.
    result.success(from && to && multiView && multiView->swapTiles(toInt32(*from), toInt32(*to)));
}

void MacPlayerBridge::Impl::handleMvRemoveActive(const glaze::Value&, const glaze::MethodResult& result)
{
    result.success(multiView && multiView->mvRemoveActive());
}

void MacPlayerBridge::Impl::handleMvPromoteActiveAndExit(const glaze::Value&, const glaze::MethodResult& result)
{
    result.success(multiView && multiView->mvPromoteActiveAndExit());
}

void MacPlayerBridge::Impl::handleMvEnterFullscreen(const glaze::Value&, const glaze::MethodResult& result)
{
    result.success(multiView && multiView->mvEnterFullscreen());
}

// Leaves the full-screen tile for the grid, or, without one, multi-view itself.
void MacPlayerBridge::Impl::handleMvExitFullscreen(const glaze::Value&, const glaze::MethodResult& result)
{
    result.success(multiView && multiView->mvExitFullscreen());
}

void MacPlayerBridge::Impl::handleMvTogglePlayPause(const glaze::Value&, const glaze::MethodResult& result)
{
    result.success(multiView && multiView->mvTogglePlayPause());
}

void MacPlayerBridge::Impl::handleShowToast(const glaze::Value& arguments, const glaze::MethodResult& result)
{
    // Masked before it is shown, because a message may quote a stream address. The reply is null
    // whether or not a notice appeared.
    if (const glaze::Value& message = arguments[QStringLiteral("message")]; message.isString() && notices)
        notices->showToast(maskHostCredentials(message.string()));
    result.success();
}

// Only addresses the player itself may open go to the external player, as one argument and never through a
// shell.
void MacPlayerBridge::Impl::handleLaunchVLCExternally(const glaze::Value& arguments, const glaze::MethodResult& result)
{
    const glaze::Value& url = arguments[QStringLiteral("url")];
    // The program is started only after both tests have passed. False covers a missing text, a
    // refused address and a failed start alike.
    result.success(url.isString() && playableAddress(url.string()) && launchVlcExternally(url.string(), launcher));
}

void MacPlayerBridge::Impl::handleDebugInputLatency(const glaze::Value& arguments, const glaze::MethodResult& result)
{
    // The full name is needed: inside this class the plain one means this member function.
    result.success(korvid::host::handleDebugInputLatency(arguments, clock));
}

// Built on the first call and then shared by all bridges, which works because the rows hold member
// pointers and no object. A new host method needs a row here besides its handler.
const std::vector<MacPlayerBridge::Impl::Route>& MacPlayerBridge::Impl::routes()
{
    using N = NativeMethodName;
    // Names of the vocabulary missing here (those without a host handler) are answered as unhandled.
    static const std::vector<Route> table{
        {N::play, &Impl::handlePlay},
        {N::pause, &Impl::handlePause},
        {N::stop, &Impl::handleStop},
        {N::releaseResources, &Impl::handleStop},
        {N::playPause, &Impl::handlePlayPause},
        {N::toggleMute, &Impl::handleToggleMute},
        {N::setVolume, &Impl::handleSetVolume},
        {N::getVolume, &Impl::handleGetVolume},
        {N::isPlaying, &Impl::handleIsPlaying},
        {N::getPosition, &Impl::handleGetPosition},
        {N::getDuration, &Impl::handleGetDuration},
        {N::getPlayerState, &Impl::handleGetPlayerState},
        {N::setAudioDelay, &Impl::handleSetAudioDelay},
        {N::setChapter, &Impl::handleSetChapter},
        {N::resizeVLC, &Impl::handleResize},
        {N::resizeVLCFull, &Impl::handleResizeFull},
        {N::getWindowInfo, &Impl::handleGetWindowInfo},
        {N::getCurrentMediaTitle, &Impl::handleGetCurrentMediaTitle},
        {N::setMediaTitle, &Impl::handleSetMediaTitle},
        {N::setUserAgent, &Impl::handleSetUserAgent},
        {N::setAlphaGlazeView, &Impl::handleSetGlazeAlpha},
        {N::hideGlazeView, &Impl::handleHideGlazeView},
        {N::showGlazeView, &Impl::handleShowGlazeView},
        {N::handleSearchQuery, &Impl::handleSearchQuery},
        {N::setMedia, &Impl::handleSetMedia},
        {N::seek, &Impl::handleSeek},
        {N::seekTo, &Impl::handleSeek},
        {N::seekToInitialPosition, &Impl::handleSeek},
        {N::setAudioTrack, &Impl::handleSetAudioTrack},
        {N::setVideoTrack, &Impl::handleSetVideoTrack},
        {N::setSpu, &Impl::handleSetSpu},
        {N::getTracksInfo, &Impl::handleGetTracksInfo},
        {N::requestTracks, &Impl::handleGetTracksInfo},
        {N::requestTitle, &Impl::handleRequestTitle},
        {N::adjustVolumeCatalyst, &Impl::handleAdjustVolumeCatalyst},
        {N::enableMultiView, &Impl::handleEnableMultiView},
        {N::disableMultiView, &Impl::handleDisableMultiView},
        {N::mvEnterFullscreen, &Impl::handleMvEnterFullscreen},
        {N::mvExitFullscreen, &Impl::handleMvExitFullscreen},
        {N::mvTogglePlayPause, &Impl::handleMvTogglePlayPause},
        {N::mvAddStream, &Impl::handleMvAddStream},
        {N::mvReplaceActive, &Impl::handleMvReplaceActive},
        {N::mvSetActiveIndex, &Impl::handleMvSetActiveIndex},
        {N::mvSwapTiles, &Impl::handleMvSwapTiles},
        {N::mvRemoveActive, &Impl::handleMvRemoveActive},
        {N::mvPromoteActiveAndExit, &Impl::handleMvPromoteActiveAndExit},
        {N::showToast, &Impl::handleShowToast},
        {N::launchVlcExternallyNative, &Impl::handleLaunchVLCExternally},
        {N::debugInputLatency, &Impl::handleDebugInputLatency},
    };
    return table;
}

// A closing window. The stop runs on the queue after every command already queued, and the player is released
// there too: libVLC may take a while to stop, and the GUI thread (every window's) must not wait for it. The
// player's last reports and the replies already due still reach the app while the bridge lives.
void MacPlayerBridge::Impl::shutdown()
{
    // The owner, the outer destructor and ~Impl can each call this; the first call does the work
    // and later ones return here.
    if (shutDown)
        return;
    // Set first, so GUI work that was posted earlier and runs later finds alive() false and keeps
    // away from core and the views.
    shutDown = true;
    dropIncomingCalls();
    if (logReceiverId) {
        // The receiver's callback holds `this`, so it is taken out while the object is still
        // whole.
        PlayerLogIntake::shared().removeReceiver(*logReceiverId);
        logReceiverId.reset();
    }
    // Tile players stop on the queue ahead of the window's player.
    if (multiView)
        multiView->disableMultiView();
    // Goes ahead of the views that its callback would lay out.
    delete geometrySync.data();
    if (videoHost)
        videoHost->removeEventFilter(this);
    // The view was built on the player's frames, so it is deleted while the player still exists.
    delete videoView.data();
    delete layerRedraw.data();
    // Moving core makes it null for the GUI thread at once, while the queue still owns it. Jobs
    // queued earlier can therefore lock it and do their work until the closing job lets it go.
    queue.close([this, last = std::move(core)]() mutable {
        last->player->stop();
        // Waits for a report being handed over; none comes after this, so none can reach a released bridge.
        last->player->setEventHandler({});
        // Releases the player on the queue's thread; the finished notice is posted only after
        // that.
        last.reset();
        // The bridge lives until the queue has ended (its destructor joins it), so `this` is still an object here;
        // Qt drops the posted call if the bridge goes before the GUI thread runs it.
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT owner.shutDownFinished(); }, Qt::QueuedConnection);
    });
}

// A closing window's calls are dropped unanswered (not "not implemented"): the app that sent them goes with the
// window. Jobs queued before keep their replies.
void MacPlayerBridge::Impl::dropIncomingCalls()
{
    // Registering under the same name puts an empty handler in place of the channel's own.
    if (messenger)
        messenger->setMessageHandler(NativeChannel::method(),
                                     [](const QByteArray&, glaze::BinaryMessenger::BinaryReply) {});
}

// Released before the queue ended (the owner did not wait for shutDownFinished): the GUI thread waits here for the
// queued commands and the stop.
MacPlayerBridge::Impl::~Impl()
{
    // Does nothing when the owner has shut the bridge down already; otherwise it queues the
    // closing job that finish() then waits for.
    shutdown();
    // Has to come before the members are destroyed, since the closing job still uses `this`.
    queue.finish();
    // The channel unregisters its name when it goes; calls that still come stay dropped.
    channel.reset();
    dropIncomingCalls();
}

// Passes empty services, for which Impl falls back to the system clock and the detached launcher.
MacPlayerBridge::MacPlayerBridge(const PlayerBridgeSetup& setup, QObject* parent)
    : MacPlayerBridge(setup, PlayerBridgeServices{}, parent)
{
}

MacPlayerBridge::MacPlayerBridge(const PlayerBridgeSetup& setup, const PlayerBridgeServices& services, QObject* parent)
    : QObject(parent), _impl(std::make_unique<Impl>(*this, setup, services))
{
}

MacPlayerBridge::~MacPlayerBridge()
{
    // This only hands the stop to the queue; the wait for it comes when _impl is destroyed right
    // after.
    shutdown();
}

void MacPlayerBridge::shutdown()
{
    _impl->shutdown();
}

void MacPlayerBridge::setVolumeDirectly(int volume)
{
    // Uses the same queue as the app's setVolume, so changes from both sides take effect in the
    // order they came.
    _impl->queue.async([weak = std::weak_ptr(_impl->core), volume] {
        if (auto c = weak.lock())
            c->player->setVolume(volume);
        glaze::printLine(QStringLiteral("VLC volume set directly to: %1").arg(volume));
    });
}

void MacPlayerBridge::adjustVolume(int delta, QObject* context, std::function<void(int)> done)
{
    _impl->queue.async(
        [weak = std::weak_ptr(_impl->core), delta, target = QPointer<QObject>(context), done = std::move(done)] {
            auto c = weak.lock();
            // After shutdown `done` is not called at all, whereas readVolume reports 100 in that
            // case.
            if (!c)
                return;
            const std::optional<int> current = c->player->volume();
            // Follows the rule of adjustVolumeCatalyst and should change together with it: 40 with
            // -50 gives 0, and an unknown volume is reckoned from 50 but not set.
            const int level = std::clamp(current.value_or(50) + delta, 0, 100);
            if (current)
                c->player->setVolume(level);
            // `done` runs on the GUI thread and only while `context` exists, so it may use that
            // object. With a null context it is never called.
            onMain([target, done, level] {
                if (target)
                    done(level);
            });
        });
}

void MacPlayerBridge::toggleMute()
{
    // Has to stay in step with handleToggleMute, so that muting from the host and from the app
    // gives the same levels.
    _impl->queue.async([weak = std::weak_ptr(_impl->core)] {
        if (auto c = weak.lock())
            c->player->setVolume(c->player->volume().value_or(0) > 0 ? 0 : 50);
    });
}

void MacPlayerBridge::readVolume(QObject* context, std::function<void(int)> done)
{
    _impl->queue.async(
        [weak = std::weak_ptr(_impl->core), target = QPointer<QObject>(context), done = std::move(done)] {
            auto c = weak.lock();
            // 100 is the answer for an unknown volume and after shutdown, as in getVolume.
            const int level = c ? c->player->volume().value_or(100) : 100;
            onMain([target, done, level] {
                if (target)
                    done(level);
            });
        });
}

VideoView* MacPlayerBridge::videoView() const
{
    // Null without a video host and after shutdown(); callers should not keep the pointer beyond
    // that.
    return _impl->videoView;
}

const NativeMultiViewStore& MacPlayerBridge::multiViewStore() const
{
    // The empty store is a member, so callers get a reference that is valid as long as the bridge,
    // with or without a controller.
    return _impl->multiView ? _impl->multiView->store() : _impl->emptyStore;
}

void MacPlayerBridge::forceGeometrySync()
{
    // Null without a video host and after shutdown(): the request is then dropped.
    if (_impl->geometrySync)
        _impl->geometrySync->forceGeometrySync();
}

}  // namespace korvid::host
