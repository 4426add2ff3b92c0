#pragma once

#include "app/catalogue/catalogue_merge.h"
#include "app/catalogue/category_processing_worker.h"
#include "app/catalogue/reply_decoding.h"
#include "app/catalogue/yield_settings.h"
#include "app/foundation/ordered_map.h"
#include "app/foundation/provider_details.h"

#include "glaze/value.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>

namespace glaze {
class Worker;
}

namespace korvid {

class CatalogueUpdates;
class Globals;
class RecordHandover;
class UncaughtErrorHook;

// A catalogue request that failed: the worker's error reply, a decoding or merge failure of a single-message
// reply, or the request time-out.
class CatalogueRequestError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CategoryDataProcessorOptions {
    // A request not answered and merged by then fails (its late payloads are still merged when they come).
    int requestTimeoutMs = 360'000;
    int singleReplyDecodeLimitMs = 60'000;  // decoding a single-message reply
    CategoryWorkerOptions worker;
};

// The GUI-thread end of catalogue loading for one window: sends requests to the window's worker
// "categoryProcessing" (started on the first request, then reused), takes every reply message in through one
// receiver, decodes each payload on a pool thread and merges it into the window's catalogue.
//
// Chunks are assembled per request id, so interleaved requests never mix; a request completes only when its
// completion message has arrived and every payload of it has been merged. GUI thread only; work still running
// when the window closes stops at its next step.
class CategoryDataProcessor : public QObject {
    Q_OBJECT
public:
    CategoryDataProcessor(Globals& globals, CatalogueUpdates& updates, UncaughtErrorHook& errorHook,
                          CategoryDataProcessorOptions options = {}, QObject* parent = nullptr);
    ~CategoryDataProcessor() override;

    // Loads the given sources; completes with the reply's completion message (empty at once for no sources) or
    // throws CatalogueRequestError.
    QCoro::Task<glaze::ValueMap> processCategories(ProviderRegistry providers);

    // The receiver of every worker message and of the streaming ingestion's chunks. Never throws, except for a
    // malformed device update, which goes to the uncaught-error hook by the receiver that the worker calls.
    QCoro::Task<> handleProcessedCategoryData(glaze::Value message);

    // Keeps a record for a streamed chunk message, which then carries {"_recordTicket": <the ticket>} as its data
    // instead of JSON maps; the receiver takes it out once.
    qint64 depositStreamedRecord(CatalogueRecord record);

    // Puts back what the chunks of a streamed part (`type` as the chunks name it) replaced, after its reply broke
    // off half-way, and ends the part's run.
    QCoro::Task<> restoreStreamedPart(QString provider, QString type);

    // Why the last load of `provider` brought nothing (its fetch failed); none when it succeeded or never ran.
    [[nodiscard]] std::optional<AppError> lastFetchError(const QString& provider) const;

    bool workerStarted() const { return _worker != nullptr; }
    int pendingRequests() const { return static_cast<int>(_pending.size()); }

    // The host reported memory pressure (true) or its end (false): decodings, running ones too, pace themselves
    // by the matching yield settings.
    void adjustYieldParameters(bool memoryPressure);
    [[nodiscard]] YieldSettings yieldSettings() const { return _yields->current(); }

    struct PendingRequest;
    struct ChunkAssembly;

private:
    QCoro::Task<> receive(glaze::Value message);
    QCoro::Task<> handleChunk(glaze::ValueMap message);
    // True when the reply went through decoding and merging (with or without success).
    QCoro::Task<bool> handleSingleReply(glaze::ValueMap message, glaze::Value requestId, bool background);
    // Decodes payloads (provider -> payload) on a pool thread; none when limitMs > 0 passes first.
    QCoro::Task<std::optional<DecodedCatalogue>> decode(glaze::ValueMap payloads, int limitMs);
    // The same for the record the worker handed over under `ticket`; throws when it is not there.
    QCoro::Task<DecodedCatalogue> decodeHanded(QString provider, qint64 ticket);
    // Keeps, per provider of a decoded reply, why its fetch failed, or forgets an earlier failure.
    void noteFetchErrors(const DecodedCatalogue& decoded);
    std::shared_ptr<ChunkAssembly> assemblyFor(const QString& requestId);
    MergeTarget mergeTarget();
    QCoro::Task<> processProviderDataChunk(QString requestId, QString provider, glaze::ValueMap data);
    QCoro::Task<> handleStreamingChunk(glaze::ValueMap message);
    void updateDeviceMap(const glaze::Value& update);
    void sendToWorker(glaze::Value request);
    // Completes the request when its completion has arrived and nothing of it is still being merged.
    void settleIfDone(const QString& requestId);
    void finish(const QString& requestId, std::optional<glaze::ValueMap> result, const QString& error = {});

    Globals& _globals;
    CatalogueUpdates& _updates;
    UncaughtErrorHook& _errorHook;
    CategoryDataProcessorOptions _options;
    std::shared_ptr<RecordHandover> _handover;  // shared with the worker
    std::shared_ptr<YieldTuning> _yields;       // shared with the decodings on the pool
    std::unique_ptr<glaze::Worker> _worker;
    bool _closing = false;  // set by the destructor: resumed coroutines then touch nothing
    QHash<QString, std::shared_ptr<PendingRequest>> _pending;
    QHash<QString, std::shared_ptr<ChunkAssembly>> _assemblies;  // per request id ("" for none)
    QHash<QString, AppError> _fetchErrors;                       // per provider, of its last load
    // The run of a streamed part (what its chunks stored and replaced), by "<provider>/<type>", until its last chunk
    // or until what it replaced is put back.
    QHash<QString, std::shared_ptr<StreamedPart>> _streamedParts;
};

}  // namespace korvid
