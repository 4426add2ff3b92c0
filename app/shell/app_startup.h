#pragma once

#include "app/foundation/log/performance_log.h"
#include "app/foundation/provider_details.h"
#include "app/catalogue/fast_startup.h"
#include "app/shell/local_web_server.h"
#include "glaze/value.h"

#include <QCoroTask>

#include <QObject>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace korvid::shell {

class App;

// The window's start-up services: the app initialisation that the bootstrap awaits, the start-up log prefix,
// the cache-first load and background loading entry points, and the scheduling of the local web server's
// automatic start. One per window (owned by its App); GUI thread only.
class AppStartup : public QObject {
    Q_OBJECT
public:
    static constexpr int kPreferenceAttempts = 3;
    static constexpr int kFastStartupAttempts = 3;
    static constexpr int kEpgPassDelayMs = 500;
    static constexpr int kVerifyDataDelayMs = 2000;
    static constexpr int kFastStartupFirstRetryMs = 250;
    static constexpr int kWebServerAutoStartDelayMs = 3000;
    static constexpr int kSourcesAfterMainScreenMs = 100;
    static constexpr int kImageCacheMaxImages = 50;
    static constexpr std::int64_t kImageCacheMaxBytes = 15'728'640;

    struct Options {
        // Obtains the platform preferences store for attempt n (1..3); throws when it cannot. The default has the
        // process-wide store, which is always open.
        std::function<void(int attempt)> obtainPreferencesStore;
        // Makes the window's web server over its values; the real one when none is given.
        std::function<std::unique_ptr<LocalWebServer>(Globals& globals)> makeWebServer;
    };

    AppStartup(App& app, Options options);
    ~AppStartup() override;

    // Every step of the app initialisation in order; rethrows a step's error that the step did not handle.
    QCoro::Task<> initializeApp();

    // "STARTUP: <n> - (T+<ms since the first call>ms, D+<ms since the previous call>ms) - "
    QString logPrefix();

    QCoro::Task<> loadSharedPreferences();
    void loadPlaybackState();
    void loadHdhomerunMap();
    // Fills the registry from "providerDetails". An entry that does not decode is skipped with an error line;
    // when any part of the stored text is unreadable the whole text is kept aside first, because the next save
    // would overwrite it.
    QCoro::Task<> loadProviderDetails(bool loadCache);

    // Cache-first catalogue load, started in the background: fills the catalogue from the replies earlier runs
    // left on disk, sends the rest to the network and starts the guide download. Runs once per window; a later
    // call only logs.
    void loadCachedDataFast(const ProviderRegistry& providers);
    QCoro::Task<> runLoadCachedDataFast(ProviderRegistry providers);
    [[nodiscard]] FastStartup& fastStartup();
    // The window's first load of its sources, once its main screen has come: the cache-first load (begun with the
    // registry, so this only logs), the channel history, then the background loading.
    QCoro::Task<> loadSourcesAfterMainScreen();
    // Loads every source's catalogue again, for a source added or the sources reloaded: the cache-first load and the
    // background loading.
    void loadSources();
    // Background loading after start: checks what the cache-first load brought, refreshes and repairs through the
    // catalogue worker, starts a guide pass 500 ms later, and 2 s after that logs a summary and removes the data of
    // sources that no longer exist; schedules the web server's automatic start. Never throws.
    QCoro::Task<> startBackgroundLoading();
    // Brings every source's guide up to date (one pass at a time; a pass asked for meanwhile runs once after it);
    // never throws, callers do not wait.
    QCoro::Task<> loadEpgInBackground();
    [[nodiscard]] int epgLoadRequests() const { return _epgLoadRequests; }
    // Every source's processed guide, the in-memory guide and the current-programme cache.
    QCoro::Task<> clearEpgCache();
    [[nodiscard]] int cacheLoadRequests() const { return _cacheLoadRequests; }
    [[nodiscard]] bool cacheLoadCompleted() const { return _fastStartup && _fastStartup->completed(); }

    void ensureWebServerAutoStartScheduled();
    [[nodiscard]] LocalWebServer& webServer() { return *_webServer; }

    // The window's recent log lines: shown, trimmed and cleared by the debug log page.
    PerformanceLog performanceLog;

Q_SIGNALS:
    // A run of loadCachedDataFast has ended (loaded, skipped or failed).
    void cacheLoadFinished();

private:
    void initializeDataStructures();
    bool verifyInitialDataQuality();
    bool hasLoadedChannels();
    int countProvidersWithVod() const;
    int countProvidersWithSeries() const;
    void verifyDataLoaded();
    QCoro::Task<> cleanupOrphanedCacheFiles();
    QCoro::Task<> runWebServerAutoStart();
    void keepAside(const glaze::Value& stored);

    App& _app;
    Options _options;
    std::unique_ptr<LocalWebServer> _webServer;
    int _prefixCounter = 0;
    std::int64_t _prefixStartUs = 0;
    std::int64_t _prefixPreviousUs = 0;
    std::unique_ptr<FastStartup> _fastStartup;
    int _cacheLoadRequests = 0;
    int _epgLoadRequests = 0;
    bool _webServerAutoStartScheduled = false;
    bool _webServerAutoStartChecked = false;
    bool _webServerSkipLogged = false;
};

}  // namespace korvid::shell
