/*
 * Brings guides up to date in passes, spread out by short sleeps. loadEpgInBackground repeats
 * runPass while a further pass was asked for; runPass gathers the distinct guide addresses and
 * gives each to processAddress, which tries the cached guide first and otherwise downloads a file
 * and hands it to the worker. The object may be destroyed while a coroutine waits, so each one
 * holds a watch on _lifetime and tests it after a wait before touching members again.
 */
#include "app/epg/epg_background_download.h"

#include "app/epg/epg_cache_key.h"
#include "app/epg/epg_cache_manager.h"
#include "app/epg/epg_worker_client.h"
#include "app/epg/guide_download.h"
#include "app/foundation/globals.h"
#include "app/sources/xstream_utils.h"

#include "glaze/clock.h"
#include "glaze/guarded_task.h"

#include <QCoroSignal>
#include <QObject>

#include <utility>

namespace korvid {

namespace {

// Settles once: by the processing's end or by the time limit, whichever comes first.
class ProcessingRace : public QObject {
    Q_OBJECT
public:
    void settle(bool finished)
    {
        if (_settled)
            return;
        // The first call wins and later ones do nothing. Both fields are set before the signal,
        // because the waiting coroutine may resume during the emit and read them.
        _settled = true;
        _finished = finished;
        Q_EMIT settled();
    }
    bool isSettled() const { return _settled; }
    bool finishedInTime() const { return _finished; }

Q_SIGNALS:
    void settled();

private:
    bool _settled = false;
    bool _finished = false;
};

}  // namespace

EpgBackgroundDownload::EpgBackgroundDownload(EpgDownloadParts parts) : _parts(std::move(parts)) {}

EpgBackgroundDownload::~EpgBackgroundDownload()
{
    // Tells the suspended coroutines, through their watches, that the members are gone.
    _lifetime.end();
}

QString EpgBackgroundDownload::guideAddress(const ProviderDetails& details)
{
    const QString stored = details.epgUrl.trimmed();
    // A stored address of nothing but whitespace counts as none. An Xtream source without a
    // username yields an empty address, which runPass skips.
    if (stored.isEmpty() && details.isXtream() && !details.username.isEmpty())
        return XStreamUtils::getXMLTVURL(details);
    return stored;
}

QCoro::Task<> EpgBackgroundDownload::loadEpgInBackground(bool forceDownload)
{
    // Merged before the running test, so a forced request made during a pass is not lost and a
    // later ordinary one does not cancel it. Three calls during one pass, one of them forced, lead
    // to a single further pass that is forced.
    _forceNext = _forceNext || forceDownload;
    if (_running) {
        _again = true;
        co_return;
    }
    const glaze::Lifetime::Watch lifetime = _lifetime.watch();
    _running = true;
    do {
        // Both flags are cleared before the pass starts, so whatever is asked for while it runs
        // counts towards the next one.
        _again = false;
        const bool force = std::exchange(_forceNext, false);
        try {
            auto pass = runPass(force);
            co_await std::move(pass);
        } catch (...) {
            // Returns without resetting _running, since the members no longer exist.
            if (lifetime.ended())
                co_return;
            _parts.globals.logger().logW(QStringLiteral("EPG background load ended: ") +
                                         glaze::describeException(std::current_exception()));
        }
        if (lifetime.ended())
            co_return;
        // Passes that ended in an exception are counted too.
        ++_passes;
    } while (_again);
    _running = false;
}

QCoro::Task<> EpgBackgroundDownload::runPass(bool forceDownload)
{
    const glaze::Lifetime::Watch lifetime = _lifetime.watch();
    Globals& globals = _parts.globals;
    const glaze::Clock& clock = globals.clock();
    // Distinct addresses in registry order; a shared address is named after the last source that uses it.
    QStringList addresses;
    QHash<QString, QString> sourceOf;
    // With more than ten registered sources the gathering loop sleeps 5 ms after each address it
    // finds, so a long registry does not hold the GUI thread in one stretch.
    const bool pauses = globals.pds.size() > kPausingRegistrySize;
    for (const auto& [name, provider] : globals.pds) {
        const ProviderDetails& details = provider.details;
        if (!details.enabled || !details.epgEnabled)
            continue;
        const QString address = guideAddress(details);
        if (address.isEmpty())
            continue;
        if (!sourceOf.contains(address))
            addresses << address;
        sourceOf.insert(address, name);
        if (pauses) {
            co_await clock.sleep(5);
            if (lifetime.ended())
                co_return;
        }
    }
    _parts.progress(QStringLiteral("all"), 0, false);
    co_await clock.sleep(50);
    if (lifetime.ended())
        co_return;
    int processed = 0;
    const int total = static_cast<int>(addresses.size());
    for (const QString& address : addresses) {
        const QString name = sourceOf.value(address);
        bool counted = false;
        try {
            auto work = processAddress(address, name, forceDownload);
            counted = co_await std::move(work);
        } catch (...) {
            if (lifetime.ended())
                co_return;
            globals.logger().logW(QStringLiteral("EPG background load: guide of %1 given up: %2")
                                      .arg(name, glaze::describeException(std::current_exception())));
        }
        if (lifetime.ended())
            co_return;
        if (counted) {
            ++processed;
            // Integer division: three addresses give 33, 66 and 100. One that fails is not
            // counted, so with four addresses and one failure the last source event says 75,
            // before the closing event for all.
            const int percent = total == 0 ? 100 : processed * 100 / total;
            _parts.progress(name, percent, processed == total);
        }
        co_await clock.sleep(200);
        if (lifetime.ended())
            co_return;
    }
    _parts.progress(QStringLiteral("all"), 100, true);
}

QCoro::Task<bool> EpgBackgroundDownload::processAddress(QString address, QString name, bool forceDownload)
{
    const glaze::Lifetime::Watch lifetime = _lifetime.watch();
    Globals& globals = _parts.globals;
    const glaze::Clock& clock = globals.clock();
    EpgCacheManager& manager = _parts.cacheManager;
    if (!forceDownload) {
        auto rely = manager.shouldRelyOnCachedEpg(name, address);
        const bool cached = co_await std::move(rely);
        if (lifetime.ended())
            co_return false;
        if (cached) {
            co_await clock.sleep(50);
            co_return true;
        }
    }
    // The source may have left the registry during the wait above, so it is looked up again. A
    // cached guide that needs no refresh but cannot be loaded falls through to the download.
    if (!forceDownload && globals.pds.contains(name)) {
        auto check = manager.shouldRefreshData(address, getEpgCacheKey(name));
        const bool refresh = co_await std::move(check);
        if (lifetime.ended())
            co_return false;
        if (!refresh) {
            auto load = manager.loadCachedEpgForProvider(name, address);
            const bool loaded = co_await std::move(load);
            if (lifetime.ended())
                co_return false;
            if (loaded) {
                co_await clock.sleep(50);
                co_return true;
            }
        }
    }
    co_await clock.sleep(20);
    if (lifetime.ended())
        co_return false;
    auto downloading = downloadWithRetries(address);
    const std::optional<QString> file = co_await std::move(downloading);
    if (lifetime.ended() || !file)
        co_return false;
    co_await clock.sleep(50);
    if (lifetime.ended())
        co_return false;
    auto processing = processFile(*file, name, address);
    // The result is not used: once a file was downloaded the address counts as processed, even if
    // the worker failed or ran out of time.
    co_await std::move(processing);
    co_return true;
}

QCoro::Task<std::optional<QString>> EpgBackgroundDownload::downloadWithRetries(QString address)
{
    const glaze::Lifetime::Watch lifetime = _lifetime.watch();
    const glaze::Clock& clock = _parts.globals.clock();
    co_await clock.sleep(10);
    int waitMs = kFirstRetryMs;
    // The waits double, 300 ms after the first failure and 600 ms after the second, with none
    // after the third. The loop condition also tests the lifetime after each sleep, including the
    // one before the loop.
    for (int attempt = 1; !lifetime.ended() && attempt <= kDownloadAttempts; ++attempt) {
        auto fetching = _parts.download.fetch(address);
        GuideFetch fetched = co_await std::move(fetching);
        if (lifetime.ended())
            co_return std::nullopt;
        if (fetched.file)
            co_return fetched.file;
        if (attempt == kDownloadAttempts || !fetched.worthRetrying)
            break;
        co_await clock.sleep(waitMs);
        waitMs *= 2;
    }
    co_return std::nullopt;
}

QCoro::Task<bool> EpgBackgroundDownload::processFile(QString path, QString name, QString address)
{
    const glaze::Lifetime::Watch lifetime = _lifetime.watch();
    Globals& globals = _parts.globals;
    // Shared with the worker's task, which can outlast the wait below; its late settle() then
    // finds the race decided and does nothing.
    auto race = std::make_shared<ProcessingRace>();
    EpgWorkerClient& worker = _parts.worker;
    // Started on its own, so that the time limit can end the wait while the worker goes on.
    glaze::startGuarded(
        [](EpgWorkerClient& client, QString file, QString source, QString guideAddress,
           std::shared_ptr<ProcessingRace> done, glaze::Lifetime::Watch owner, const Logger* log) -> QCoro::Task<> {
            // The lambda takes everything as parameters and captures nothing: parameters are
            // copied or moved into the coroutine's frame, while captures would die with the
            // temporary lambda at the end of the statement.
            try {
                auto task = client.processEpgFromFilePath(file, source, true, guideAddress);
                co_await std::move(task);
            } catch (...) {
                // The logger is reached through a plain pointer, so it is used only while the
                // owner lives.
                if (!owner.ended())
                    log->logW(QStringLiteral("EPG processing failed for %1: %2")
                                  .arg(source, glaze::describeException(std::current_exception())));
            }
            // Also reached after a failure, so true means that the processing ended and not that
            // it succeeded.
            done->settle(true);
        }(worker, path, name, address, race, lifetime, &globals.logger()),
        {});
    // The task may end before its first wait. The signal has then already fired, and waiting for
    // it would never end.
    if (!race->isSettled()) {
        // The timer is the race's child, so a raw pointer: a shared one would keep the race alive through its timer.
        globals.clock().singleShot(kProcessingLimitMs, race.get(), [done = race.get()] { done->settle(false); });
        auto settled = qCoro(race.get(), &ProcessingRace::settled);
        co_await std::move(settled);
    }
    if (!lifetime.ended() && !race->finishedInTime())
        globals.logger().logW(
            QStringLiteral("EPG processing for %1 exceeded its time limit; the pass goes on").arg(name));
    co_return race->finishedInTime();
}

}  // namespace korvid

#include "epg_background_download.moc"
