/*
 * Answers guide requests on a worker, streaming channels and shown programmes to the window while
 * it parses. onMessage queues each request and drain takes them one by one to handle, which picks
 * the path: a file goes slice by slice through feeder and reader into RequestSink, text goes
 * through the same kind of reader into TextSink, and blank text can close a series of pieces. A
 * file run that collects opens the streaming cache before the first slice, writes batches between
 * slices, and ends by finishing or abandoning the run. Text pieces instead send their chunks for
 * the window to write, numbered by a counter that lasts across requests.
 */
#include "app/epg/chunked_epg_processor.h"

#include "app/caches/unified_chunk_cache.h"
#include "app/epg/epg_cache_key.h"
#include "app/epg/epg_messages.h"
#include "app/epg/epg_streaming_cache.h"
#include "app/epg/epg_time_windows.h"
#include "app/epg/guide_file_feeder.h"
#include "glaze/process_heap.h"
#include "app/epg/xmltv_stream_reader.h"
#include "app/foundation/log/logger.h"

#include "glaze/clock.h"
#include "glaze/guarded_task.h"

#include <QRegularExpression>

#include <exception>
#include <optional>

namespace korvid {

namespace msg = epg_messages;

namespace {

// The global guide window around now, in hours (the catalogue keeps the same values).
constexpr int kPastHours = 2;
constexpr int kFutureHours = 4;

// Delivers what the reader completes: channels and shown programmes to the window at once, the cached window
// to the streaming cache when this run collects.
class RequestSink : public XmltvSink {
public:
    // A null cache means the run does not collect. Port, windows and stats are held by reference,
    // so they must outlive the sink.
    RequestSink(glaze::WorkerPort& port, QString requestId, std::optional<QString> source,
                const EpgTimeWindows& windows, EpgStreamingCache* cache, EpgRunStats& stats)
        : _port(port),
          _requestId(std::move(requestId)),
          _source(std::move(source)),
          _windows(windows),
          _cache(cache),
          _stats(stats)
    {
    }

    void onChannel(const QString& channelId, EpgChan channel) override
    {
        _port.send(msg::streamedChannel(_requestId, channelId, channel, _source));
        if (_cache)
            _cache->addChannel(channelId, channel);
    }

    // This is the union of the two window tests in onProgramme, judged by the times alone. The two
    // methods must agree: a window added to one belongs in the other as well.
    bool takes(const EpgProg& times) const override
    {
        return _windows.inShown(times) || (_cache && _windows.inCached(times));
    }

    void onProgramme(const QString& channelId, EpgProg programme) override
    {
        if (_windows.inShown(programme)) {
            ++_stats.shownProgrammes;
            _port.send(msg::streamedProgramme(_requestId, channelId, programme, _source));
        }
        // Comes after the send because the programme is moved away here. A programme in both
        // windows is streamed and cached; one only in the cached window is neither sent nor
        // counted as shown.
        if (_cache && _windows.inCached(programme))
            _cache->addProgramme(channelId, std::move(programme));
    }

private:
    glaze::WorkerPort& _port;
    QString _requestId;
    std::optional<QString> _source;
    const EpgTimeWindows& _windows;
    EpgStreamingCache* _cache;
    EpgRunStats& _stats;
};

// Keeps what a text request reads: every guide channel, and the shown programmes unless the piece is too large to
// hold them (those are only streamed).
class TextSink : public XmltvSink {
public:
    TextSink(glaze::WorkerPort& port, QString requestId, std::optional<QString> source, const EpgTimeWindows& windows,
             bool keepProgrammes)
        : _port(port),
          _requestId(std::move(requestId)),
          _source(std::move(source)),
          _windows(windows),
          _keepProgrammes(keepProgrammes)
    {
    }

    void onChannel(const QString& channelId, EpgChan channel) override
    {
        _port.send(msg::streamedChannel(_requestId, channelId, channel, _source));
        // The send above needs the channel intact, so the move comes last. A repeated id replaces
        // the kept record, although both were streamed.
        channels.insertOrAssign(channelId, std::move(channel));
    }

    bool takes(const EpgProg& times) const override { return _windows.inShown(times); }

    // Tests no window itself, so it relies on takes() having turned away programmes outside the
    // shown one.
    void onProgramme(const QString& channelId, EpgProg programme) override
    {
        _port.send(msg::streamedProgramme(_requestId, channelId, programme, _source));
        if (_keepProgrammes) {
            programmes[channelId].push_back(std::move(programme));
            // Counts kept programmes only; it stays 0 when they are merely streamed.
            ++programmeCount;
        }
    }

    OrderedMap<QString, EpgChan> channels;
    OrderedMap<QString, std::vector<EpgProg>> programmes;
    qint64 programmeCount = 0;

private:
    glaze::WorkerPort& _port;
    QString _requestId;
    std::optional<QString> _source;
    const EpgTimeWindows& _windows;
    bool _keepProgrammes;
};

// A piece holds channels and programmes without the document around them; the reader reads whole documents, so
// the piece gets the document element it lacks.
std::string asDocument(const QString& xml, bool isChunk)
{
    // The character after the name must be whitespace or the closing bracket, so a longer element
    // name that merely begins with tv does not count as the document element.
    static const QRegularExpression opening(QStringLiteral("<tv[\\s>]"));
    std::string text = xml.toStdString();
    if (!isChunk)
        return text;
    // Each end is tested separately, because a first piece has only the opening tag, a last piece
    // only the closing one, and a middle piece neither. A last piece thus gains an opening tag at
    // the front and keeps its own end.
    if (!xml.contains(opening))
        text.insert(0, "<tv>");
    if (!xml.contains(QStringLiteral("</tv>")))
        text += "</tv>";
    return text;
}

}  // namespace

// The members are built in the order the header declares them: the caches take the logger by
// reference, so _logger must stay declared before them.
ChunkedEpgProcessor::ChunkedEpgProcessor(const glaze::Clock& clock, EpgProcessorOptions options)
    : _clock(clock),
      _options(std::move(options)),
      _logger(std::make_unique<Logger>(clock)),
      _chunkCache(std::make_unique<UnifiedChunkCache>(*_logger, clock)),
      _streamingCache(std::make_unique<EpgStreamingCache>(*_chunkCache, *_logger))
{
    // The logger gets the address of the mask, so later setSecrets() calls need no new hookup.
    // _secrets is declared before _logger and is therefore destroyed after it.
    _logger->setCredentialMask(&_secrets);
}

// Defined here because the header only forward-declares the types its unique_ptr members delete.
ChunkedEpgProcessor::~ChunkedEpgProcessor() = default;

void ChunkedEpgProcessor::onMessage(glaze::Value message, glaze::WorkerPort& port)
{
    // Queued even when idle, so that drain is the one place that takes requests out and arrival
    // order holds.
    _queue.push_back(std::move(message));
    if (!_draining)
        drain(port);  // runs until its first wait; the queue keeps later requests behind it
}

QCoro::Task<void> ChunkedEpgProcessor::drain(glaze::WorkerPort& port)
{
    _draining = true;
    while (!_queue.empty()) {
        // Taken off the queue before the wait, so a request whose handling throws is not met again
        // by the loop.
        glaze::Value message = std::move(_queue.front());
        _queue.pop_front();
        try {
            co_await handle(std::move(message), port);
        } catch (...) {
            // handle() answers its own failures; this one came while answering. The queue must go on regardless.
            _logger->logW(QStringLiteral("Catastrophic EPG Processing Error: ") +
                          glaze::describeException(std::current_exception()));
        }
    }
    // No wait lies between the empty test and this line, so on the worker's single thread no
    // request can slip in and be left behind.
    _draining = false;
}

// The message is taken by value and lives in this coroutine's frame, which keeps the references
// given to handleFileRequest valid across its waits.
QCoro::Task<void> ChunkedEpgProcessor::handle(glaze::Value message, glaze::WorkerPort& port)
{
    try {
        // Done first so that the log lines and error texts below are already masked. A request
        // without a list leaves the earlier secrets in force.
        if (const glaze::Value& secrets = message[msg::kSecrets]; secrets.isList()) {
            QStringList texts;
            for (const glaze::Value& secret : secrets.list())
                texts << secret.toString();
            _secrets.setSecrets(texts);
        }
        // Only the first request that carries an integer here sets the log clock; later values are
        // ignored.
        if (!_logClockAligned && message[msg::kAppElapsedMicros].isInt()) {
            _logger->initIsolateLoggingFromMicros(message[msg::kAppElapsedMicros].toInt());
            _logClockAligned = true;
        }
        if (!message.isMap()) {
            port.send(errorReply(std::nullopt, QStringLiteral("Invalid message format")));
            co_return;
        }
        const QString requestId = message[msg::kRequestId].toString();
        const glaze::Value& xml = message[msg::kXml];
        // Blank means text that is present but holds nothing except whitespace; a null value is
        // not blank and leads to the file path or the missing-data error.
        const bool blank = !xml.isNull() && xml.toString().trimmed().isEmpty();
        // The order of the cases matters. Blank text with a provider name finalises, as
        // shouldCache defaults to true; with shouldCache false, or without a name, it falls
        // through to the empty-data error. A file path counts only when the text is null, so text
        // wins if a request has both.
        if (blank && message[msg::kShouldCache].toBool(true) && message[msg::kProviderName].isString()) {
            finalizePieces(message, port);
        } else if (xml.isNull() && message[msg::kXmlFilePath].isString()) {
            co_await handleFileRequest(message, port);
        } else if (xml.isNull()) {
            port.send(errorReply(requestId, QStringLiteral("No XML data provided")));
        } else if (blank) {
            port.send(errorReply(requestId, QStringLiteral("Empty XML data received")));
        } else {
            // The inner try gives failures of text requests their own wording; without it they
            // would reach the outer handler and be reported as catastrophic.
            try {
                handleTextRequest(message, port);
            } catch (...) {
                const QString error = glaze::describeException(std::current_exception());
                _logger->logW(QStringLiteral("EPG Processing Error: ") + error);
                port.send(errorReply(requestId, QStringLiteral("EPG Processing Error: ") + error));
            }
        }
    } catch (...) {
        // Whatever was thrown, the request ends with an error the window can match, or it would wait for good.
        const QString text =
            QStringLiteral("Catastrophic EPG Processing Error: ") + glaze::describeException(std::current_exception());
        _logger->logW(text);
        // Read from the message again, since the id taken inside the try is out of scope. Anything
        // but a string is answered without an id.
        const glaze::Value& requestId = message[msg::kRequestId];
        port.send(errorReply(requestId.isString() ? std::optional<QString>(requestId.string()) : std::nullopt, text));
    }
}

// The text is masked here because a reply leaves through the port and not through the logger.
glaze::Value ChunkedEpgProcessor::errorReply(const std::optional<QString>& requestId, const QString& text) const
{
    return msg::error(requestId, _logger->mask(text));
}

QCoro::Task<void> ChunkedEpgProcessor::handleFileRequest(const glaze::Value& request, glaze::WorkerPort& port)
{
    const QString requestId = request[msg::kRequestId].toString();
    const QString path = request[msg::kXmlFilePath].toString();
    const QString name = request[msg::kProviderName].toString();
    const std::optional<QString> source = name.isEmpty() ? std::nullopt : std::optional<QString>(name);
    // Collecting needs a source name, because the cached guide is stored under it. An unnamed
    // request is still streamed.
    const bool collect = source && request[msg::kShouldCache].toBool(true);
    const auto archiveDays = static_cast<int>(request[msg::kMaxArchiveDays].toInt(0));
    const EpgTimeWindows windows = EpgTimeWindows::at(_clock.nowMs(), archiveDays, kPastHours, kFutureHours);
    // The monotonic clock measures the duration, so a change of the wall clock cannot distort it;
    // the windows need the wall clock.
    const qint64 startedUs = _clock.monotonicUs();

    // Cleared first, so a run that fails early does not show the figures of the one before.
    _lastRun = {};
    // An empty text stands for success. Failures are gathered here and answered after the try,
    // because C++ allows no co_await inside a catch handler and abandonRun() has to be awaited.
    QString failure;
    try {
        if (collect)
            co_await _streamingCache->initStreamingCache(*source, request[msg::kGuideSource].toString());
        RequestSink sink(port, requestId, source, windows, collect ? _streamingCache.get() : nullptr, _lastRun);
        XmltvStreamReader reader(sink, windows, _logger.get());
        GuideFileFeeder feeder(_options.maxInflatedBytes);
        // A named callback: GCC 12 destroys a temporary built inside a co_await operand twice.
        const GuideFileFeeder::SliceCallback onSlice = [&](qint64 processed, qint64 total) -> QCoro::Task<void> {
            // Tested once per callback and not per item, so a batch may hold more than the
            // threshold. Waiting for the write here keeps the feeder from adding items meanwhile.
            if (collect && _streamingCache->itemCounter() >= EpgStreamingCache::kChunkThreshold) {
                _logger->logI(QStringLiteral("📦 EPG: Writing batch with %1 items (threshold of %2 reached)")
                                  .arg(_streamingCache->itemCounter())
                                  .arg(EpgStreamingCache::kChunkThreshold));
                co_await _streamingCache->writeStreamingCacheChunk();
            }
            if (source)
                port.send(msg::progress(requestId, *source, processed, total));
        };
        const GuideFileFeeder::Result fed = co_await feeder.feed(path, reader, onSlice);
        // Copied before the outcome is judged, so a failed run reports how far it got.
        // shownProgrammes is absent because the sink counts it directly.
        _lastRun.channels = reader.channelsRead();
        _lastRun.programmes = reader.programmesRead();
        _lastRun.guideBytes = fed.guideBytes;
        _lastRun.faultsRecovered = reader.faultsRecovered();
        _lastRun.repairs = reader.repairs();
        _lastRun.truncated = reader.truncated();
        // A feeder failure comes first: the reader may then have seen little or nothing, and its
        // outcome would hide the real cause.
        if (!fed.ok)
            failure = fed.error;
        else if (reader.outcome() == XmltvStreamReader::Outcome::Empty)
            failure = QStringLiteral("Empty XML data received");
        else if (reader.outcome() == XmltvStreamReader::Outcome::NotXmltv)
            failure = QStringLiteral("Invalid XMLTV data (Full Document Basic Validation Error)");
    } catch (...) {
        failure = glaze::describeException(std::current_exception());
    }

    if (!failure.isEmpty()) {
        // Also reached when initStreamingCache() itself threw, so abandonRun() has to cope with a
        // run that did not fully open.
        if (collect)
            co_await _streamingCache->abandonRun();
        // The reader, feeder and sink were destroyed with the try block, so their memory is
        // already freed at this point.
        glaze::releaseFreedHeap();
        port.send(errorReply(requestId, QStringLiteral("Failed during file streaming parse: ") + failure));
        co_return;
    }
    // Awaited before the completion is sent, so the window hears of success only once the run is
    // finished. If this throws, handle() answers with an error instead.
    if (collect)
        co_await _streamingCache->finishRun();
    glaze::releaseFreedHeap();
    _logger->logI(QStringLiteral("EPG Isolate: Read %1 channels and %2 programs (%3 shown) from %4 bytes in %5 ms")
                      .arg(_lastRun.channels)
                      .arg(_lastRun.programmes)
                      .arg(_lastRun.shownProgrammes)
                      .arg(_lastRun.guideBytes)
                      .arg((_clock.monotonicUs() - startedUs) / 1000));
    port.send(msg::completion(requestId, source));
}

}  // namespace korvid

namespace korvid {

void ChunkedEpgProcessor::handleTextRequest(const glaze::Value& request, glaze::WorkerPort& port)
{
    const QString requestId = request[msg::kRequestId].toString();
    const QString xml = request[msg::kXml].toString();
    const bool isChunk = request[msg::kIsChunk].toBool(false);
    const QString name = request[msg::kProviderName].toString();
    const std::optional<QString> source = name.isEmpty() ? std::nullopt : std::optional<QString>(name);
    const bool shouldCache = request[msg::kShouldCache].toBool(true);
    const auto archiveDays = static_cast<int>(request[msg::kMaxArchiveDays].toInt(0));

    // A cheap substring test before parsing. Pieces are exempt, since one from the middle of a
    // guide rightly lacks the document element.
    if (!isChunk && (!xml.contains(QStringLiteral("<tv")) ||
                     !(xml.contains(QStringLiteral("<channel")) || xml.contains(QStringLiteral("<programme"))))) {
        _logger->logW(QStringLiteral("EPG Isolate: Basic XML validation FAILED for NON-CHUNK. IsChunk: false. "
                                     "RequestId: %1. XML starts: [%2]")
                          .arg(requestId, xml.left(200)));
        port.send(errorReply(requestId, QStringLiteral("Invalid XMLTV data (Full Document Basic Validation Error)")));
        return;
    }
    const qint64 startedUs = _clock.monotonicUs();
    const auto elapsedMs = [&] {
        return (_clock.monotonicUs() - startedUs) / 1000;
    };
    // Only a piece can be large. A whole document keeps its programmes whatever its size, because
    // its initial data and cache request carry them.
    const bool largePiece = isChunk && xml.size() >= GuideFileFeeder::kSliceBytes;
    const EpgTimeWindows windows = EpgTimeWindows::at(_clock.nowMs(), archiveDays, kPastHours, kFutureHours);
    TextSink sink(port, requestId, source, windows, !largePiece);
    XmltvStreamReader reader(sink, windows, _logger.get());
    reader.feed(asDocument(xml, isChunk));
    reader.finish();

    // Programmes outside the shown window are not kept, so a document with only those and no
    // channels also ends here, with the warning as its last reply.
    if (!isChunk && sink.channels.empty() && sink.programmes.empty()) {
        _logger->logW(QStringLiteral("EPG Isolate: No EPG data extracted from XML"));
        port.send(msg::noDataWarning(requestId, elapsedMs()));
        return;
    }
    if (isChunk && sink.channels.empty() && sink.programmeCount == 0 && xml.size() > 1000)
        _logger->logW(
            QStringLiteral(
                "EPG Isolate: WARNING - Sending empty initialData for a non-trivial data chunk. XML length: ") +
            QString::number(xml.size()));
    // Kept in a variable because the cache request of a whole document carries the same value.
    const glaze::Value initial = msg::initialData(requestId, elapsedMs(), sink.channels, sink.programmes, source);
    if (!largePiece)
        port.send(initial);

    if (isChunk && source && (!sink.channels.empty() || !sink.programmes.empty())) {
        const QString base = getEpgCacheKey(*source);
        // Only pieces with kept data take a number, so the numbers have no gaps: the third such
        // piece gets the suffix _chunk2 and leaves the counter at 3. The counter is not kept per
        // source, so one source's pieces must be finalised before another's begin.
        const int number = _pieceChunkCounter++;
        port.send(msg::immediateChunkWrite(requestId, base + QStringLiteral("_chunk") + QString::number(number),
                                           msg::guideTables(sink.channels, sink.programmes), *source, base));
        _logger->logI(QStringLiteral("✅ EPG Isolate: Queued chunk %1 for %2 with %3 programs")
                          .arg(number)
                          .arg(*source)
                          .arg(sink.programmeCount));
    }
    if (isChunk) {
        // The flag repeats the condition under which the initial data was sent above; the two must
        // change together.
        port.send(msg::pieceAcknowledgement(requestId, !largePiece, source));
        return;
    }
    if (source && shouldCache)
        port.send(msg::cacheRequest(requestId, *source, initial));
    port.send(msg::documentCompletion(requestId, elapsedMs(), source));
}

void ChunkedEpgProcessor::finalizePieces(const glaze::Value& request, glaze::WorkerPort& port)
{
    const QString name = request[msg::kProviderName].toString();
    _logger->logI(
        QStringLiteral("EPG Isolate: Empty XML with shouldCache=true - FINALIZING STREAMING CACHE for %1.").arg(name));
    // Pieces queue their chunks for the window, which owns the session; nothing of them is collected here.
    const QString status = QStringLiteral(
                               "Successfully finalized streaming cache for %1 (0 channels, 0 programs, "
                               "%2 chunks)")
                               .arg(name)
                               .arg(_pieceChunkCounter);
    // Reset only after the status text has read it, so chunks 0 to 2 are reported as 3 and the
    // next source starts at 0.
    _pieceChunkCounter = 0;
    port.send(msg::finalisation(request[msg::kRequestId].toString(), name, status, false));
}

}  // namespace korvid
