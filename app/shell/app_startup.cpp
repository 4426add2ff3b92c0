#include "app/shell/app_startup.h"

#include "app/catalogue/catalogue_services.h"
#include "app/epg/epg_services.h"
#include "app/foundation/error_handler.h"
#include "app/foundation/globals.h"
#include "app/foundation/util/async_json.h"
#include "app/shell/app.h"
#include "app/shell/native_app_communication.h"
#include "app/shell/ui_notification_service.h"
#include "glaze/clock.h"
#include "glaze/guarded_task.h"
#include "glaze/preferences.h"
#include "glaze/value_json.h"

namespace korvid::shell {

namespace {

const QString kProviderDetails = QStringLiteral("providerDetails");
const QString kHdhomerunMap = QStringLiteral("hdhomerunMap");

std::int64_t elapsedMs(std::int64_t fromUs, std::int64_t toUs)
{
    return (toUs - fromUs) / 1000;
}

}  // namespace

AppStartup::AppStartup(App& app, Options options)
    : _app(app),
      _options(std::move(options)),
      _webServer(_options.webServer ? std::move(_options.webServer) : std::make_unique<RecordingLocalWebServer>())
{
}

AppStartup::~AppStartup() = default;

QString AppStartup::logPrefix()
{
    const std::int64_t now = _app.clock().monotonicUs();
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

QCoro::Task<> AppStartup::initializeApp()
{
    std::weak_ptr<void> alive = _alive;
    const Logger& log = _app.logger();
    const std::int64_t startUs = _app.clock().monotonicUs();
    auto finished = [&] {
        log.logI(logPrefix() + QStringLiteral("initializeApp() finished. Total time: %1ms")
                                   .arg(elapsedMs(startUs, _app.clock().monotonicUs())));
    };
    try {
        log.logI(logPrefix() + QStringLiteral("initializeApp() started"));
        if (!_app.naCommModel()) {
            _app.createNativeAppCommunication();
            log.logI(logPrefix() + QStringLiteral("NativeAppCommunication created in startup"));
        } else {
            log.logI(logPrefix() + QStringLiteral("NativeAppCommunication already initialized in main()"));
        }
        _app.limitImageCache(kImageCacheMaxImages, kImageCacheMaxBytes);
        log.logI(logPrefix() + QStringLiteral("Set aggressive image cache limits: 50 images / 15MB for TV navigation"));

        co_await loadSharedPreferences();
        if (alive.expired())
            co_return;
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
        const glaze::MethodReply pip = co_await _app.channel().call(pipMethod, std::move(pipArguments));
        if (alive.expired())
            co_return;
        if (pip.isSuccess())
            log.logI(logPrefix() + QStringLiteral("Sent allowPiP=%1 to native side")
                                       .arg(allowPiP ? QStringLiteral("true") : QStringLiteral("false")));
        else
            log.logE(QStringLiteral("Failed to send allowPiP to native side: ") +
                     (pip.errorMessage.isEmpty() ? pip.errorCode : pip.errorMessage));

        log.logI(logPrefix() + QStringLiteral("Skipping VOD thumbnail worker - using AVFoundation on Apple platforms"));

        const PlaybackState& saved = globals.playbackState;
        const bool loadCache = saved.url.isEmpty() || saved.isLiveStream;
        co_await loadProviderDetails(loadCache);
        if (alive.expired())
            co_return;
        log.logI(logPrefix() + QStringLiteral("Provider details loaded. Provider count: %1").arg(globals.pds.size()));

        _app.uiNotificationService().initialize(_app.catalogue().updates, _app.onEpgUpdate());
        log.logI(logPrefix() + QStringLiteral("UI notification service initialized"));
        log.logI(logPrefix() + QStringLiteral("Local web server will start on demand"));
    } catch (...) {
        if (!alive.expired()) {
            log.logE(QStringLiteral("Error during app initialization: ") +
                     glaze::describeException(std::current_exception()) + u'\n');
            finished();
        }
        throw;
    }
    finished();
}

QCoro::Task<> AppStartup::loadSharedPreferences()
{
    std::weak_ptr<void> alive = _alive;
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
            lastError = glaze::describeException(std::current_exception());
        }
        log.logE(QStringLiteral("Attempt %1 to obtain the preferences store failed: %2").arg(attempt).arg(lastError));
        if (attempt == kPreferenceAttempts) {
            log.logE(QStringLiteral("Preferences store not obtained after %1 attempts (%2ms)")
                         .arg(kPreferenceAttempts)
                         .arg(elapsedMs(startUs, _app.clock().monotonicUs())));
            break;
        }
        const int delayMs = (1 << attempt) * 100;
        log.logE(QStringLiteral("Retrying to obtain the preferences store in %1ms").arg(delayMs));
        co_await _app.clock().sleep(delayMs);
        if (alive.expired())
            co_return;
    }
    throw std::runtime_error(QStringLiteral("Failed to initialize the preferences store after multiple attempts: %1")
                                 .arg(lastError)
                                 .toStdString());
}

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

void AppStartup::loadHdhomerunMap()
{
    Globals& globals = _app.globals();
    const QString text = globals.prefs().getString(kHdhomerunMap, QStringLiteral("{}"));
    try {
        Json decoded = util::decodeJson(text);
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

void AppStartup::keepAside(const glaze::Value& stored)
{
    const QString key = _app.globals().keepStoredRegistryAside(stored);
    _app.logger().logE(QStringLiteral("Error loading provider details: the stored text was kept as \"") + key + u'"');
}

QCoro::Task<> AppStartup::loadProviderDetails(bool loadCache)
{
    std::weak_ptr<void> alive = _alive;
    Globals& globals = _app.globals();
    const Logger& log = _app.logger();
    const std::int64_t startUs = _app.clock().monotonicUs();
    // The stored text holds every source's password: only its presence and length are ever logged.
    const std::optional<glaze::Value> stored = globals.prefs().get(kProviderDetails);
    const QString text = stored && stored->isString() ? stored->string() : QString();
    log.logI(logPrefix() + QStringLiteral("providerDetails present: %1, length: %2")
                               .arg(stored ? QStringLiteral("true") : QStringLiteral("false"))
                               .arg(text.size()));
    globals.pds.clear();
    if (text.trimmed().isEmpty()) {
        if (stored && !stored->isString())
            keepAside(*stored);
        log.logI(logPrefix() + QStringLiteral("No provider details found"));
        globals.refreshCredentialMask();
        co_return;
    }
    try {
        Json decoded;
        try {
            decoded = co_await util::asyncJsonDecodeMap(text);
        } catch (const std::exception&) {
            // The parser's message quotes the text, passwords included: say only what is wrong.
            throw FormatError("the stored source list is not a JSON object");
        }
        if (alive.expired())
            co_return;
        log.logI(logPrefix() + QStringLiteral("Decoded provider details map with %1 entries").arg(decoded.size()));
        bool skipped = false;
        for (auto it = decoded.begin(); it != decoded.end(); ++it) {
            const QString name = qs(it.key());
            try {
                globals.pds.insertOrAssign(name, Provider::fromJson(it.value()));
            } catch (const std::exception&) {
                skipped = true;
                log.logE(QStringLiteral("Error loading provider details: skipped source \"%1\": its stored entry "
                                        "does not decode")
                             .arg(name));
            }
        }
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
        if (alive.expired())
            co_return;
        log.logE(QStringLiteral("Error loading provider details: ") + QString::fromUtf8(e.what()));
        keepAside(*stored);
        globals.pds.clear();
        globals.refreshCredentialMask();
    }
}

FastStartup& AppStartup::fastStartup()
{
    if (!_fastStartup)
        _fastStartup = std::make_unique<FastStartup>(_app, [this] { _app.startInMainScope(loadEpgInBackground()); });
    return *_fastStartup;
}

void AppStartup::loadCachedDataFast(const ProviderRegistry& providers)
{
    ++_cacheLoadRequests;
    _app.startInStartupScope(runLoadCachedDataFast(providers));
}

QCoro::Task<> AppStartup::runLoadCachedDataFast(ProviderRegistry providers)
{
    std::weak_ptr<void> alive = _alive;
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
                QString error;
                try {
                    auto task = fast.performFastStartup(providers);
                    co_await std::move(task);
                    if (alive.expired())
                        co_return;
                    log.logI(logPrefix() + QStringLiteral("performFastStartup() succeeded on attempt %1 in %2ms")
                                               .arg(attempt)
                                               .arg(elapsedMs(attemptUs, _app.clock().monotonicUs())));
                    break;
                } catch (...) {
                    error = glaze::describeException(std::current_exception());
                }
                if (alive.expired())
                    co_return;
                ErrorHandler::handleError(log, QStringLiteral("[%1] %2performFastStartup() failed on attempt %3: %4")
                                                   .arg(log.elapsedText(), logPrefix())
                                                   .arg(attempt)
                                                   .arg(error));
                if (attempt == kFastStartupAttempts) {
                    log.logE(logPrefix() + QStringLiteral("performFastStartup() exhausted retries – proceeding; "
                                                          "background refresh will attempt recovery."));
                    break;
                }
                log.logI(logPrefix() + QStringLiteral("Retrying performFastStartup() in %1ms...").arg(delayMs));
                co_await _app.clock().sleep(delayMs);
                if (alive.expired())
                    co_return;
                delayMs *= 2;
            }
        }
    } catch (...) {
        if (alive.expired())
            co_return;
        log.logE(QStringLiteral("Error in loadCachedDataFast: ") + glaze::describeException(std::current_exception()) +
                 u'\n');
    }
    log.logI(logPrefix() + QStringLiteral("loadCachedDataFast() cleanup complete"));
    log.logI(logPrefix() + QStringLiteral("loadCachedDataFast() finished. Total time: %1ms")
                               .arg(elapsedMs(startUs, _app.clock().monotonicUs())));
}

QCoro::Task<> AppStartup::startBackgroundLoading()
{
    ensureWebServerAutoStartScheduled();
    co_return;
}

QCoro::Task<> AppStartup::loadEpgInBackground()
{
    if (++_epgLoadRequests == 1)
        _app.epg().cache.startCacheRefresh();
    auto pass = _app.epg().background.loadEpgInBackground();
    co_await std::move(pass);
}

QCoro::Task<> AppStartup::clearEpgCache()
{
    auto clearing = _app.epg().cacheManager.clearEpgCache();
    co_await std::move(clearing);
}

void AppStartup::ensureWebServerAutoStartScheduled()
{
    const Logger& log = _app.logger();
    if (_webServerAutoStartScheduled) {
        log.logD(QStringLiteral("Web server auto-start already scheduled; skipping duplicate ensure call."));
        return;
    }
    try {
        const bool first = !std::exchange(_webServerAutoStartChecked, true);
        const bool hasPassword = !_app.globals().settings.webServerPassword.isEmpty();
        const QString evaluating = QStringLiteral("Evaluating web server auto-start (password configured: %1)")
                                       .arg(hasPassword ? QStringLiteral("yes") : QStringLiteral("no"));
        first ? log.logI(evaluating) : log.logD(evaluating);
        if (hasPassword) {
            log.logI(QStringLiteral("Web server password is configured; auto-start scheduled in %1 s")
                         .arg(kWebServerAutoStartDelayMs / 1000));
            _webServerAutoStartScheduled = true;
            _app.startInMainScope(runWebServerAutoStart(_alive));
        } else if (!std::exchange(_webServerSkipLogged, true)) {
            log.logI(QStringLiteral("No web server password configured (empty string) - skipping auto-start"));
        } else {
            log.logD(QStringLiteral("Web server auto-start still skipped; password not configured."));
        }
    } catch (...) {
        log.logE(QStringLiteral("Exception in web server auto-start check: ") +
                 glaze::describeException(std::current_exception()) + u'\n');
        _webServerAutoStartScheduled = false;
    }
}

QCoro::Task<> AppStartup::runWebServerAutoStart(std::weak_ptr<void> alive)
{
    co_await _app.clock().sleep(kWebServerAutoStartDelayMs);
    if (alive.expired())
        co_return;
    const Logger& log = _app.logger();
    log.logI(QStringLiteral("Auto-start delay elapsed, creating LocalWebServer instance..."));
    try {
        if (_webServer->isRunning()) {
            log.logI(QStringLiteral("Web server already running"));
            co_return;
        }
        log.logI(QStringLiteral("Auto-starting web server..."));
        co_await _webServer->start();
        if (alive.expired())
            co_return;
        log.logI(QStringLiteral("Web server auto-started successfully on port %1").arg(_webServer->port()));
    } catch (...) {
        if (!alive.expired())
            log.logE(QStringLiteral("Error auto-starting web server: ") +
                     glaze::describeException(std::current_exception()) + u'\n');
    }
}

}  // namespace korvid::shell
