/*
 * Brings a window from launch to loaded sources and starts its background work. initializeApp
 * obtains the preferences store, restores settings and the source registry, and may start the
 * cache-first load; loadSources and loadSourcesAfterMainScreen start that load too and follow it
 * with startBackgroundLoading. The background part waits for a cache-first load in progress,
 * repairs gaps, then starts the EPG pass, a delayed data check with cache cleanup, and the web
 * server's auto-start. The steps share one FastStartup object, the cacheLoadFinished signal and
 * the registry in Globals. Waits bound to the window's scope end with WaitAbandoned when the
 * window closes, and the handlers let that exception through.
 */
#include "app/shell/app_startup.h"

#include "app/caches/file_cache_manager.h"
#include "app/caches/json_metadata_cache.h"
#include "app/caches/source_cache_removal.h"
#include "app/caches/unified_chunk_cache.h"
#include "app/catalogue/catalogue_pipeline.h"
#include "app/epg/epg_pipeline.h"
#include "app/foundation/error_handler.h"
#include "app/foundation/globals.h"
#include "app/foundation/provider_removal.h"
#include "app/foundation/util/async_json.h"
#include "app/foundation/watch_history.h"
#include "app/playback/native_app_communication.h"
#include "app/shell/app.h"
#include "app/shell/source_cache_cleanup.h"
#include "app/shell/ui_notification_service.h"
#include "app/shell/wiring/web_server_wiring.h"
#include "app/web_server/access_code.h"
#include "glaze/clock.h"
#include "glaze/guarded_task.h"
#include "glaze/preferences.h"
#include "glaze/scope.h"
#include "glaze/signal_wait.h"
#include "glaze/value_json.h"

#include <QNetworkAccessManager>

namespace korvid::shell {

namespace {

// cleanupOrphanedCacheFiles looks up the same key in the store's snapshot by its literal text, so
// the two spellings must stay equal.
const QString kProviderDetails = QStringLiteral("providerDetails");
const QString kHdhomerunMap = QStringLiteral("hdhomerunMap");

// Takes microseconds and drops the fraction: 1999 us gives 1 ms.
std::int64_t elapsedMs(std::int64_t fromUs, std::int64_t toUs)
{
    return (toUs - fromUs) / 1000;
}

}  // namespace

// The web server is built from _options, after the parameter has been moved into it. Members are
// initialized in declaration order, so _options must be declared before _webServer.
AppStartup::AppStartup(App& app, Options options)
    : _app(app),
      _options(std::move(options)),
      _webServer(_options.makeWebServer ? _options.makeWebServer(app.globals())
                                        : std::make_unique<WindowWebServer>(app))
{
}

AppStartup::~AppStartup() = default;

// Every call advances the counter and the reference time for D, so call it once per log line.
// Calls at 1000000, 1250000 and 1300000 us give T+0/D+0, T+250/D+250 and T+300/D+50.
QString AppStartup::logPrefix()
{
    const std::int64_t now = _app.clock().monotonicUs();
    // The first call sets both reference times to now, so the times count from the first startup
    // message and not from the construction of this object.
    if (++_prefixCounter == 1) {
        _prefixStartUs = now;
        _prefixPreviousUs = now;
    }
    const QString prefix = QStringLiteral("STARTUP: %1 - (T+%2ms, D+%3ms) - ")
                               .arg(_prefixCounter)
                               .arg(elapsedMs(_prefixStartUs, now))
                               .arg(elapsedMs(_prefixPreviousUs, now));
    _prefixPreviousUs = now;
    return prefix;
}

// The order matters: the store has to be there before playback state, settings and sources are
// read from it, and the playback state decides how the sources are loaded. An error is logged and
// thrown on to the caller, unlike in the background steps further down, which swallow theirs.
QCoro::Task<> AppStartup::initializeApp()
{
    const Logger& log = _app.logger();
    const std::int64_t startUs = _app.clock().monotonicUs();
    // Captures locals by reference; they live in the coroutine's frame, so they are still valid
    // after the awaits below. It is called on the success path and before the rethrow, but not for
    // a closed window, where describeException throws first.
    auto finished = [&] {
        log.logI(logPrefix() + QStringLiteral("initializeApp() finished. Total time: %1ms")
                                   .arg(elapsedMs(startUs, _app.clock().monotonicUs())));
    };
    try {
        log.logI(logPrefix() + QStringLiteral("initializeApp() started"));
        // The endpoint may exist already; creating it only when absent keeps the one in use.
        if (!_app.naCommModel()) {
            _app.createNativeAppCommunication();
            log.logI(logPrefix() + QStringLiteral("NativeAppCommunication created in startup"));
        } else {
            log.logI(logPrefix() + QStringLiteral("NativeAppCommunication already initialized in main()"));
        }
        _app.limitImageCache(kImageCacheMaxImages, kImageCacheMaxBytes);
        log.logI(logPrefix() + QStringLiteral("Set aggressive image cache limits: 50 images / 15MB for TV navigation"));

        // When the last attempt fails this throws, and none of the loads below run.
        co_await loadSharedPreferences();
        loadPlaybackState();
        loadHdhomerunMap();

        Globals& globals = _app.globals();
        globals.loadAppSettings();
        try {
            globals.appState().updateAppSettings(AppState::startupUpdateFrom(globals.settings));
        } catch (...) {
            // The settings hand-over is best effort: the screens read the stored settings anyway.
        }

        const bool allowPiP = globals.settings.allowPiP;
        glaze::ValueMap pipArguments;
        pipArguments.insert(QStringLiteral("enabled"), allowPiP);
        const QString pipMethod = QStringLiteral("setAllowPiP");
        // The wait is tied to the window's scope, so a reply that never comes cannot hold this
        // coroutine beyond the window's life.
        auto telling = glaze::withinScope(_app.scope(), _app.channel().call(pipMethod, std::move(pipArguments)));
        const glaze::MethodReply pip = co_await std::move(telling);
        // A failed reply is only logged and startup goes on. The error code stands in when the
        // reply carries no message.
        if (pip.isSuccess())
            log.logI(logPrefix() + QStringLiteral("Sent allowPiP=%1 to native side")
                                       .arg(allowPiP ? QStringLiteral("true") : QStringLiteral("false")));
        else
            log.logE(QStringLiteral("Failed to send allowPiP to native side: ") +
                     (pip.errorMessage.isEmpty() ? pip.errorCode : pip.errorMessage));

        log.logI(logPrefix() + QStringLiteral("Skipping VOD thumbnail worker - using AVFoundation on Apple platforms"));

        const PlaybackState& saved = globals.playbackState;
        // The cache-first load is held back when the saved playback is a non-live item: a saved
        // URL with isLiveStream false gives false, while no URL or a live one gives true. The
        // registry itself is filled in both cases.
        const bool loadCache = saved.url.isEmpty() || saved.isLiveStream;
        co_await loadProviderDetails(loadCache);
        log.logI(logPrefix() + QStringLiteral("Provider details loaded. Provider count: %1").arg(globals.pds.size()));

        // Comes after the registry has been loaded, and also runs when that load ended with no
        // sources, since loadProviderDetails handles decoding errors itself.
        _app.uiNotificationService().initialize(_app.catalogue().updates, _app.onEpgUpdate());
        log.logI(logPrefix() + QStringLiteral("UI notification service initialized"));
        log.logI(logPrefix() + QStringLiteral("Local web server will start on demand"));
    } catch (...) {
        // Throws WaitAbandoned on: nothing is reported for a closed window.
        const QString error = glaze::describeException(std::current_exception());
        log.logE(QStringLiteral("Error during app initialization: ") + error + u'\n');
        finished();
        throw;
    }
    finished();
}

// Returns on the first attempt that does not throw and throws a runtime_error with the last
// error's text once the attempts are used up. With no obtainPreferencesStore option there is
// nothing to try, and the first attempt counts as a success.
QCoro::Task<> AppStartup::loadSharedPreferences()
{
    const Logger& log = _app.logger();
    const std::int64_t startUs = _app.clock().monotonicUs();
    QString lastError;
    for (int attempt = 1; attempt <= kPreferenceAttempts; ++attempt) {
        const std::int64_t attemptUs = _app.clock().monotonicUs();
        try {
            if (_options.obtainPreferencesStore)
                _options.obtainPreferencesStore(attempt);
            const std::int64_t now = _app.clock().monotonicUs();
            log.logI(logPrefix() + QStringLiteral("Preferences store obtained on attempt %1 in %2ms")
                                       .arg(attempt)
                                       .arg(elapsedMs(attemptUs, now)));
            log.logI(logPrefix() + QStringLiteral("loadSharedPreferences() finished in %1ms (attempt %2)")
                                       .arg(elapsedMs(startUs, now))
                                       .arg(attempt));
            co_return;
        } catch (...) {
            // C++ does not allow co_await inside a catch handler, so the handler only keeps the
            // text, and the logging and the sleep follow outside it.
            lastError = glaze::describeException(std::current_exception());
        }
        log.logE(QStringLiteral("Attempt %1 to obtain the preferences store failed: %2").arg(attempt).arg(lastError));
        // Leaves before the sleep, so the last failure is reported without another wait.
        if (attempt == kPreferenceAttempts) {
            log.logE(QStringLiteral("Preferences store not obtained after %1 attempts (%2ms)")
                         .arg(kPreferenceAttempts)
                         .arg(elapsedMs(startUs, _app.clock().monotonicUs())));
            break;
        }
        // The wait doubles with each attempt: 200 ms after the first failure, 400 ms after the
        // second, 800 ms after a third if the attempt limit allows one.
        const int delayMs = (1 << attempt) * 100;
        log.logE(QStringLiteral("Retrying to obtain the preferences store in %1ms").arg(delayMs));
        co_await _app.clock().sleep(delayMs);
    }
    throw std::runtime_error(QStringLiteral("Failed to initialize the preferences store after multiple attempts: %1")
                                 .arg(lastError)
                                 .toStdString());
}

// A failure here is logged and does not stop the startup. initializeApp reads the url and
// isLiveStream afterwards, so they then hold whatever the failed load left in them.
void AppStartup::loadPlaybackState()
{
    Globals& globals = _app.globals();
    try {
        globals.playbackState.loadFromPrefs(globals);
        _app.logger().logI(logPrefix() + QStringLiteral("PlaybackState loaded successfully. isLive: %1")
                                             .arg(globals.playbackState.isLiveStream ? QStringLiteral("true")
                                                                                     : QStringLiteral("false")));
    } catch (...) {
        _app.logger().logE(QStringLiteral("Error loading PlaybackState: ") +
                           glaze::describeException(std::current_exception()) + u'\n');
    }
}

// A missing entry reads as "{}" and gives an empty map without a warning. Text that does not
// parse, or parses to something else such as "[]", is logged and also ends in an empty map, so the
// map is a JSON object after either outcome.
void AppStartup::loadHdhomerunMap()
{
    Globals& globals = _app.globals();
    const QString text = globals.prefs().getString(kHdhomerunMap, QStringLiteral("{}"));
    try {
        Json decoded = util::decodeJson(text);
        // Valid JSON of another kind would pass the parser, so the kind is checked before the
        // value replaces the map.
        if (!decoded.is_object())
            throw FormatError("Expected JSON object, got " + utf8(jsonKindName(decoded)));
        globals.hdhomerunMap = std::move(decoded);
        _app.logger().logI(logPrefix() +
                           QStringLiteral("Loaded hdhomerunMap with %1 entries").arg(globals.hdhomerunMap.size()));
    } catch (const std::exception& e) {
        globals.hdhomerunMap = Json::object();
        _app.logger().logE(QStringLiteral("WARNING: Failed to decode stored hdhomerunMap: ") +
                           QString::fromUtf8(e.what()) + QStringLiteral(" – starting with empty map"));
    }
}

// Called when the stored sources could not be fully read, because the registry in memory then
// lacks some of them and saving it would lose them. The log names the key of the copy and never
// its contents, which include passwords.
void AppStartup::keepAside(const glaze::Value& stored)
{
    const QString key = _app.globals().keepStoredRegistryAside(stored);
    _app.logger().logE(QStringLiteral("Error loading provider details: the stored text was kept as \"") + key + u'"');
}

// Fills the registry from the stored text. A missing or blank text gives an empty registry, one
// unreadable entry costs only that source, and a text that is not a JSON object empties the
// registry; a stored value that could not be fully read is kept aside first. When loadCache is
// true, a successful decode also starts the cache-first load.
QCoro::Task<> AppStartup::loadProviderDetails(bool loadCache)
{
    Globals& globals = _app.globals();
    const Logger& log = _app.logger();
    const std::int64_t startUs = _app.clock().monotonicUs();
    // The stored text holds every source's password: only its presence and length are ever logged.
    const std::optional<glaze::Value> stored = globals.prefs().get(kProviderDetails);
    // A stored value of another type reads as empty text here, which leads it into the early
    // return below, where it is told apart from a missing one.
    const QString text = stored && stored->isString() ? stored->string() : QString();
    log.logI(logPrefix() + QStringLiteral("providerDetails present: %1, length: %2")
                               .arg(stored ? QStringLiteral("true") : QStringLiteral("false"))
                               .arg(text.size()));
    // Cleared before the early return, so sources from an earlier load do not survive a store that
    // no longer has any.
    globals.pds.clear();
    if (text.trimmed().isEmpty()) {
        if (stored && !stored->isString())
            keepAside(*stored);
        log.logI(logPrefix() + QStringLiteral("No provider details found"));
        // The credential mask is refreshed on each normal way out of this method, always after the
        // registry has its final contents: here for none, below after a decode, and in the handler
        // after the clear.
        globals.refreshCredentialMask();
        co_return;
    }
    try {
        Json decoded;
        try {
            auto decoding = glaze::withinScope(_app.scope(), util::asyncJsonDecodeMap(text));
            decoded = co_await std::move(decoding);
        } catch (const std::exception&) {
            // The parser's message quotes the text, passwords included: say only what is wrong.
            throw FormatError("the stored source list is not a JSON object");
        }
        log.logI(logPrefix() + QStringLiteral("Decoded provider details map with %1 entries").arg(decoded.size()));
        bool skipped = false;
        for (auto it = decoded.begin(); it != decoded.end(); ++it) {
            const QString name = qs(it.key());
            try {
                // Each entry has its own try block, so one bad entry does not end the loop. Of
                // three entries with one unreadable, two are registered and the whole stored value
                // with all three is kept aside.
                globals.pds.insertOrAssign(name, Provider::fromJson(it.value()));
            } catch (const std::exception&) {
                skipped = true;
                log.logE(QStringLiteral("Error loading provider details: skipped source \"%1\": its stored entry "
                                        "does not decode")
                             .arg(name));
            }
        }
        // Dereferencing is valid from here on, including in the handler: a text that is not blank
        // can only have come from a stored string.
        if (skipped)
            keepAside(*stored);
        globals.refreshCredentialMask();
        log.logI(logPrefix() +
                 QStringLiteral("Successfully loaded %1 providers into globals.pds").arg(globals.pds.size()));
        if (loadCache)
            loadCachedDataFast(globals.pds);
        log.logI(logPrefix() + QStringLiteral("_loadProviderDetails() completed in %1ms. Provider count: %2")
                                   .arg(elapsedMs(startUs, _app.clock().monotonicUs()))
                                   .arg(globals.pds.size()));
    } catch (const std::exception& e) {
        // Only messages made without the stored text should arrive here; the inner handlers
        // replace the parser's messages for that reason.
        log.logE(QStringLiteral("Error loading provider details: ") + QString::fromUtf8(e.what()));
        keepAside(*stored);
        globals.pds.clear();
        globals.refreshCredentialMask();
    }
}

// Created on first use and then kept, because its completed() and inProgress() answers are how the
// cache-first load and startBackgroundLoading learn of each other's progress. The last callback
// lets it start an EPG pass of its own.
FastStartup& AppStartup::fastStartup()
{
    if (!_fastStartup)
        _fastStartup = std::make_unique<FastStartup>(
            _app.globals(), _app.scope(), _app.catalogue(),
            [this](QCoro::Task<> task) { _app.startInMainScope(std::move(task)); },
            [this] { _app.startInMainScope(loadEpgInBackground()); });
    return *_fastStartup;
}

// Returns without waiting for the load. The reference ends here: runLoadCachedDataFast takes the
// registry by value, so its copy lives in the coroutine's frame and later changes to the global
// registry do not disturb a running load.
void AppStartup::loadCachedDataFast(const ProviderRegistry& providers)
{
    ++_cacheLoadRequests;
    _app.startInStartupScope(runLoadCachedDataFast(providers));
}

// Does nothing more than log when the shared FastStartup has completed or is running, otherwise
// tries it up to kFastStartupAttempts times. Failures end in the log, so the caller has to look at
// the loaded data to see whether it worked.
QCoro::Task<> AppStartup::runLoadCachedDataFast(ProviderRegistry providers)
{
    const Logger& log = _app.logger();
    const std::int64_t startUs = _app.clock().monotonicUs();
    log.logI(logPrefix() + QStringLiteral("loadCachedDataFast() starting with %1 providers.").arg(providers.size()));
    // The registry already holds decoded sources: the conversion has nothing to skip.
    log.logI(logPrefix() + QStringLiteral("Provider map conversion took 0ms"));
    try {
        FastStartup& fast = fastStartup();
        if (fast.completed()) {
            log.logI(logPrefix() + QStringLiteral("FastStartup already complete; skipping duplicate fast load"));
        } else if (fast.inProgress()) {
            log.logI(logPrefix() + QStringLiteral("FastStartup already in progress; deferring to existing run"));
        } else {
            int delayMs = kFastStartupFirstRetryMs;
            for (int attempt = 1; attempt <= kFastStartupAttempts; ++attempt) {
                const std::int64_t attemptUs = _app.clock().monotonicUs();
                // Declared outside the handler for the same reason as in loadSharedPreferences:
                // the retry sleep cannot be awaited inside a catch block.
                QString error;
                try {
                    auto task = glaze::withinScope(_app.scope(), fast.performFastStartup(providers));
                    co_await std::move(task);
                    log.logI(logPrefix() + QStringLiteral("performFastStartup() succeeded on attempt %1 in %2ms")
                                               .arg(attempt)
                                               .arg(elapsedMs(attemptUs, _app.clock().monotonicUs())));
                    break;
                } catch (...) {
                    // Throws WaitAbandoned on: nothing is reported for a closed window.
                    error = glaze::describeException(std::current_exception());
                }
                ErrorHandler::handleError(log, QStringLiteral("[%1] %2performFastStartup() failed on attempt %3: %4")
                                                   .arg(log.elapsedText(), logPrefix())
                                                   .arg(attempt)
                                                   .arg(error));
                // Giving up is no error for the startup: the method goes on to its signal, and
                // startBackgroundLoading then finds the gaps and tries to fill them.
                if (attempt == kFastStartupAttempts) {
                    log.logE(logPrefix() + QStringLiteral("performFastStartup() exhausted retries – proceeding; "
                                                          "background refresh will attempt recovery."));
                    break;
                }
                log.logI(logPrefix() + QStringLiteral("Retrying performFastStartup() in %1ms...").arg(delayMs));
                co_await _app.clock().sleep(delayMs);
                // The waits grow from kFastStartupFirstRetryMs by doubling: a first wait of d is
                // followed by 2d, then 4d.
                delayMs *= 2;
            }
        }
    } catch (...) {
        const QString error = glaze::describeException(std::current_exception());
        log.logE(QStringLiteral("Error in loadCachedDataFast: ") + error + u'\n');
    }
    // Sent after success, after giving up and after a logged error alike, because
    // startBackgroundLoading may be waiting for it. Only an abandoned wait skips it, and then the
    // window is closing and the waiting side ends by itself.
    Q_EMIT cacheLoadFinished();
    log.logI(logPrefix() + QStringLiteral("loadCachedDataFast() cleanup complete"));
    log.logI(logPrefix() + QStringLiteral("loadCachedDataFast() finished. Total time: %1ms")
                               .arg(elapsedMs(startUs, _app.clock().monotonicUs())));
}

QCoro::Task<> AppStartup::loadSourcesAfterMainScreen()
{
    // The main screen's first frames come first: the load's own work on this thread would hold them back.
    co_await _app.clock().sleep(kSourcesAfterMainScreenMs);
    _app.logger().logI(QStringLiteral("Providers found, starting optimized loading process..."));
    // The registry is read after the sleep, so sources added or removed in the meantime are taken
    // into account. The load is started before startBackgroundLoading, which checks whether it is
    // in progress.
    loadCachedDataFast(_app.globals().pds);
    loadAndSaveTVChannelHistory(_app.globals());
    _app.startInMainScope(startBackgroundLoading());
}

// The same pair of steps as loadSourcesAfterMainScreen in the same order, but at once and without
// loading the channel history.
void AppStartup::loadSources()
{
    loadCachedDataFast(_app.globals().pds);
    _app.startInMainScope(startBackgroundLoading());
}

namespace {

// A name without an entry counts as 0. verifyDataLoaded uses this for the category maps and
// itemCount for the stream maps.
template <typename Map>
qsizetype sizeOf(const Map& map, const QString& name)
{
    const auto* entry = map.find(name);
    return entry ? static_cast<qsizetype>(entry->size()) : 0;
}

template <typename Map>
void ensureEntry(Map& map, const QString& name)
{
    // insertOrAssign would replace what the cache-first load has already put there, so it is
    // called only for a missing name.
    if (!map.contains(name))
        map.insertOrAssign(name, {});
}

}  // namespace

// Gives each registered source an entry in all six maps and leaves existing ones alone. An entry
// made here is empty, so it still counts as no data in the checks that follow.
void AppStartup::initializeDataStructures()
{
    const std::int64_t startUs = _app.clock().monotonicUs();
    ProviderData& p = _app.globals().p;
    for (const auto& [name, provider] : _app.globals().pds) {
        ensureEntry(p.cats, name);
        ensureEntry(p.chans, name);
        ensureEntry(p.vodCats, name);
        ensureEntry(p.vodStreams, name);
        ensureEntry(p.seriesCats, name);
        ensureEntry(p.seriesStreams, name);
    }
    _app.logger().logI(logPrefix() + QStringLiteral("_initializeDataStructures() finished for %1 providers. Took %2ms")
                                         .arg(_app.globals().pds.size())
                                         .arg(elapsedMs(startUs, _app.clock().monotonicUs())));
}

// Looks at enabled sources only and requires channels for each: two of three gives false. It
// decides whether startBackgroundLoading waits for the refresh or lets it run beside the rest.
bool AppStartup::verifyInitialDataQuality()
{
    const Globals& globals = _app.globals();
    int enabled = 0;
    int withChannels = 0;
    for (const auto& [name, provider] : globals.pds) {
        if (!provider.details.enabled)
            continue;
        ++enabled;
        const qsizetype count = itemCount(globals.p.chans, name);
        withChannels += count > 0 ? 1 : 0;
        _app.logger().logI(logPrefix() +
                           QStringLiteral("Provider %1 channel validation: hasChannels=%2, channelCount=%3")
                               .arg(name, count > 0 ? QStringLiteral("true") : QStringLiteral("false"))
                               .arg(count));
    }
    // The first argument fills both places marked %1, so three enabled sources of which two have
    // channels read as "2/3".
    _app.logger().logI(
        logPrefix() +
        QStringLiteral("Initial data quality check - Enabled providers: %1. Providers with channels: %2/%1")
            .arg(enabled)
            .arg(withChannels));
    // With no enabled source there is nothing to recover, so that counts as adequate.
    return enabled == 0 || withChannels == enabled;
}

// Stops at the first source that has channels, so one is enough. Unlike verifyInitialDataQuality
// it does not look at the enabled flag.
bool AppStartup::hasLoadedChannels()
{
    const Globals& globals = _app.globals();
    for (const auto& [name, provider] : globals.pds) {
        if (!globals.p.chans.contains(name)) {
            _app.logger().logI(
                logPrefix() + QStringLiteral("Provider %1 has no channel data structure in globals.p.chans").arg(name));
            // Entries were made by initializeDataStructures, so this is reached for a source
            // registered after that call.
            continue;
        }
        const qsizetype count = itemCount(globals.p.chans, name);
        if (count > 0) {
            _app.logger().logI(
                logPrefix() +
                QStringLiteral("Provider %1 has %2 channels - EPG loading justified").arg(name).arg(count));
            return true;
        }
    }
    _app.logger().logI(logPrefix() + QStringLiteral("No channels found in any provider - EPG loading not needed"));
    return false;
}

// Goes through the whole registry, disabled sources included, which is the same base as the total
// it is compared with in startBackgroundLoading. An empty list does not count.
int AppStartup::countProvidersWithVod() const
{
    int n = 0;
    for (const auto& [name, provider] : _app.globals().pds)
        n += hasNonEmptyList(_app.globals().p.vodStreams, name) ? 1 : 0;
    return n;
}

// Works as countProvidersWithVod does, on the series lists.
int AppStartup::countProvidersWithSeries() const
{
    int n = 0;
    for (const auto& [name, provider] : _app.globals().pds)
        n += hasNonEmptyList(_app.globals().p.seriesStreams, name) ? 1 : 0;
    return n;
}

// Runs after the cache-first load and works in stages: channels first, then VOD and series, then
// the EPG pass, the data check and the web server. Each stage measures the data again, so a stage
// that finds nothing missing costs only the check. Errors are logged and end the remaining stages
// without reaching the caller.
QCoro::Task<> AppStartup::startBackgroundLoading()
{
    const Logger& log = _app.logger();
    const std::int64_t startUs = _app.clock().monotonicUs();
    log.logI(logPrefix() + QStringLiteral("startBackgroundLoading() starting"));
    try {
        // The refresh must not ask the servers for what the cache-first load is still reading from disk.
        if (fastStartup().inProgress()) {
            // Ends also when the window goes first (WaitAbandoned, caught below): nothing is left waiting.
            glaze::SignalWait finished(this, &AppStartup::cacheLoadFinished);
            co_await finished;
        }
        // Done after the wait, so that entries written by the load are already there and only the
        // missing ones are added.
        initializeDataStructures();
        ProviderRegistry providers;
        // A copy with only the details is taken, so the stages below work on one fixed set of
        // sources while the registry may change during the awaits.
        for (const auto& [name, provider] : _app.globals().pds)
            providers.insertOrAssign(name, Provider{provider.details});
        FastStartup& fast = fastStartup();
        if (verifyInitialDataQuality()) {
            log.logI(logPrefix() +
                     QStringLiteral("Fast startup has adequate data; deferring refresh to staged selective pass."));
            // Not awaited: the channels are there already, so the later stages need not wait for
            // the refresh. The other branch awaits it because the checks below depend on its
            // result.
            _app.startInMainScope(fast.performBackgroundRefresh(providers));
        } else {
            log.logI(logPrefix() +
                     QStringLiteral("Fast startup did NOT load adequate data. Running staged cache-first recovery."));
            auto refresh = glaze::withinScope(_app.scope(), fast.performBackgroundRefresh(providers));
            co_await std::move(refresh);
        }
        // Sources without a cache that the fast start is fetching now get their channels from that load.
        if (!hasLoadedChannels() && !fast.fetchingFromNetwork()) {
            log.logI(logPrefix() + QStringLiteral("Channel validation failed after startup phase. Running staged "
                                                  "cache-first recovery for channels."));
            auto refresh = glaze::withinScope(_app.scope(), fast.performBackgroundRefresh(providers));
            co_await std::move(refresh);
            // Asked again after the recovery, since only the data shows whether it helped; the
            // refresh returns no result here.
            if (!hasLoadedChannels())
                log.logI(logPrefix() + QStringLiteral("WARNING: Still no channels after recovery attempt. Check "
                                                      "provider configurations and network connectivity."));
        }
        const int total = static_cast<int>(providers.size());
        int withVod = countProvidersWithVod();
        int withSeries = countProvidersWithSeries();
        // One source short in either kind is enough: with four sources, 3 with VOD and 4 with
        // series start the repair, which is given the full set.
        if (withVod < total || withSeries < total) {
            log.logI(logPrefix() + QStringLiteral("VOD/Series validation failed - VOD: %1/%3, Series: %2/%3")
                                       .arg(withVod)
                                       .arg(withSeries)
                                       .arg(total));
            log.logI(logPrefix() + QStringLiteral("Running staged cache-first recovery for missing VOD/Series data."));
            auto repair = glaze::withinScope(_app.scope(), fast.ensureVodSeries(providers));
            co_await std::move(repair);
            // Both counts are taken anew, so the warnings give what is still missing after the
            // repair and not what was missing before it.
            withVod = countProvidersWithVod();
            withSeries = countProvidersWithSeries();
            if (withVod < total)
                log.logI(logPrefix() +
                         QStringLiteral("WARNING: Still missing VOD data for %1 providers after recovery.")
                             .arg(total - withVod));
            if (withSeries < total)
                log.logI(logPrefix() +
                         QStringLiteral("WARNING: Still missing Series data for %1 providers after recovery.")
                             .arg(total - withSeries));
        }
        // Both branches start the EPG pass. With channels it starts after kEpgPassDelayMs, without
        // them at once.
        if (hasLoadedChannels()) {
            log.logI(logPrefix() +
                     QStringLiteral("Channels detected. Scheduling EPG loading in background after 500ms delay."));
            co_await _app.clock().sleep(kEpgPassDelayMs);
            _app.startInMainScope(loadEpgInBackground());
            log.logI(logPrefix() + QStringLiteral("loadEpgInBackground() scheduled (unawaited)."));
        } else {
            log.logI(logPrefix() +
                     QStringLiteral("No channels loaded - skipping EPG loading. FORCING EPG load anyway to debug."));
            _app.startInMainScope(loadEpgInBackground());
        }
        log.logI(logPrefix() + QStringLiteral("Scheduling _verifyDataLoaded() after 2s delay."));
        // The check runs apart from this coroutine, which therefore finishes without waiting for
        // it.
        _app.clock().singleShot(kVerifyDataDelayMs, this, [this] { verifyDataLoaded(); });
        ensureWebServerAutoStartScheduled();
    } catch (...) {
        // Throws WaitAbandoned on: nothing is reported for a closed window.
        const QString error = glaze::describeException(std::current_exception());
        log.logE(QStringLiteral("Error in startBackgroundLoading: ") + error + u'\n');
    }
    log.logI(logPrefix() + QStringLiteral("startBackgroundLoading() finished. Total time: %1ms (this is time to "
                                          "dispatch background tasks, not for them to complete)")
                               .arg(elapsedMs(startUs, _app.clock().monotonicUs())));
}

// Only reports the counts and changes no data itself, but it is also the step that starts the
// orphan cleanup, so removing the check would stop the cleanup too.
void AppStartup::verifyDataLoaded()
{
    const Globals& globals = _app.globals();
    const ProviderData& p = globals.p;
    for (const auto& [name, provider] : globals.pds)
        _app.logger().logI(logPrefix() + QStringLiteral("Provider %1 data - Cats: %2, Chans: %3, VODCats: %4, "
                                                        "VODStreams: %5, SeriesCats: %6, SeriesStreams: %7")
                                             .arg(name)
                                             .arg(sizeOf(p.cats, name))
                                             .arg(itemCount(p.chans, name))
                                             .arg(sizeOf(p.vodCats, name))
                                             .arg(itemCount(p.vodStreams, name))
                                             .arg(sizeOf(p.seriesCats, name))
                                             .arg(itemCount(p.seriesStreams, name)));
    qsizetype programmes = 0;
    // Each entry holds one list of programmes, so the total is the sum of the list sizes, while
    // the channel figure is the number of entries in epgChans.
    for (const auto& entry : p.epgProgs)
        programmes += static_cast<qsizetype>(entry.second.size());
    _app.logger().logI(logPrefix() +
                       QStringLiteral("EPG data - Channels: %1, Programs: %2").arg(p.epgChans.size()).arg(programmes));
    _app.logger().logI(logPrefix() + QStringLiteral("Running orphaned cache cleanup after data verification..."));
    _app.startInMainScope(cleanupOrphanedCacheFiles());
}

// Removes what belongs to names no longer registered, in two passes: first the names found in the
// loaded maps, then the cache folder itself. An error is logged and ends the cleanup; sources
// already removed by then stay removed.
QCoro::Task<> AppStartup::cleanupOrphanedCacheFiles()
{
    const Logger& log = _app.logger();
    const std::int64_t startUs = _app.clock().monotonicUs();
    try {
        Globals& globals = _app.globals();
        const std::vector<QString> validNames = globals.pds.keys();
        log.logI(logPrefix() + QStringLiteral("Valid providers: %1")
                                   .arg(QStringList(validNames.begin(), validNames.end()).join(QStringLiteral(", "))));
        // An empty registry can also mean that the stored sources failed to decode, since
        // loadProviderDetails clears it in that case. Every cache would then look orphaned, so
        // nothing is removed.
        if (validNames.empty()) {
            log.logI(logPrefix() +
                     QStringLiteral("No valid providers found. Skipping cleanup to avoid removing valid data."));
        } else {
            QStringList orphans;
            // Names are gathered first and removed afterwards, because removal while iterating
            // would change the maps under the loop. With A registered, categories for A and B and
            // channels for B and C give B and C, B only once.
            const auto collect = [&](const auto& map) {
                for (const auto& entry : map)
                    if (!globals.pds.contains(entry.first) && !orphans.contains(entry.first))
                        orphans << entry.first;
            };
            collect(globals.p.cats);
            collect(globals.p.chans);
            if (orphans.isEmpty()) {
                log.logI(logPrefix() + QStringLiteral("No clearly orphaned providers found. Cache is clean."));
            } else {
                log.logI(
                    logPrefix() +
                    QStringLiteral("Found clearly orphaned providers: %1").arg(orphans.join(QStringLiteral(", "))));
                // Opened once for all orphans and only when there are some; it must outlive the
                // awaits in the loop, which work on its members.
                CleanupStores stores(_app.clock());
                for (const QString& name : orphans) {
                    log.logI(logPrefix() +
                             QStringLiteral("Removing orphaned provider '%1' from in-memory structures").arg(name));
                    // The data in memory goes first, so the source has left the loaded maps before
                    // the wait for its files begins.
                    removeSourceCatalogue(globals, name);
                    auto removing = glaze::withinScope(
                        _app.scope(), removeProcessedSourceData(_app.scope(), stores.files, stores.chunks,
                                                                stores.metadata, stores.log, name));
                    co_await std::move(removing);
                }
                log.logI(logPrefix() + QStringLiteral("Complete cleanup finished. Removed orphaned cache files and "
                                                      "in-memory data for %1 providers")
                                           .arg(orphans.size()));
            }
            // A source deleted by a window that closed before its files went is in no catalogue: the cache folder
            // itself is compared with the registry, this window's and the stored one (which another window may
            // have changed since).
            ProviderRegistry registered = globals.pds;
            const auto stored = globals.prefs().store().snapshot();
            // The two registries are joined: a source known to either one keeps its cache. With A
            // here and B only in the store, both are kept; for a name in both, the stored entry
            // replaces this window's, which makes no difference to the set of names.
            if (const auto entry = stored.find(QStringLiteral("providerDetails")); entry != stored.end())
                for (auto& [name, provider] : decodeProviderRegistry(entry->second.toString()))
                    registered.insertOrAssign(name, std::move(provider));
            // The joined registry is handed over by move, so it must not be read after this
            // statement.
            auto scanning = glaze::withinScope(
                _app.scope(), removeUnregisteredSourceCaches(_app.clock(), log, std::move(registered)));
            const QStringList removedKeys = co_await std::move(scanning);
            if (!removedKeys.isEmpty())
                log.logI(logPrefix() + QStringLiteral("Removed cache entries of unregistered sources: %1")
                                           .arg(removedKeys.join(QStringLiteral(", "))));
        }
    } catch (...) {
        // Throws WaitAbandoned on: nothing is reported for a closed window.
        const QString error = glaze::describeException(std::current_exception());
        log.logE(QStringLiteral("Error during cache cleanup: ") + error + u'\n');
    }
    log.logI(logPrefix() + QStringLiteral("_cleanupOrphanedCacheFiles() finished. Time: %1ms")
                               .arg(elapsedMs(startUs, _app.clock().monotonicUs())));
}

// Can run more than once, as FastStartup's callback and startBackgroundLoading both start it.
// Nothing is caught here, so a failed pass reaches whoever started the task.
QCoro::Task<> AppStartup::loadEpgInBackground()
{
    // The cache refresh is started by the first call only; later calls just run another pass.
    if (++_epgLoadRequests == 1)
        _app.epg().cache.startCacheRefresh();
    auto pass = _app.epg().background.loadEpgInBackground();
    co_await std::move(pass);
}

// Hands the work to the EPG cache manager and returns when it is done; an error goes on to the
// caller.
QCoro::Task<> AppStartup::clearEpgCache()
{
    auto clearing = _app.epg().cacheManager.clearEpgCache();
    co_await std::move(clearing);
}

// May be called repeatedly: once a start is scheduled, further calls only log. Without a usable
// password nothing is scheduled, so a later call, made after a password has been set, can still do
// it.
void AppStartup::ensureWebServerAutoStartScheduled()
{
    const Logger& log = _app.logger();
    if (_webServerAutoStartScheduled) {
        log.logD(QStringLiteral("Web server auto-start already scheduled; skipping duplicate ensure call."));
        return;
    }
    try {
        // std::exchange returns the old value, so only the first evaluation is logged at info
        // level and repeated ones at debug level.
        const bool first = !std::exchange(_webServerAutoStartChecked, true);
        // A code the access panel generated is never stored, and a short stored one (an old 4-letter code) is not
        // a password: only one the user chose in the settings starts the server at launch.
        const bool hasPassword = web::isUsablePassword(_app.globals().settings.webServerPassword);
        const QString evaluating = QStringLiteral("Evaluating web server auto-start (password configured: %1)")
                                       .arg(hasPassword ? QStringLiteral("yes") : QStringLiteral("no"));
        first ? log.logI(evaluating) : log.logD(evaluating);
        if (hasPassword) {
            log.logI(QStringLiteral("Web server password is configured; auto-start scheduled in %1 s")
                         .arg(kWebServerAutoStartDelayMs / 1000));
            // Set before the task starts, so another call during the delay cannot schedule a
            // second one. It stays set after the task has ended.
            _webServerAutoStartScheduled = true;
            _app.startInMainScope(runWebServerAutoStart());
        } else if (!std::exchange(_webServerSkipLogged, true)) {
            log.logI(QStringLiteral("No web server password configured (empty string) - skipping auto-start"));
        } else {
            log.logD(QStringLiteral("Web server auto-start still skipped; password not configured."));
        }
    } catch (...) {
        log.logE(QStringLiteral("Exception in web server auto-start check: ") +
                 glaze::describeException(std::current_exception()) + u'\n');
        // An exception may come after the flag was set; clearing it lets a later call try again.
        _webServerAutoStartScheduled = false;
    }
}

// Waits out the delay and then starts the server. A failure is only logged: the rest of the app
// does not depend on the server running.
QCoro::Task<> AppStartup::runWebServerAutoStart()
{
    co_await _app.clock().sleep(kWebServerAutoStartDelayMs);
    const Logger& log = _app.logger();
    log.logI(QStringLiteral("Auto-start delay elapsed, creating LocalWebServer instance..."));
    try {
        // Asked after the delay and not when scheduling, because the server may have been started
        // by other means in the meantime.
        if (_webServer->isRunning()) {
            log.logI(QStringLiteral("Web server already running"));
            co_return;
        }
        log.logI(QStringLiteral("Auto-starting web server..."));
        auto starting = glaze::withinScope(_app.scope(), _webServer->start());
        co_await std::move(starting);
        // The port is read after the start has finished, so the log gives the one reported by the
        // running server.
        log.logI(QStringLiteral("Web server auto-started successfully on port %1").arg(_webServer->port()));
    } catch (...) {
        // Throws WaitAbandoned on: nothing is reported for a closed window.
        const QString error = glaze::describeException(std::current_exception());
        log.logE(QStringLiteral("Error auto-starting web server: ") + error + u'\n');
    }
}

}  // namespace korvid::shell
