#pragma once

#include "app/foundation/provider_details.h"
#include "glaze/lifetime.h"

#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace korvid {

class EpgCacheManager;
class EpgWorkerClient;
class Globals;
class GuideDownload;

// What a guide pass works with: the window's Globals and progress event, and the guide pipeline's parts it drives.
struct EpgDownloadParts {
    Globals& globals;
    EpgCacheManager& cacheManager;
    EpgWorkerClient& worker;
    GuideDownload& download;
    // A progress event of type "epg": source name or "all", percent, complete.
    std::function<void(const QString& name, int percent, bool complete)> progress;
};

// Brings every enabled source's guide up to date: per distinct guide address, the processed guide on disk when it
// is fresh and finished, else a download handed to the EPG worker, which parses it, writes the processed guide and
// merges it into the catalogue. One pass at a time per window, since two passes would read each other's
// half-written guides: a pass asked for meanwhile runs once after it. Each file's processing has a time limit, so
// a hung worker cannot hold every later pass. GUI thread only; every wait goes through the window's clock.
class EpgBackgroundDownload {
public:
    static constexpr int kDownloadAttempts = 3;
    static constexpr int kFirstRetryMs = 300;
    static constexpr int kProcessingLimitMs = 15 * 60 * 1000;
    static constexpr int kPausingRegistrySize = 10;

    explicit EpgBackgroundDownload(EpgDownloadParts parts);
    ~EpgBackgroundDownload();
    EpgBackgroundDownload(const EpgBackgroundDownload&) = delete;
    EpgBackgroundDownload& operator=(const EpgBackgroundDownload&) = delete;

    // Never throws; callers do not wait for it. With forceDownload every guide is downloaded anew, even one whose
    // processed guide is fresh; a source keeps its guide until its new one is complete.
    QCoro::Task<> loadEpgInBackground(bool forceDownload = false);
    [[nodiscard]] int passesRun() const { return _passes; }
    [[nodiscard]] bool running() const { return _running; }

    // The source's guide address: its trimmed `x`, else for an Xtream account the panel's generated address. The
    // generated one carries the password: it is built for each pass and never stored in the source.
    static QString guideAddress(const ProviderDetails& details);

private:
    // Ends with the progress event ("all", 100, complete), also when some guides failed.
    QCoro::Task<> runPass(bool forceDownload);
    // True when the address counts as processed.
    QCoro::Task<bool> processAddress(QString address, QString name, bool forceDownload);
    QCoro::Task<std::optional<QString>> downloadWithRetries(QString address);
    // False when the worker did not finish within the time limit (it goes on; its result still lands).
    QCoro::Task<bool> processFile(QString path, QString name, QString address);

    EpgDownloadParts _parts;
    glaze::Lifetime _lifetime;
    bool _running = false;
    bool _again = false;
    bool _forceNext = false;  // a pass asked for meanwhile was forced
    int _passes = 0;
};

}  // namespace korvid
