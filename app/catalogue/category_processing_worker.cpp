#include "app/catalogue/category_processing_worker.h"

#include "glaze/guarded_task.h"
#include "app/catalogue/source_downloads.h"
#include "app/catalogue/source_fetcher.h"
#include "app/catalogue/transfer_conversion.h"
#include "app/catalogue/worker_protocol.h"
#include "app/foundation/log/credential_mask.h"
#include "app/foundation/log/logger.h"
#include "app/foundation/records/category_name_cache.h"

#include "glaze/clock.h"

#include <QCoreApplication>
#include <QPointer>

#include <QCoroSignal>

namespace korvid {

namespace cp = catalogue_protocol;

namespace {

// Signals when the last source of a request has its record (or missed its deadline).
class SourceCountdown : public QObject {
    Q_OBJECT
public:
    explicit SourceCountdown(int remaining) : _remaining(remaining) {}
    bool finished() const { return _remaining == 0; }
    void resolveOne()
    {
        if (--_remaining == 0)
            Q_EMIT done();
    }

Q_SIGNALS:
    void done();

private:
    int _remaining;
};

// One request in flight: its result map in finishing order and the sources still running.
struct RequestRun {
    CatalogueResults results;
    QSet<QString> resolved;
    SourceCountdown countdown;

    explicit RequestRun(int sources) : countdown(sources) {}

    void resolve(const QString& name, CatalogueRecord record)
    {
        if (resolved.contains(name))
            return;  // the deadline came first, or the task after the deadline
        resolved.insert(name);
        results.emplace_back(name, std::move(record));
        countdown.resolveOne();
    }
};

}  // namespace

QString sourceDeadlineError(int deadlineMs)
{
    return QStringLiteral("Source timed out: no complete answer within %1 s").arg(deadlineMs / 1000);
}

// Everything the worker's requests use. Held by the body and by every running request, so a request that is
// still suspended when the body goes keeps what it touches alive. Worker thread only.
struct CategoryProcessingWorker::State {
    explicit State(CategoryWorkerOptions opts)
        : options(std::move(opts)),
          ownClock(options.clock ? nullptr : std::make_unique<glaze::SystemClock>()),
          clock(options.clock ? *options.clock : *ownClock),
          logger(clock),
          categoryNames(&logger)
    {
        logger.setCredentialMask(&credentials);
    }

    // The downloads of a new source, kept track of so that the worker's end can stop them.
    std::shared_ptr<SourceDownloads> newSourceDownloads()
    {
        std::erase_if(sourceDownloads, [](const std::weak_ptr<SourceDownloads>& d) { return d.expired(); });
        auto downloads = std::make_shared<SourceDownloads>(logger, clock, options.ceilings);
        sourceDownloads.push_back(downloads);
        return downloads;
    }

    void stopAllDownloads()
    {
        for (const std::weak_ptr<SourceDownloads>& source : sourceDownloads) {
            if (const auto downloads = source.lock())
                downloads->network.stopAll();
        }
    }

    CategoryWorkerOptions options;
    std::unique_ptr<glaze::SystemClock> ownClock;
    glaze::Clock& clock;
    // The user names and passwords of every source this worker was sent, masked in all of its lines.
    CredentialMask credentials;
    Logger logger;
    CategoryNameCache categoryNames;
    std::vector<std::weak_ptr<SourceDownloads>> sourceDownloads;
    bool logSetUp = false;
};

namespace {

QCoro::Task<> runSource(std::shared_ptr<CategoryProcessingWorker::State> state, std::shared_ptr<RequestRun> run,
                        glaze::WorkerPort* port, std::shared_ptr<const SourceFetchRequest> request, QString name,
                        glaze::ValueMap details, std::shared_ptr<SourceDownloads> downloads)
{
    SourceFetchContext ctx{state->logger,
                           state->clock,
                           downloads->httpCache,
                           downloads->network,
                           state->categoryNames,
                           downloads->freshFiles,
                           state->options.hdhomerunDiscoveryUrl,
                           [port](glaze::Value m) { port->send(std::move(m)); },
                           state->options.ceilings,
                           state->options.tunerEndpoints};
    CatalogueRecord record;
    try {
        auto fetching = fetchSource(ctx, *request, name, std::move(details));
        record = co_await std::move(fetching);
    } catch (const glaze::WaitAbandoned&) {
        // The worker is going away (its clock stopped, the deadline will never fire): the request still waits for
        // every source's word before it unwinds and lets go of the state the worker's end waits for.
        record = CatalogueRecord::failure({QStringLiteral("The catalogue worker stopped"), ErrorKind::other});
    } catch (...) {
        record = CatalogueRecord::failure(
            classifyError(glaze::describeException(std::current_exception()), std::current_exception()));
    }
    // The error record leaves the worker: no secret it was sent may show in its text.
    if (record.error)
        record.error->text = state->logger.mask(record.error->text);
    run->resolve(name, std::move(record));
}

QCoro::Task<> handleRequest(std::shared_ptr<CategoryProcessingWorker::State> state, glaze::WorkerPort* port,
                            glaze::ValueMap request)
{
    const Logger& log = state->logger;
    const std::int64_t startUs = state->clock.monotonicUs();
    const cp::RequestEcho echo = cp::RequestEcho::fromRequest(request);
    auto settings = std::make_shared<SourceFetchRequest>();
    settings->categoriesOnly = request.value(cp::kCategoriesOnly) == glaze::Value(true);
    if (const glaze::Value& map = request.value(cp::kHdhomerunMap); map.isMap())
        settings->hdhomerunMap = map.map();
    for (const QString& key : {cp::kRequestId, cp::kBackgroundProcessing, cp::kCategoriesOnly, cp::kCurrentTimestamp,
                               cp::kPerformanceData, cp::kHdhomerunMap, cp::kAppElapsedMicros})
        request.remove(key);
    for (const auto& [name, details] : request) {
        if (!details.isMap())
            continue;
        // User names, passwords, playlist and guide addresses: no line of this worker may show them.
        for (const QString& key :
             {QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("3"), QStringLiteral("x")}) {
            if (const glaze::Value& secret = details.map().value(key); secret.isString())
                state->credentials.addSecret(secret.string());
        }
    }

    log.logI(QStringLiteral("IsolateLogic: Processing %1 providers, categoriesOnly=%2, background=%3, requestId=%4")
                 .arg(request.size())
                 .arg(settings->categoriesOnly ? QStringLiteral("true") : QStringLiteral("false"))
                 .arg(echo.backgroundProcessing ? QStringLiteral("true") : QStringLiteral("false"))
                 .arg(echo.requestId.isNull() ? QStringLiteral("null") : echo.requestId.toString()));

    std::vector<std::pair<QString, glaze::ValueMap>> sources;
    for (auto& [name, value] : request) {
        if (!value.isMap()) {
            log.logI(QStringLiteral("IsolateLogic: Skipping non-provider entry '%1' of type %2")
                         .arg(name, cp::valueTypeName(value)));
            continue;
        }
        sources.emplace_back(name, std::move(value.map()));
    }

    auto run = std::make_shared<RequestRun>(static_cast<int>(sources.size()));
    for (auto& [name, details] : sources) {
        std::shared_ptr<SourceDownloads> downloads = state->newSourceDownloads();
        const std::weak_ptr<SourceDownloads> downloading = downloads;
        runSource(state, run, port, settings, name, std::move(details), std::move(downloads));
        // The deadline's timer belongs to the countdown: a request that is over takes its timers with it.
        const int deadlineMs = state->options.sourceDeadlineMs;
        state->clock.singleShot(deadlineMs, &run->countdown, [run = run.get(), name, deadlineMs, &log, downloading] {
            if (run->resolved.contains(name))
                return;
            log.logI(
                QStringLiteral("IsolateLogic: Provider %1 missed its deadline of %2 ms").arg(name).arg(deadlineMs));
            // Held here: resolving may end the request, and this timer with it.
            const std::shared_ptr<SourceDownloads> stillDownloading = downloading.lock();
            // Worth a retry, like a network failure.
            run->resolve(name, CatalogueRecord::failure({sourceDeadlineError(deadlineMs), ErrorKind::network}));
            // Its downloads would otherwise go on (an endless body up to its ceiling) for a result nobody reads.
            if (stillDownloading)
                stillDownloading->network.stopAll();
        });
    }
    if (!run->countdown.finished()) {
        auto allDone = qCoro(&run->countdown, &SourceCountdown::done);
        co_await std::move(allDone);
    }

    const qint64 processingMs = (state->clock.monotonicUs() - startUs) / 1000;
    QStringList names;
    for (const auto& entry : run->results)
        names << entry.first;
    log.logI(QStringLiteral("IsolateLogic: Processing took: %1 ms. Sending results for providers: %2")
                 .arg(processingMs)
                 .arg(names.join(QStringLiteral(", "))));
    CatalogueResults results = std::move(run->results);
    auto sending = sendResultInChunks(*port, log, state->clock, std::move(results), echo, processingMs,
                                      state->options.chunkPauseMs, state->options.handover.get());
    co_await std::move(sending);
}

QCoro::Task<> handleGuarded(std::shared_ptr<CategoryProcessingWorker::State> state, glaze::WorkerPort* port,
                            glaze::ValueMap request)
{
    // An error that escapes one request ends that request's reply; the worker stays up for the next one.
    try {
        auto handling = handleRequest(state, port, std::move(request));
        co_await std::move(handling);
    } catch (const glaze::WaitAbandoned&) {
        // The worker is going away mid-request: nobody waits for the reply.
    } catch (...) {
        state->logger.logI(QStringLiteral("IsolateLogic: Error handling request: ") +
                           glaze::describeException(std::current_exception()));
    }
}

}  // namespace

CategoryProcessingWorker::CategoryProcessingWorker(CategoryWorkerOptions options)
    : _state(std::make_shared<State>(std::move(options)))
{
}

CategoryProcessingWorker::~CategoryProcessingWorker()
{
    // The worker's thread is ending: its loop will never again resume a request waiting on a timer or a reply.
    // Stopping the clock ends every sleep (later ones throw at once) and stopping the downloads ends every one of
    // them (later ones fail as they start), so each request unwinds to its end now and frees its frames and the
    // state they hold.
    _state->clock.stop();
    _state->stopAllDownloads();
    // A request may also wait for a computation on the shared pool (a cache read, a parse) or for the hand-over
    // between its own coroutines; both come back as this thread's events, which its ended loop no longer delivers.
    // They are delivered here until every request has let go of the state it holds; a source that a resumed
    // request starts meanwhile is stopped like the others.
    while (_state.use_count() > 1) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        _state->stopAllDownloads();
    }
}

void CategoryProcessingWorker::onMessage(glaze::Value message, glaze::WorkerPort& port)
{
    if (!_state->logSetUp) {
        if (message.isMap() && message[cp::kAppElapsedMicros].isInt())
            _state->logger.initIsolateLoggingFromMicros(message[cp::kAppElapsedMicros].toInt());
        _state->logSetUp = true;
        _state->logger.logI(QStringLiteral("IsolateLogic: Category processing isolate started"));
    }
    if (!message.isMap()) {
        port.send(cp::invalidMessageReply(message));
        return;
    }
    handleGuarded(_state, &port, std::move(message.map()));
}

glaze::Worker::BodyFactory categoryProcessingEntrypoint(CategoryWorkerOptions options)
{
    return [options = std::move(options)]() -> std::unique_ptr<glaze::WorkerBody> {
        return std::make_unique<CategoryProcessingWorker>(options);
    };
}

}  // namespace korvid

#include "category_processing_worker.moc"
