#pragma once

#include "app/caches/download_ceiling.h"
#include "app/sources/tuner_address.h"

#include "glaze/worker.h"

#include <QString>

#include <memory>

namespace korvid {

class RecordHandover;
}  // namespace korvid

namespace glaze {
class Clock;
}

namespace korvid {

// How the catalogue worker bounds and paces its work.
struct CategoryWorkerOptions {
    // A source that has not produced its record by then gets an error record and its downloads stop, so one
    // silent or endless server cannot hold the whole request (each download also has its own idle time-out).
    int sourceDeadlineMs = 300'000;
    // What each kind of download may bring.
    DownloadCeilings ceilings = kDownloadCeilings;
    // The clock of a worker body that a test runs on its own thread; none: the worker's own real clock.
    glaze::Clock* clock = nullptr;
    int chunkPauseMs = 5;  // after each source message of a reply
    // The tuner maker's cloud discovery service (IPv4 interface).
    QString hdhomerunDiscoveryUrl = QStringLiteral("https://ipv4-api.hdhomerun.com/discover");
    // Where the tuners' ports are reached (tests map loopback to stand-ins).
    homerun::TunerEndpoints tunerEndpoints = homerun::TunerEndpoints::fromEnvironment();
    // Set by the window's processor: source records then move to it instead of crossing as JSON maps, which
    // would hold the catalogue twice more and cost a conversion each way.
    std::shared_ptr<RecordHandover> handover;
};

// The error text of a source that missed its deadline.
QString sourceDeadlineError(int deadlineMs);

// The catalogue worker "categoryProcessing": fetches every source of a request at once and answers with a
// chunked reply (start, one message per source 5 ms apart, completion). Requests are handled as they arrive, so
// replies of two requests may interleave; each carries its request id. Lives on the worker's own thread with its
// own log, network manager and caches.
class CategoryProcessingWorker final : public glaze::WorkerBody {
public:
    explicit CategoryProcessingWorker(CategoryWorkerOptions options = {});
    ~CategoryProcessingWorker() override;

    void onMessage(glaze::Value message, glaze::WorkerPort& port) override;

    struct State;

private:
    std::shared_ptr<State> _state;
};

// The worker's entry: the factory that makes its body on the worker thread.
glaze::Worker::BodyFactory categoryProcessingEntrypoint(CategoryWorkerOptions options = {});

}  // namespace korvid
