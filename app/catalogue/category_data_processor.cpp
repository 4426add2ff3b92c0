/*
 * Turns a set of providers into one worker request and the worker's replies into merged catalogue
 * data, using coroutines that interleave on one thread. processCategories registers a
 * PendingRequest, sends the request and waits; replies enter through receive, and
 * handleProcessedCategoryData sorts them into chunks, device updates and single replies. Payloads
 * go through decode or decodeHanded and then into mergeProcessedDataIntoGlobals. finish ends a
 * request and resumes its caller; a chunked transfer gets there through settleIfDone, once its
 * completion message has come and no payload is in flight. Streamed chunks belong to no request
 * and keep their state in _streamedParts.
 */
#include "app/catalogue/category_data_processor.h"

#include "app/catalogue/catalogue_merge.h"
#include "app/catalogue/catalogue_updates.h"
#include "app/catalogue/compute_moved.h"
#include "app/foundation/util/request_id.h"
#include "glaze/guarded_task.h"
#include "app/catalogue/performance_monitor.h"
#include "app/catalogue/record_handover.h"
#include "app/catalogue/reply_decoding.h"
#include "app/catalogue/uncaught_error_hook.h"
#include "app/catalogue/worker_protocol.h"
#include "app/foundation/globals.h"

#include "glaze/clock.h"
#include "glaze/preferences.h"
#include "glaze/value_json.h"
#include "glaze/worker.h"

#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>
#include <QCoroSignal>
#include <QCoroTimer>

#include <chrono>
#include <optional>

namespace korvid {

namespace cp = catalogue_protocol;

namespace {
const QString kLabel = QStringLiteral("categories_full");

// Picks the records that decodeHanded may handle on the calling thread. A record whose vod part
// holds neither cats nor seriesCats qualifies, as does one without a vod part; an error or a
// category list of either kind sends it to the pool.
bool carriesOnlyItems(const CatalogueRecord& record)
{
    return !record.error && !record.cats && (!record.vod || (!record.vod->cats && !record.vod->seriesCats));
}

// A null id becomes the empty string, so messages without an id share one assembly under that key
// instead of being dropped.
QString requestIdOf(const glaze::ValueMap& message)
{
    const glaze::Value& id = message.value(cp::kRequestId);
    return id.isNull() ? QString() : cp::valueText(id);
}
}  // namespace

// A request waiting for its reply. Signals once, when it completes or fails.
struct CategoryDataProcessor::PendingRequest : QObject {
    Q_OBJECT
public:
    // Set before finished() is emitted. It stops a second completion, and it tells
    // processCategories not to wait for a signal that has already gone out.
    bool done = false;
    QStringList sources;  // announced as loading until the request ends
    // Stays empty when the request failed; the reason is then in error. An empty map is a success
    // that brought nothing.
    std::optional<glaze::ValueMap> result;
    QString error;
    std::unique_ptr<glaze::Timer> timeout;

Q_SIGNALS:
    void finished();
};

// The reception state of one request id: sub-chunks by provider, the payloads still being decoded or merged,
// and whether the completion message has come.
struct CategoryDataProcessor::ChunkAssembly {
    OrderedMap<QString, glaze::ValueMap> providers;  // provider -> data type -> data
    // expected and processed feed the progress log alone. Whether a transfer is done is decided by
    // completion and inFlight, so a wrong provider total does not hold a request back.
    qint64 expected = 0;
    qint64 processed = 0;
    // Raised when processProviderDataChunk starts and lowered when it ends, also after a failed
    // decoding or merge.
    int inFlight = 0;
    // Doubles as the sign that the completion message has come and as the result the request will
    // finish with.
    std::optional<glaze::ValueMap> completion;
};

// Settles when the decoding finishes or its time limit passes, whichever comes first.
class DecodeRace : public QObject {
    Q_OBJECT
public:
    // The first call wins and later ones change nothing. If decoding ends after 200 ms of a 60000
    // ms limit, inTime stays true even if the timer still fires.
    void settle(bool inTime)
    {
        if (_settled)
            return;
        _settled = true;
        _inTime = inTime;
        Q_EMIT settled();
    }
    bool isSettled() const { return _settled; }
    bool inTime() const { return _inTime; }

Q_SIGNALS:
    void settled();

private:
    bool _settled = false;
    bool _inTime = false;
};

// The handover and the yield settings are held by shared pointers because the worker and the pool
// jobs use them too, and a pool job can still be running when this object is gone.
CategoryDataProcessor::CategoryDataProcessor(Globals& globals, CatalogueUpdates& updates, UncaughtErrorHook& errorHook,
                                             CategoryDataProcessorOptions options, QObject* parent)
    : QObject(parent),
      _globals(globals),
      _updates(updates),
      _errorHook(errorHook),
      _options(std::move(options)),
      _handover(std::make_shared<RecordHandover>()),
      _yields(std::make_shared<YieldTuning>())
{
}

CategoryDataProcessor::~CategoryDataProcessor()
{
    // Waiting callers fail at once; their coroutines see the processor closing and touch nothing of it.
    _closing = true;
    // The copy keeps the requests alive while the map is emptied. finished() can resume a caller
    // inside the loop, and that caller must not meet a map that is being iterated.
    const auto pending = _pending;
    _pending.clear();
    for (const auto& request : pending) {
        if (request->done)
            continue;
        request->done = true;
        request->error = QStringLiteral("The window closed before the catalogue request finished");
        Q_EMIT request->finished();
    }
}

// Builds the message, registers the request, sends it and sleeps until finish or the destructor
// emits finished(). The reply's data is already in the catalogue by then; the returned map carries
// the completion message or the reply's own keys.
QCoro::Task<glaze::ValueMap> CategoryDataProcessor::processCategories(ProviderRegistry providers)
{
    const Logger& log = _globals.logger();
    QPointer<CategoryDataProcessor> self(this);
    PerformanceMonitor performance(log, kLabel);
    const QString id = makeRequestId(_globals.clock().nowMs());
    // Shared between the map and this coroutine: finish takes the entry out of the map before the
    // coroutine reads the result or the error from it.
    auto pending = std::make_shared<PendingRequest>();
    log.logI(QStringLiteral("processCategories (%1): Starting. Operation RequestId: %2 for %3 providers.")
                 .arg(kLabel, id)
                 .arg(providers.size()));

    glaze::ValueMap request;
    request.insert(cp::kAppElapsedMicros, log.elapsedMicros());
    request.insert(cp::kRequestId, id);
    request.insert(cp::kCategoriesOnly, false);
    // Whole seconds, cut off by the integer division: 1700000000999 ms is sent as 1700000000.
    request.insert(cp::kCurrentTimestamp, _globals.clock().nowMs() / 1000);
    request.insert(cp::kHdhomerunMap, glaze::valueFromJson(_globals.hdhomerunMap));
    // Provider names become top-level keys beside the protocol's own, so a provider must not be
    // named like one of those keys.
    for (const auto& [name, provider] : providers) {
        log.logI(QStringLiteral("processCategories (%1): Fetching %2 (HTTP cache will be used)").arg(kLabel, name));
        request.insert(name, glaze::valueFromJson(provider.details.toJson()));
    }

    auto completed = [&](const QString& keys) {
        performance.stop();
        log.logI(
            QStringLiteral("processCategories (%1): Future completed for Operation RequestId: %2. Combined results "
                           "keys: %3")
                .arg(kLabel, id, keys));
    };

    // Returns before anything is registered, so no source is announced as loading, no timer runs
    // and the worker is not started.
    if (providers.empty()) {
        log.logI(QStringLiteral("processCategories (%1): All providers found in cache or processed. No isolate call "
                                "needed for Operation RequestId: %2")
                     .arg(kLabel, id));
        completed(QString());
        co_return glaze::ValueMap{};
    }

    // Registration comes before the send so that the reply finds its request. Each beginSourceLoad
    // here is matched by an endSourceLoad in finish, which walks the same list of sources.
    _pending.insert(id, pending);
    for (const auto& [name, provider] : providers) {
        pending->sources << name;
        _updates.beginSourceLoad(name);
    }
    pending->timeout = _globals.clock().createTimer(pending.get());
    pending->timeout->setSingleShot(true);
    // The id is captured by value because the handler runs long after this point. With the default
    // limit of 360000 ms the error text says 360 s.
    connect(pending->timeout.get(), &glaze::Timer::timeout, this, [this, id] {
        _globals.logger().logI(QStringLiteral("processCategories (%1): RequestId %2 timed out").arg(kLabel, id));
        _assemblies.remove(id);  // payloads that still come are merged; nothing waits for them
        finish(
            id, std::nullopt,
            QStringLiteral("Catalogue request %1 timed out after %2 s").arg(id).arg(_options.requestTimeoutMs / 1000));
    });
    pending->timeout->start(_options.requestTimeoutMs);

    // Started by the first request that has providers and kept for later ones. The handover goes
    // into the options before the entry point is built, so that both ends share one store and a
    // ticket from the worker can be redeemed here.
    if (!_worker) {
        log.logI(QStringLiteral("processCategories (categories_full): Spawning new 'categoryProcessing' isolate."));
        CategoryWorkerOptions workerOptions = _options.worker;
        workerOptions.handover = _handover;
        _worker = std::make_unique<glaze::Worker>(cp::kWorkerName, categoryProcessingEntrypoint(workerOptions));
        // The task that receive returns is dropped: it starts at once and runs on by itself.
        // Nobody awaits it, so receive has to deal with exceptions on its own.
        _worker->setReceiver([this](glaze::Value message) { receive(std::move(message)); });
        log.logI(
            QStringLiteral("processCategories (%1): '%2' initialized. Sending message.").arg(kLabel, cp::kWorkerName));
    }
    // The worker's inbox is a FIFO: requests reach it in the order sent, also while it is still starting.
    _worker->send(std::move(request));

    // A request that is already done has emitted its signal, and waiting for it now would never
    // end.
    if (!pending->done) {
        auto finished = qCoro(pending.get(), &PendingRequest::finished);
        co_await std::move(finished);
    }
    // Both tests are needed. While the destructor runs, the QPointer is still set, since QObject
    // clears it later, and only _closing tells; once the object is gone, _closing may no longer be
    // read and the null pointer ends the test first.
    if (!self || _closing)
        throw CatalogueRequestError(pending->error.toStdString());

    QStringList keys;
    if (pending->result)
        for (const auto& entry : *pending->result)
            keys << entry.first;
    completed(keys.join(QStringLiteral(", ")));
    if (_pending.contains(id))
        log.logI(QStringLiteral("processCategories (%1): Completer for %2 still in _completers map after main future "
                                "completion.")
                     .arg(kLabel, id));
    // A missing result means the worker's error, a failed decoding or merge, or the time-out; the
    // stored text becomes the exception's message.
    if (!pending->result)
        throw CatalogueRequestError(pending->error.toStdString());
    co_return std::move(*pending->result);
}

// The single way a request ends while the window is open. Taking the entry out of the map makes a
// second call for the same id do nothing, so when the time-out and a late reply compete, the first
// one counts. An unknown id, as background replies may have, is ignored as well.
void CategoryDataProcessor::finish(const QString& requestId, std::optional<glaze::ValueMap> result,
                                   const QString& error)
{
    const std::shared_ptr<PendingRequest> pending = _pending.take(requestId);
    if (!pending || pending->done)
        return;
    pending->done = true;
    pending->timeout.reset();
    // Result and error are stored before the signal, because the waiting coroutine reads them as
    // soon as it resumes.
    pending->result = std::move(result);
    pending->error = error;
    for (const QString& source : std::as_const(pending->sources))
        _updates.endSourceLoad(source);
    // Comes last: the caller may run on inside this emit and, for example, start another request,
    // so the bookkeeping must be complete by now.
    Q_EMIT pending->finished();
}

MergeTarget CategoryDataProcessor::mergeTarget()
{
    return {_globals, _updates, QPointer<QObject>(this)};
}

// The outermost step for worker messages. An exception that left it would be lost with the dropped
// task, so it goes to the hook, provided the processor that holds the reference to the hook still
// exists.
QCoro::Task<> CategoryDataProcessor::receive(glaze::Value message)
{
    QPointer<CategoryDataProcessor> self(this);
    try {
        auto handling = handleProcessedCategoryData(std::move(message));
        co_await std::move(handling);
    } catch (...) {
        if (self)
            _errorHook.handle(glaze::describeException(std::current_exception()), {}, std::current_exception());
    }
}

// Sorts a message by its marker keys: the chunk flag first, then a device update, and whatever is
// left is a complete reply in one message. A message that is not a map is logged and dropped,
// without failing a request.
QCoro::Task<> CategoryDataProcessor::handleProcessedCategoryData(glaze::Value message)
{
    const Logger& log = _globals.logger();
    const std::int64_t startUs = _globals.clock().monotonicUs();
    log.logI(QStringLiteral("Isolate Message Received (_handleProcessedCategoryData): ") + cp::valueTypeName(message));
    if (!message.isMap()) {
        log.logI(QStringLiteral("_handleProcessedCategoryData: Received message is not a Map. Type: ") +
                 cp::valueTypeName(message));
        co_return;
    }
    glaze::ValueMap map = std::move(message.map());
    // These values are read now because the map is moved into a handler further down, while the
    // timing is needed after that handler has finished.
    const glaze::Value requestId = map.value(cp::kRequestId);
    const bool background = map.value(cp::kBackgroundProcessing) == glaze::Value(true);
    const glaze::Value isolateMillis = map.value(QStringLiteral("_isolateProcessingTimeMillis"));

    if (map.value(cp::kChunkTransfer) == glaze::Value(true)) {
        log.logI(QStringLiteral("_handleProcessedCategoryData: Received chunked message, processing directly"));
        auto handling = handleChunk(std::move(map));
        co_await std::move(handling);
        co_return;
    }
    if (const glaze::Value* update = map.find(cp::kUpdateHdhomerunMap)) {
        updateDeviceMap(*update);
        co_return;
    }
    QPointer<CategoryDataProcessor> self(this);
    auto handling = handleSingleReply(std::move(map), requestId, background);
    const bool merged = co_await std::move(handling);
    // False stands for an error reply, a reply without provider data or a closing window, none of
    // which has a merge to time. A failed decoding still returns true and is timed.
    if (!self || !merged)
        co_return;
    const qint64 tookMs = (_globals.clock().monotonicUs() - startUs) / 1000;
    Json performance = Json::object();
    // A missing or non-integer worker time is logged as JSON null rather than as 0, which would
    // look like a measurement.
    performance["isolateProcessingTimeMillis"] = isolateMillis.isInt() ? Json(isolateMillis.toInt()) : Json();
    performance["mainThreadHandlingTimeMillis"] = tookMs;
    log.logI(QStringLiteral("_handleProcessedCategoryData: Main thread handling took: %1 ms. Performance: %2")
                 .arg(tookMs)
                 .arg(qs(performance.dump())));
}

// Runs processResponseData on a pool thread and hands back its result. A limit of 0 waits as long
// as it takes; with a positive limit, a timer races the computation and an empty optional means
// the timer won.
QCoro::Task<std::optional<DecodedCatalogue>> CategoryDataProcessor::decode(glaze::ValueMap payloads, int limitMs)
{
    glaze::ValueMap input;
    input.insert(cp::kAppElapsedMicros, _globals.logger().elapsedMicros());
    for (auto& [name, payload] : payloads)
        input.insert(name, std::move(payload));
    // Shared so the pool thread consumes the input in place instead of copying it.
    auto shared = std::make_shared<glaze::ValueMap>(std::move(input));
    // The job holds the clock by bare pointer, and it can run on after a time-out, so the clock
    // has to outlive it. The other captures are copies or shared pointers.
    const glaze::Clock* clock = &_globals.clock();
    // The pool thread masks the window's registered secrets through its own copy.
    QFuture<std::shared_ptr<DecodedCatalogue>> future =
        QtConcurrent::run([shared, clock, secrets = _globals.credentialMask(), yields = _yields] {
            return std::make_shared<DecodedCatalogue>(
                processResponseData(std::move(*shared), *clock, secrets, yields.get()));
        });
    if (limitMs > 0) {
        DecodeRace race;
        QFutureWatcher<std::shared_ptr<DecodedCatalogue>> watcher;
        // Connected before setFuture, so that a computation that has already finished is still
        // reported.
        connect(&watcher, &QFutureWatcherBase::finished, &race, [&race] { race.settle(true); });
        watcher.setFuture(future);
        clock->singleShot(limitMs, &race, [&race] { race.settle(false); });
        // If the race is settled by now, its signal has passed and must not be waited for.
        if (!race.isSettled()) {
            auto settled = qCoro(&race, &DecodeRace::settled);
            co_await std::move(settled);
        }
        // Leaving here also skips noteFetchErrors, so a decoding that timed out leaves the
        // recorded fetch errors as they were.
        if (!race.inTime())
            co_return std::nullopt;  // the computation runs on; its result is dropped
    }
    QPointer<CategoryDataProcessor> self(this);
    // After a race won in time the future is already finished and this just fetches the result;
    // with no limit the actual wait happens here. An exception from the pool job surfaces at this
    // point.
    std::shared_ptr<DecodedCatalogue> decoded = co_await future;
    if (self)
        noteFetchErrors(*decoded);
    co_return std::move(*decoded);
}

// Touches the providers named in this reply and no others. If a reply holds A with an error and B
// without, A's error is stored, B's earlier one is forgotten, and C keeps what it had.
void CategoryDataProcessor::noteFetchErrors(const DecodedCatalogue& decoded)
{
    for (const QString& provider : decoded.providers()) {
        if (const AppError* error = decoded.errors.find(provider))
            _fetchErrors.insert(provider, *error);
        else
            _fetchErrors.remove(provider);
    }
}

std::optional<AppError> CategoryDataProcessor::lastFetchError(const QString& provider) const
{
    const auto found = _fetchErrors.constFind(provider);
    if (found == _fetchErrors.constEnd())
        return std::nullopt;
    return *found;
}

qint64 CategoryDataProcessor::depositStreamedRecord(CatalogueRecord record)
{
    return _handover->deposit(std::move(record));
}

void CategoryDataProcessor::adjustYieldParameters(bool memoryPressure)
{
    _yields->adjustYieldParameters(memoryPressure, _globals.logger());
}

// Redeems a ticket and decodes the record behind it. take removes the record, so a ticket works
// once; a repeated or unknown one throws, and the chunk handlers catch and log that.
QCoro::Task<DecodedCatalogue> CategoryDataProcessor::decodeHanded(QString provider, qint64 ticket)
{
    std::optional<CatalogueRecord> record = _handover->take(ticket);
    if (!record)
        throw std::runtime_error("the handed-over record " + std::to_string(ticket) + " is not there");
    const glaze::Clock* clock = &_globals.clock();
    const qint64 micros = _globals.logger().elapsedMicros();
    // Item lists alone (a streamed item chunk) need no decoding, only moving into place: done here, without a trip
    // to the pool that would wait behind the chunk writes there, and without the pool's pacing pauses.
    if (carriesOnlyItems(*record)) {
        DecodedCatalogue decoded =
            processHandedRecord(provider, std::move(*record), micros, *clock, _globals.credentialMask(), nullptr);
        noteFetchErrors(decoded);
        co_return decoded;
    }
    // Held through a shared pointer so that the pool job can move the record out of it even though
    // the lambda's own captures are const.
    auto shared = std::make_shared<CatalogueRecord>(std::move(*record));
    // The pool thread masks the window's registered secrets through its own copy.
    auto job = [shared, provider, clock, micros, secrets = _globals.credentialMask(), yields = _yields] {
        return processHandedRecord(provider, std::move(*shared), micros, *clock, secrets, yields.get());
    };
    QPointer<CategoryDataProcessor> self(this);
    auto decoding = computeMoved(std::move(job));
    DecodedCatalogue decoded = co_await std::move(decoding);
    if (self)
        noteFetchErrors(decoded);
    co_return decoded;
}

// Handles a reply that arrives whole: splits off the message's own keys, decodes and merges the
// rest, then finishes the request. Failures end in the request's error instead of leaving this
// coroutine.
QCoro::Task<bool> CategoryDataProcessor::handleSingleReply(glaze::ValueMap message, glaze::Value requestIdValue,
                                                           bool background)
{
    const Logger& log = _globals.logger();
    const QString requestId = requestIdValue.isNull() ? QString() : cp::valueText(requestIdValue);
    // Remembered before the first wait, because the time-out may remove the request while its
    // payload is being decoded. The later log line is about whether the request was known on
    // arrival.
    const bool known = _pending.contains(requestId);
    if (!known && !background)
        log.logI(QStringLiteral("_handleProcessedCategoryData: No completer for requestId '%1'. Trying fallback for "
                                "non-background task.")
                     .arg(requestId));

    // Either key marks a failure, even with a null value. The text comes from "error" if that is
    // not null, then from the isolate error, and otherwise from the fixed fallback.
    if (message.contains(QStringLiteral("error")) || message.contains(cp::kIsolateError)) {
        const glaze::Value& error = message.value(QStringLiteral("error"));
        const glaze::Value& isolateError = message.value(cp::kIsolateError);
        const QString text = !error.isNull()          ? cp::valueText(error)
                             : !isolateError.isNull() ? cp::valueText(isolateError)
                                                      : QStringLiteral("Unknown error from isolate");
        log.logI(QStringLiteral("Error from category processing isolate: ") + text);
        finish(requestId, std::nullopt, text);
        co_return false;
    }

    // The payload moves out; what the request completes with keeps the message's own ("_") keys.
    glaze::ValueMap payload;
    glaze::ValueMap reply;
    // For example, "_isolateProcessingTimeMillis" goes to the reply because of its underscore,
    // while a provider's name goes to the payload. The values are moved, so message must not be
    // read after this loop.
    for (auto& [key, value] : message) {
        if (key.startsWith(u'_') || key == cp::kCurrentTimestamp || key == cp::kPerformanceData)
            reply.insert(key, std::move(value));
        else
            payload.insert(key, std::move(value));
    }
    // Counts as success: the caller gets an empty map, not the keys collected in reply.
    if (payload.empty()) {
        QStringList keys;
        for (const auto& entry : reply)
            keys << entry.first;
        log.logI(QStringLiteral("_handleProcessedCategoryData: No actual provider data in message. Keys: ") +
                 keys.join(QStringLiteral(", ")));
        finish(requestId, glaze::ValueMap{});
        co_return false;
    }

    QPointer<CategoryDataProcessor> self(this);
    // The names are noted here because decode consumes the payload.
    std::vector<QString> providers;
    for (const auto& entry : payload)
        providers.push_back(entry.first);
    try {
        auto decoding = decode(std::move(payload), _options.singleReplyDecodeLimitMs);
        std::optional<DecodedCatalogue> decoded = co_await std::move(decoding);
        if (!self || _closing)
            co_return false;
        if (!decoded) {
            log.logI(QStringLiteral("❌ ERROR: compute(_processResponseDataComputeWrapper) TIMED OUT after %1 seconds!")
                         .arg(_options.singleReplyDecodeLimitMs / 1000));
            // Thrown so that a time-out takes the same way out as a decoding or merge error,
            // through the catch block that fails the request.
            throw CatalogueRequestError(QStringLiteral("compute(_processResponseDataComputeWrapper) timed out after %1 "
                                                       "seconds")
                                            .arg(_options.singleReplyDecodeLimitMs / 1000)
                                            .toStdString());
        }
        auto merging = mergeProcessedDataIntoGlobals(mergeTarget(), std::move(*decoded), MergeMode::replaceSources);
        co_await std::move(merging);
        if (!self || _closing)
            co_return false;
        log.logI(QStringLiteral("_handleProcessedCategoryData: Data merged into globals."));
        for (const QString& provider : providers) {
            log.logI(QStringLiteral("SimplifiedChunked: Provider '%1' processed (using raw API cache)").arg(provider));
            // A zero sleep returns to the event loop between providers, so the window can handle
            // events. It may also close during that pause, hence the check that follows.
            auto yield = QCoro::sleepFor(std::chrono::milliseconds(0));
            co_await std::move(yield);
            if (!self || _closing)
                co_return false;
        }
        if (!known && !background)
            log.logI(QStringLiteral("ERROR: No completer for foreground response in _handleProcessedCategoryData after "
                                    "processing. RequestId: ") +
                     requestId);
        // Finished after the merge, so that the resumed caller finds the new data in the
        // catalogue.
        finish(requestId, std::move(reply));
    } catch (...) {
        if (!self || _closing)
            co_return false;
        const QString error = glaze::describeException(std::current_exception());
        log.logI(QStringLiteral("Error in _handleProcessedCategoryData (deserialization, merge or cache): ") + error +
                 u'\n');
        finish(requestId, std::nullopt, error);
    }
    co_return true;
}

void CategoryDataProcessor::updateDeviceMap(const glaze::Value& update)
{
    const glaze::Value& deviceId = update[QStringLiteral("deviceId")];
    const glaze::Value& deviceInfo = update[QStringLiteral("deviceInfo")];
    // Both fields are checked before anything changes, so a malformed update leaves the stored map
    // as it was. The exception travels through receive to the error hook.
    if (!deviceId.isString() || !deviceInfo.isMap())
        throw std::invalid_argument(
            "Malformed _updateHdhomerunMap message: deviceId must be a text and deviceInfo a map");
    // Without this, a stored value that is not a JSON object could not take the entry by key. It
    // is replaced by an empty object; an existing object keeps its other devices.
    if (!_globals.hdhomerunMap.is_object())
        _globals.hdhomerunMap = Json::object();
    _globals.hdhomerunMap[utf8(deviceId.string())] = glaze::valueToJson(deviceInfo);
    _globals.prefs().setString(QStringLiteral("hdhomerunMap"), qs(_globals.hdhomerunMap.dump()));
    _globals.logger().logI(QStringLiteral("Main thread updated and saved hdhomerunMap for device: ") +
                           deviceId.string());
}

std::shared_ptr<CategoryDataProcessor::ChunkAssembly> CategoryDataProcessor::assemblyFor(const QString& requestId)
{
    // The reference points into the hash and is valid only until the hash changes, so it is used
    // up at once. Callers get their own shared pointer, which stays usable across waits and after
    // the entry is erased.
    std::shared_ptr<ChunkAssembly>& assembly = _assemblies[requestId];
    if (!assembly)
        assembly = std::make_shared<ChunkAssembly>();
    return assembly;
}

// Takes the steps of a chunked transfer: a start, then providers either whole or as start,
// sub-chunks and end, then the completion. While one call waits for a decoding, later messages are
// handled, so the state lives in the assembly and not in this coroutine. Errors are logged and do
// not fail the request.
QCoro::Task<> CategoryDataProcessor::handleChunk(glaze::ValueMap message)
{
    const Logger& log = _globals.logger();
    QPointer<CategoryDataProcessor> self(this);
    try {
        if (message.value(cp::kIsStreaming) == glaze::Value(true)) {
            auto handling = handleStreamingChunk(std::move(message));
            co_await std::move(handling);
            co_return;
        }
        const QString requestId = requestIdOf(message);
        const QString provider = message.value(cp::kProviderName).toString();
        if (message.contains(cp::kChunkStart)) {
            // Reset in place: payloads of an earlier transfer under this id still count as in flight.
            auto assembly = assemblyFor(requestId);
            assembly->providers.clear();
            assembly->completion.reset();
            assembly->processed = 0;
            assembly->expected = message.value(cp::kTotalProviders).toInt(0);
            log.logI(QStringLiteral("SimplifiedChunked: Starting new chunked transfer"));
            log.logI(QStringLiteral("SimplifiedChunked: Expecting %1 providers").arg(assembly->expected));
        } else if (message.contains(cp::kProviderChunk)) {
            // Held across the wait: processProviderDataChunk may settle the request and erase its
            // entry, and the count below then still goes to a living object.
            auto assembly = assemblyFor(requestId);
            glaze::Value* data = message.find(cp::kData);
            if (data && data->isMap()) {
                auto processing = processProviderDataChunk(requestId, provider, std::move(data->map()));
                co_await std::move(processing);
                if (!self || _closing)
                    co_return;
            } else {
                log.logI(QStringLiteral("SimplifiedChunked: Ignoring provider chunk for %1 - unexpected type %2")
                             .arg(provider, cp::valueTypeName(data ? *data : glaze::Value())));
            }
            ++assembly->processed;
            log.logI(QStringLiteral("SimplifiedChunked: Processed data for '%1' (%2/%3)")
                         .arg(provider)
                         .arg(assembly->processed)
                         .arg(assembly->expected));
        } else if (message.contains(cp::kProviderStart)) {
            // A repeated start for the same provider throws away the sub-chunks collected so far.
            assemblyFor(requestId)->providers.insertOrAssign(provider, glaze::ValueMap{});
        } else if (message.contains(cp::kProviderSubChunk)) {
            const glaze::Value& type = message.value(cp::kDataType);
            glaze::Value* data = message.find(cp::kData);
            assemblyFor(requestId)->providers[provider].insert(
                type.isNull() ? QStringLiteral("unknown") : cp::valueText(type),
                data ? std::move(*data) : glaze::Value());
        } else if (message.contains(cp::kProviderEnd)) {
            auto assembly = assemblyFor(requestId);
            if (glaze::ValueMap* parts = assembly->providers.find(provider)) {
                // Taken out before the wait. If the completion message arrives while this payload
                // is being decoded, the provider is no longer among the leftovers and is not
                // processed twice.
                glaze::ValueMap data = std::move(*parts);
                assembly->providers.remove(provider);
                auto processing = processProviderDataChunk(requestId, provider, std::move(data));
                co_await std::move(processing);
                if (!self || _closing)
                    co_return;
            } else {
                log.logI(QStringLiteral("SimplifiedChunked: Provider end received for %1 but no assembly present")
                             .arg(provider));
            }
            ++assembly->processed;
        } else if (message.contains(cp::kChunkComplete)) {
            auto assembly = assemblyFor(requestId);
            // Providers whose end never came: their payloads start now and count as in flight.
            OrderedMap<QString, glaze::ValueMap> leftovers = std::move(assembly->providers);
            assembly->providers.clear();
            for (auto& [name, data] : leftovers) {
                // The task is dropped on purpose. It runs at once up to its first wait, so
                // inFlight is already raised when settleIfDone is called below.
                processProviderDataChunk(requestId, name, std::move(data));
                ++assembly->processed;
            }
            log.logI(QStringLiteral("SimplifiedChunked: Transfer complete (%1/%2 providers processed)")
                         .arg(assembly->processed)
                         .arg(assembly->expected));
            // Stored after the loop, so that a leftover that ends early cannot settle the request
            // before the others have started. With two payloads still in flight, the call below
            // returns, and the second of them to end finishes the request.
            assembly->completion = std::move(message);
            settleIfDone(requestId);
        }
    } catch (...) {
        if (self && !_closing)
            log.logI(QStringLiteral("Error in _handleSimplifiedChunkedMessage: ") +
                     glaze::describeException(std::current_exception()) + u'\n');
    }
}

// The parameters are taken by value because the task may outlive its caller, as it does for the
// leftovers. It decodes one provider's data, merges it and then checks whether the request is
// complete.
QCoro::Task<> CategoryDataProcessor::processProviderDataChunk(QString requestId, QString provider, glaze::ValueMap data)
{
    const std::shared_ptr<ChunkAssembly> assembly = assemblyFor(requestId);
    ++assembly->inFlight;
    QPointer<CategoryDataProcessor> self(this);
    try {
        std::optional<DecodedCatalogue> decoded;
        // An integer ticket means the data waits as a record in the handover; otherwise the map
        // itself is the payload.
        if (const glaze::Value& ticket = data.value(cp::kRecordTicket); ticket.isInt()) {
            auto handing = decodeHanded(provider, ticket.toInt());
            decoded = co_await std::move(handing);
        } else {
            glaze::ValueMap payload;
            payload.insert(provider, normalizeProviderPayload(std::move(data)));
            // With limit 0 decode does not give up, so the optional is set when it is dereferenced
            // for the merge.
            auto decoding = decode(std::move(payload), 0);
            decoded = co_await std::move(decoding);
        }
        if (!self || _closing)
            co_return;
        auto merging =
            mergeProcessedDataIntoGlobals(mergeTarget(), std::move(*decoded), MergeMode::replaceSources, provider);
        co_await std::move(merging);
        if (!self || _closing)
            co_return;
        _globals.logger().logI(
            QStringLiteral("SimplifiedChunked: Provider '%1' processed (using raw API cache)").arg(provider));
    } catch (...) {
        if (!self || _closing)
            co_return;
        _globals.logger().logI(QStringLiteral("Error processing provider chunk for %1: ").arg(provider) +
                               glaze::describeException(std::current_exception()) + u'\n');
    }
    // Reached after a failure too, since the catch block falls through. One bad provider is logged
    // and the request still completes, whereas a count left raised would keep it waiting until the
    // time-out.
    --assembly->inFlight;
    settleIfDone(requestId);
}

// Called when a payload ends and when the completion message arrives, because either can come
// last. It does nothing for an id whose assembly the time-out has removed.
void CategoryDataProcessor::settleIfDone(const QString& requestId)
{
    const auto found = _assemblies.find(requestId);
    if (found == _assemblies.end())
        return;
    const std::shared_ptr<ChunkAssembly> assembly = *found;
    if (!assembly->completion || assembly->inFlight > 0)
        return;
    // Erased before finish, which may resume the caller and change the hash. The copied pointer
    // keeps the completion message alive until it has been moved out.
    _assemblies.erase(found);
    finish(requestId, std::move(*assembly->completion));
}

QCoro::Task<> CategoryDataProcessor::restoreStreamedPart(QString provider, QString type)
{
    // Taking the run out first ends it, so a second call finds nothing to put back. A chunk of
    // that run which is still merging then sees that the run is no longer the current one and does
    // not release it.
    const std::shared_ptr<StreamedPart> run = _streamedParts.take(provider + u'/' + type);
    if (!run)
        co_return;
    auto merging =
        mergeProcessedDataIntoGlobals(mergeTarget(), std::move(run->replaced), MergeMode::replaceSources, provider);
    co_await std::move(merging);
}

// Decodes and merges one streamed chunk without touching any request. A run, keyed by provider and
// type, links the chunks of a part, and listeners are notified after each merged chunk, not just
// after the last.
QCoro::Task<> CategoryDataProcessor::handleStreamingChunk(glaze::ValueMap message)
{
    const Logger& log = _globals.logger();
    QPointer<CategoryDataProcessor> self(this);
    const QString provider = message.value(cp::kProviderName).toString();
    const QString type = message.value(cp::kDataType).toString();
    const bool last = message.value(cp::kIsLastChunk) == glaze::Value(true);
    try {
        glaze::Value* data = message.find(provider);
        if (provider.isEmpty() || !data || !data->isMap()) {
            log.logI(QStringLiteral("StreamingChunk: No chunk data found for %1/%2").arg(provider, type));
            co_return;
        }
        log.logI(QStringLiteral("StreamingChunk: Processing %1 chunk for %2 (last: %3)")
                     .arg(type, provider, last ? QStringLiteral("true") : QStringLiteral("false")));
        std::optional<DecodedCatalogue> decoded;
        if (const glaze::Value& ticket = data->map().value(cp::kRecordTicket); ticket.isInt()) {
            auto handing = decodeHanded(provider, ticket.toInt());
            decoded = co_await std::move(handing);
        } else {
            glaze::ValueMap payload;
            payload.insert(provider, normalizeProviderPayload(std::move(data->map())));
            auto decoding = decode(std::move(payload), 0);
            decoded = co_await std::move(decoding);
        }
        if (!self || _closing)
            co_return;
        // The first chunk of a kind replaces the source's stored list of that kind, kept by the part's run until
        // its last chunk; the others add to it, each knowing the identities the part's earlier chunks stored.
        const bool replaces = message.value(cp::kReplacesStored) == glaze::Value(true);
        // If a part comes as three chunks and the first is marked as replacing, that one merges
        // with replaceSources limited to this provider; the other two merge with identity and no
        // such limit.
        const MergeMode mode = replaces ? MergeMode::replaceSources : MergeMode::identity;
        const QString part = provider + u'/' + type;
        // A run left over from a part that never saw its last chunk is released here, so that the
        // new part does not start with the old one's stored identities and replaced data.
        if (message.value(cp::kStartsPart) == glaze::Value(true) && _streamedParts.contains(part))
            releaseStreamedPart(_streamedParts.take(part));
        std::shared_ptr<StreamedPart>& kept = _streamedParts[part];
        if (!kept)
            kept = std::make_shared<StreamedPart>();
        // A copy of the pointer, because the hash may change during the merge and invalidate the
        // reference. It also keeps the run alive for the bare pointer passed to the merge.
        const std::shared_ptr<StreamedPart> run = kept;
        std::optional<QString> only;
        if (replaces)
            only = provider;
        auto merging = mergeProcessedDataIntoGlobals(mergeTarget(), std::move(*decoded), mode, only, run.get());
        co_await std::move(merging);
        if (!self || _closing)
            co_return;
        // During the merge a new part may have begun under the same key, or the run may have been
        // restored. Comparing the pointers makes sure this chunk releases its own run and not a
        // newer one.
        if (last && _streamedParts.value(part) == run)
            releaseStreamedPart(_streamedParts.take(part));
        _updates.notifyDataUpdate(provider, type);
        log.logI(QStringLiteral("StreamingChunk: Successfully processed %1 chunk for %2").arg(type, provider));
    } catch (...) {
        // The run stays in _streamedParts after an error, so restoreStreamedPart can still put
        // back what the part's chunks replaced.
        if (self && !_closing)
            log.logI(QStringLiteral("Error in _handleStreamingChunk: ") +
                     glaze::describeException(std::current_exception()) + u'\n');
    }
}

}  // namespace korvid

#include "category_data_processor.moc"
