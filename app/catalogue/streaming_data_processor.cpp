#include "app/catalogue/streaming_data_processor.h"

#include "app/caches/gzip.h"
#include "app/catalogue/category_data_processor.h"
#include "app/catalogue/streaming_chunks.h"
#include "app/catalogue/worker_protocol.h"
#include "app/foundation/globals.h"
#include "app/sources/xstream_utils.h"

#include "glaze/clock.h"
#include "glaze/guarded_task.h"

#include <QFile>
#include <QPointer>
#include <QThreadPool>

#include <QCoroFuture>
#include <QCoroSignal>

#include <deque>

namespace korvid {

namespace cp = catalogue_protocol;

namespace {

// Chunk writes under way at once.
constexpr std::size_t kWritesInFlight = 4;

// A chunk taken up, its cache text waiting for the reply's end.
struct ChunkText {
    QList<QByteArray> gzipMembers;
    qint64 itemCount = 0;
};

// A chunk on its way to the chunk cache.
struct PendingWrite {
    QCoro::Task<bool> task;
    int index = 0;
    qint64 items = 0;
};

// "DataType.vod", as the log lines name a part.
QString partName(DataType type)
{
    return QStringLiteral("DataType.") + dataTypeName(type);
}

QByteArray readBody(const QString& path)
{
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("the downloaded reply could not be read");
    return gunzipOrRaw(file.readAll());
}

}  // namespace

// Held by a source's running run; a run that finds it taken waits for its release.
class StreamingDataProcessor::RunGate : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void released();
};

StreamingDataProcessor::StreamingDataProcessor(Globals& globals, CategoryDataProcessor& catalogue,
                                               StreamingOptions options, QObject* parent)
    : QObject(parent),
      _globals(globals),
      _catalogue(catalogue),
      _options(options),
      _downloads(globals.logger(), globals.clock(), options.ceilings),
      _chunkCache(globals.logger(), globals.clock())
{
}

StreamingDataProcessor::~StreamingDataProcessor() = default;

void StreamingDataProcessor::logI(const QString& text) const
{
    _globals.logger().logI(text);
}

QString StreamingDataProcessor::cacheKey(const QString& source, DataType type)
{
    return QStringLiteral("processed-%1-%2").arg(dataTypeName(type), source);
}

QList<DataType> StreamingDataProcessor::refreshParts(const ProviderDetails& details)
{
    QList<DataType> parts;
    if (details.isXtream())
        parts.append(DataType::categories);
    parts.append(DataType::channels);
    if (details.isXtream() && details.vodEnabled)
        parts.append({DataType::vod, DataType::series});
    if (!details.epgUrl.trimmed().isEmpty())
        parts.append(DataType::epg);
    return parts;
}

QString StreamingDataProcessor::buildDataTypeUrl(const ProviderDetails& details, DataType type)
{
    if (type == DataType::epg)
        return details.epgUrl.trimmed();
    if (details.isXtream()) {
        switch (type) {
            case DataType::categories:
                return XStreamUtils::getBaseURL(details, QStringLiteral("get_live_categories"));
            case DataType::channels:
                return XStreamUtils::getBaseURL(details, QStringLiteral("get_live_streams"));
            case DataType::vod:
                return details.vodEnabled ? XStreamUtils::getBaseURL(details, QStringLiteral("get_vod_streams"))
                                          : QString();
            case DataType::series:
                return details.vodEnabled ? XStreamUtils::getBaseURL(details, QStringLiteral("get_series")) : QString();
            case DataType::epg:
                break;
        }
        return {};
    }
    if (type != DataType::channels)
        return {};
    if (details.isM3uProvider())
        return details.m3uUrl;
    // A tuner's lineup is read by the catalogue worker from its checked address, never from its id.
    if (details.isHdHomeRun())
        return QStringLiteral("hdhomerun://") + details.hdhomerunId;
    return {};
}

QString StreamingDataProcessor::buildCategoriesUrl(const ProviderDetails& details, DataType type)
{
    switch (type) {
        case DataType::channels:
            return XStreamUtils::getBaseURL(details, QStringLiteral("get_live_categories"));
        case DataType::vod:
            return XStreamUtils::getBaseURL(details, QStringLiteral("get_vod_categories"));
        case DataType::series:
            return XStreamUtils::getBaseURL(details, QStringLiteral("get_series_categories"));
        default:
            return {};
    }
}

QCoro::Task<> StreamingDataProcessor::processProviderDataStreaming(QString source, ProviderDetails details,
                                                                   QList<DataType> types)
{
    QPointer<StreamingDataProcessor> self(this);
    // Two runs of one source would replace each other's lists and cache sessions half-way: the later one waits.
    while (const std::shared_ptr<RunGate> running = _running.value(source)) {
        logI(QStringLiteral("StreamingDataProcessor: Waiting for the running refresh of %1").arg(source));
        auto released = qCoro(running.get(), &RunGate::released);
        co_await std::move(released);
        if (!self)
            co_return;
    }
    auto gate = std::make_shared<RunGate>();
    _running.insert(source, gate);
    logI(QStringLiteral("StreamingDataProcessor: Starting streaming processing for %1").arg(source));
    for (const DataType type : types) {
        bool ended = false;
        try {
            auto part = processDataType(source, details, type);
            co_await std::move(part);
            ended = true;
        } catch (...) {
            if (!self)
                co_return;
            const QString error = glaze::describeException(std::current_exception());
            logI(QStringLiteral("StreamingDataProcessor: Error processing %1 for %2: %3")
                     .arg(partName(type), source, error));
            reportProgress(source, type, error);
        }
        if (!self)
            co_return;
        if (ended && type != types.back()) {
            try {
                co_await _globals.clock().sleep(_options.pauseBetweenPartsMs);
            } catch (...) {
                co_return;  // the window's clock stopped: the window is closing
            }
            if (!self)
                co_return;
        }
    }
    logI(QStringLiteral("StreamingDataProcessor: Completed streaming processing for %1").arg(source));
    _running.remove(source);
    Q_EMIT gate->released();
}

QCoro::Task<std::optional<QString>> StreamingDataProcessor::fetchProviderData(QString url, bool hideAddress)
{
    const auto shown = hideAddress ? simple_http_cache::AddressShown::hidden : simple_http_cache::AddressShown::masked;
    try {
        // A refresh asks the server again instead of taking the stored copy, which stays until a whole new one
        // replaces it: a start without the server reads it.
        auto download = _downloads.httpCache.refreshWithCachePath(url, {}, shown);
        const simple_http_cache::CachedFileInfo file = co_await std::move(download);
        co_return file.path;
    } catch (...) {
        // The cache's error texts show the address masked or hidden as asked.
        logI(QStringLiteral("StreamingDataProcessor: Error fetching data from the source: ") +
             glaze::describeException(std::current_exception()));
    }
    co_return std::nullopt;
}

QCoro::Task<> StreamingDataProcessor::processDataType(QString source, ProviderDetails details, DataType type)
{
    QPointer<StreamingDataProcessor> self(this);
    const QString url = buildDataTypeUrl(details, type);
    if (url.isEmpty()) {
        logI(QStringLiteral("StreamingDataProcessor: No URL for %1 on %2, skipping").arg(partName(type), source));
        co_return;
    }
    logI(QStringLiteral("StreamingDataProcessor: Fetching %1 for %2").arg(partName(type), source));
    if (type == DataType::epg) {
        // The guide pipeline reads XMLTV and keeps the processed guide until a new one is finished.
        if (_guideRefresh)
            _guideRefresh(source);
        co_return;
    }
    if (details.isHdHomeRun() && !details.isM3uProvider()) {
        ProviderRegistry one;
        one.insertOrAssign(source, Provider{details});
        auto loading = _catalogue.processCategories(std::move(one));
        co_await std::move(loading);
        co_return;
    }

    streaming::PartInput input;
    input.type = type;
    input.source = source;
    input.adultFilter = details.adultFilter;
    std::optional<QString> categoriesPath;
    const bool categoriesFirst = type == DataType::channels || type == DataType::vod || type == DataType::series;
    if (categoriesFirst && !details.isXtream()) {
        logI(QStringLiteral("StreamingDataProcessor: Skipping categories-first for %1 on %2 (not Xtream or is "
                            "M3U/HDHomeRun)")
                 .arg(partName(type), source));
    } else if (categoriesFirst) {
        auto fetching = fetchProviderData(buildCategoriesUrl(details, type), false);
        categoriesPath = co_await std::move(fetching);
        if (!self)
            co_return;
    }
    const bool playlist = details.isM3uProvider() && type == DataType::channels;
    auto fetching = fetchProviderData(url, playlist);
    const std::optional<QString> dataPath = co_await std::move(fetching);
    if (!self)
        co_return;
    if (!dataPath) {
        logI(QStringLiteral("StreamingDataProcessor: Empty response for %1 on %2").arg(partName(type), source));
        co_return;
    }

    // The list is read on the pool while the catalogue takes its chunks as they come.
    auto steps = std::make_shared<streaming::ChunkSteps>();
    // The reading may outlive the window: it owns what it touches, its log's clock too.
    QThreadPool::globalInstance()->start([steps, input = std::move(input), categoriesPath, dataPath = *dataPath,
                                          playlist, micros = _globals.logger().elapsedMicros(),
                                          secrets = _globals.credentialMask()]() mutable {
        glaze::SystemClock clock;
        Logger logger(clock);
        logger.setCredentialMask(&secrets);
        logger.initIsolateLoggingFromMicros(micros);
        try {
            if (playlist)
                input.playlistPath = dataPath;
            else
                input.reply = readBody(dataPath);
            if (categoriesPath)
                input.categories = readBody(*categoriesPath);
        } catch (...) {
            steps->fail(std::current_exception());
            return;
        }
        streaming::readPartChunks(std::move(input), logger, *steps);
    });
    auto ingesting = ingestChunks(source, type, std::move(steps));
    co_await std::move(ingesting);
}

QCoro::Task<> StreamingDataProcessor::ingestChunks(QString source, DataType type,
                                                   std::shared_ptr<streaming::ChunkSteps> steps)
{
    QPointer<StreamingDataProcessor> self(this);
    const QString key = cacheKey(source, type);
    const QString registryName = source + u'_' + dataTypeName(type);
    std::optional<QString> session;
    std::vector<ChunkText> texts;  // the chunks' cache texts, written once the reply is read whole
    std::deque<PendingWrite> writes;
    // The oldest write's outcome, logged unless the processor went meanwhile.
    const auto finishWrite = [&self, &source, type](std::deque<PendingWrite>& pending) -> QCoro::Task<bool> {
        PendingWrite write = std::move(pending.front());
        pending.pop_front();
        const bool ok = co_await std::move(write.task);
        if (!self)
            co_return false;
        self->logI(ok ? QStringLiteral("StreamingDataProcessor: Wrote incremental chunk %1 for %2/%3 (%4 items)")
                            .arg(write.index)
                            .arg(source, partName(type))
                            .arg(write.items)
                      : QStringLiteral("StreamingDataProcessor: Failed to write incremental chunk %1 for %2/%3")
                            .arg(write.index)
                            .arg(source, partName(type)));
        co_return ok;
    };
    // Once the reply has been read whole, the session begins and the texts taken so far are written, a few at a
    // time, while the later chunks are still merged. False when the processor went meanwhile.
    bool sessionAsked = false;
    std::size_t written = 0;
    const auto writeTexts = [&]() -> QCoro::Task<bool> {
        if (!sessionAsked) {
            sessionAsked = true;
            auto beginning = _chunkCache.beginIncrementalWrite(key, type);
            session = co_await std::move(beginning);
            if (!self)
                co_return false;
            if (session) {
                _activeSessions.insert(registryName, *session);
                logI(QStringLiteral("StreamingDataProcessor: Started incremental session %1 for %2/%3")
                         .arg(*session, source, partName(type)));
            } else {
                logI(QStringLiteral("StreamingDataProcessor: Failed to start incremental session for %1/%2")
                         .arg(source, partName(type)));
            }
        }
        for (; session && written < texts.size(); ++written) {
            if (writes.size() >= kWritesInFlight) {
                auto finishing = finishWrite(writes);
                co_await std::move(finishing);
                if (!self)
                    co_return false;
            }
            ChunkText& chunkText = texts[written];
            const int index = static_cast<int>(written);
            auto write = _chunkCache.writeIncrementalChunkGzip(key, std::move(chunkText.gzipMembers), index,
                                                               chunkText.itemCount, *session);
            writes.push_back({std::move(write), index, chunkText.itemCount});
        }
        co_return true;
    };
    bool categoriesReplaced = false;
    bool itemsReplaced = false;
    int handed = 0;
    qint64 items = 0;
    streaming::NextStep next = steps->first();
    std::exception_ptr failure;
    try {
        for (;;) {
            std::shared_ptr<streaming::ChunkStep> step;
            try {
                step = co_await next;
            } catch (...) {
                if (self)
                    logI(QStringLiteral("StreamingDataProcessor: Error processing JSON for %1/%2: %3")
                             .arg(partName(type), source, glaze::describeException(std::current_exception())));
                throw;
            }
            if (!self)
                co_return;
            if (!step->chunk) {
                items = step->items;
                break;
            }
            streaming::StreamChunk& chunk = *step->chunk;
            // Each chunk's records went to the pool for their text and come back moved, since copying twenty
            // thousand of them here would hold the GUI thread for tens of milliseconds.
            const std::shared_ptr<streaming::TextedRecord> texted = co_await chunk.texted;
            if (!self)
                co_return;
            CatalogueRecord record = std::move(texted->record);
            QList<QByteArray> gzipMembers = std::move(texted->gzipMembers);
            // The stored lists give way to the part's first chunk of each kind; later chunks add to it.
            bool& replaced = chunk.carriesItems ? itemsReplaced : categoriesReplaced;
            auto sending = sendChunkToMainThread(source, type, std::move(record), chunk.last, !replaced, handed == 0);
            co_await std::move(sending);
            if (!self)
                co_return;
            replaced = true;
            texts.push_back({std::move(gzipMembers), chunk.itemCount});
            ++handed;
            // The chunk cache's set gives way to the part's only once its whole reply has been read, since a session
            // begins by discarding the stored set. Each run writes a session of its own: one left open by a failed
            // run is never written into again.
            if (steps->readWhole()) {
                auto writing = writeTexts();
                if (!co_await std::move(writing))
                    co_return;
            }
            if (chunk.carriesItems) {
                _chunkController.add({source, type, chunk.itemCount, _globals.clock().nowMs()});
                reportProgress(source, type);
                if (!chunk.last) {
                    co_await _globals.clock().sleep(_options.pauseBetweenChunksMs);
                    if (!self)
                        co_return;
                }
            }
            next = step->next;
        }
        if (handed > 0) {
            auto writing = writeTexts();
            if (!co_await std::move(writing))
                co_return;
        }
        while (!writes.empty()) {
            auto finishing = finishWrite(writes);
            co_await std::move(finishing);
            if (!self)
                co_return;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Writes on their way end before the session is given up.
        while (self && !writes.empty()) {
            auto ending = finishWrite(writes);
            co_await std::move(ending);
        }
        // A run that stopped half-way leaves no open session behind for a later run to write into.
        if (self && session) {
            _activeSessions.remove(registryName);
            auto aborting = _chunkCache.abortIncrementalWrite(key, *session);
            co_await std::move(aborting);
        }
        // Nor the lists of a reply that broke off: what its first chunks replaced comes back.
        if (self && (categoriesReplaced || itemsReplaced)) {
            logI(QStringLiteral("StreamingDataProcessor: Putting back the stored %1 of %2 after a broken reply")
                     .arg(partName(type), source));
            auto restoring = _catalogue.restoreStreamedPart(source, dataTypeName(type));
            co_await std::move(restoring);
        }
        std::rethrow_exception(failure);
    }
    if (handed == 0) {
        logI(QStringLiteral("StreamingDataProcessor: No items found for %1 in %2").arg(partName(type), source));
        reportProgress(source, type);
        co_return;
    }
    if (session) {
        auto finalizing = _chunkCache.finalizeIncrementalWrite(key, *session);
        const bool finalized = co_await std::move(finalizing);
        if (!self)
            co_return;
        _activeSessions.remove(registryName);
        logI(finalized ? QStringLiteral("StreamingDataProcessor: Finalized incremental session for %1/%2")
                             .arg(source, partName(type))
                       : QStringLiteral("StreamingDataProcessor: Failed to finalize incremental session for %1/%2")
                             .arg(source, partName(type)));
    }
    logI(QStringLiteral("StreamingDataProcessor: Completed %1 for %2 - %3 items in %4 chunks")
             .arg(partName(type), source)
             .arg(items)
             .arg(handed));
}

QCoro::Task<> StreamingDataProcessor::sendChunkToMainThread(QString source, DataType type, CatalogueRecord chunk,
                                                            bool isLast, bool replacesStored, bool startsPart)
{
    glaze::ValueMap message;
    message.insert(cp::kChunkTransfer, true);
    message.insert(cp::kIsStreaming, true);
    message.insert(cp::kDataType, dataTypeName(type));
    message.insert(cp::kProviderName, source);
    message.insert(cp::kIsLastChunk, isLast);
    message.insert(cp::kReplacesStored, replacesStored);
    message.insert(cp::kStartsPart, startsPart);
    // The records move to the receiver instead of crossing as JSON maps.
    message.insert(source, glaze::ValueMap{{cp::kRecordTicket, _catalogue.depositStreamedRecord(std::move(chunk))}});
    auto handing = _catalogue.handleProcessedCategoryData(std::move(message));
    co_await std::move(handing);
}

void StreamingDataProcessor::reportProgress(const QString& source, DataType type, const QString& error)
{
    _progressController.add({source, type, error});
}

}  // namespace korvid

#include "streaming_data_processor.moc"
