#include "app/epg/chunked_epg_processor.h"

#include "app/caches/unified_chunk_cache.h"
#include "app/epg/epg_messages.h"
#include "app/epg/epg_streaming_cache.h"
#include "app/epg/epg_time_windows.h"
#include "app/epg/guide_file_feeder.h"
#include "app/epg/xmltv_stream_reader.h"
#include "app/foundation/log/logger.h"

#include "glaze/clock.h"
#include "glaze/guarded_task.h"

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

    void onProgramme(const QString& channelId, EpgProg programme) override
    {
        if (_windows.inShown(programme)) {
            ++_stats.shownProgrammes;
            _port.send(msg::streamedProgramme(_requestId, channelId, programme, _source));
        }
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

}  // namespace

ChunkedEpgProcessor::ChunkedEpgProcessor(const glaze::Clock& clock, EpgProcessorOptions options)
    : _clock(clock),
      _options(std::move(options)),
      _logger(std::make_unique<Logger>(clock)),
      _chunkCache(std::make_unique<UnifiedChunkCache>(*_logger, clock)),
      _streamingCache(std::make_unique<EpgStreamingCache>(*_chunkCache, *_logger))
{
    _logger->setCredentialMask(&_secrets);
}

ChunkedEpgProcessor::~ChunkedEpgProcessor() = default;

void ChunkedEpgProcessor::onMessage(glaze::Value message, glaze::WorkerPort& port)
{
    _queue.push_back(std::move(message));
    if (!_draining)
        drain(port);  // runs until its first wait; the queue keeps later requests behind it
}

QCoro::Task<void> ChunkedEpgProcessor::drain(glaze::WorkerPort& port)
{
    _draining = true;
    while (!_queue.empty()) {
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
    _draining = false;
}

QCoro::Task<void> ChunkedEpgProcessor::handle(glaze::Value message, glaze::WorkerPort& port)
{
    try {
        if (const glaze::Value& secrets = message[msg::kSecrets]; secrets.isList()) {
            QStringList texts;
            for (const glaze::Value& secret : secrets.list())
                texts << secret.toString();
            _secrets.setSecrets(texts);
        }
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
        if (xml.isNull() && message[msg::kXmlFilePath].isString()) {
            co_await handleFileRequest(message, port);
        } else if (xml.isNull()) {
            port.send(errorReply(requestId, QStringLiteral("No XML data provided")));
        } else if (xml.toString().trimmed().isEmpty()) {
            port.send(errorReply(requestId, QStringLiteral("Empty XML data received")));
        } else {
            // Guide text is only ever read from files; no caller holds a guide in memory.
            port.send(errorReply(requestId, QStringLiteral("EPG Processing Error: XMLTV text requests are not served; "
                                                           "send a file")));
        }
    } catch (...) {
        // Whatever was thrown, the request ends with an error the window can match, or it would wait for good.
        const QString text =
            QStringLiteral("Catastrophic EPG Processing Error: ") + glaze::describeException(std::current_exception());
        _logger->logW(text);
        const glaze::Value& requestId = message[msg::kRequestId];
        port.send(errorReply(requestId.isString() ? std::optional<QString>(requestId.string()) : std::nullopt, text));
    }
}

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
    const bool collect = source && request[msg::kShouldCache].toBool(true);
    const auto archiveDays = static_cast<int>(request[msg::kMaxArchiveDays].toInt(0));
    const EpgTimeWindows windows = EpgTimeWindows::at(_clock.nowMs(), archiveDays, kPastHours, kFutureHours);
    const qint64 startedUs = _clock.monotonicUs();

    _lastRun = {};
    QString failure;
    try {
        if (collect)
            co_await _streamingCache->initStreamingCache(*source);
        RequestSink sink(port, requestId, source, windows, collect ? _streamingCache.get() : nullptr, _lastRun);
        XmltvStreamReader reader(sink, windows, _logger.get());
        GuideFileFeeder feeder(_options.maxInflatedBytes);
        // A named callback: GCC 12 destroys a temporary built inside a co_await operand twice.
        const GuideFileFeeder::SliceCallback onSlice = [&](qint64 processed, qint64 total) -> QCoro::Task<void> {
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
        _lastRun.channels = reader.channelsRead();
        _lastRun.programmes = reader.programmesRead();
        _lastRun.guideBytes = fed.guideBytes;
        _lastRun.faultsRecovered = reader.faultsRecovered();
        _lastRun.repairs = reader.repairs();
        _lastRun.truncated = reader.truncated();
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
        if (collect)
            co_await _streamingCache->abandonRun();
        port.send(errorReply(requestId, QStringLiteral("Failed during file streaming parse: ") + failure));
        co_return;
    }
    if (collect)
        co_await _streamingCache->finishRun();
    _logger->logI(QStringLiteral("EPG Isolate: Read %1 channels and %2 programs (%3 shown) from %4 bytes in %5 ms")
                      .arg(_lastRun.channels)
                      .arg(_lastRun.programmes)
                      .arg(_lastRun.shownProgrammes)
                      .arg(_lastRun.guideBytes)
                      .arg((_clock.monotonicUs() - startedUs) / 1000));
    port.send(msg::completion(requestId, source));
}

}  // namespace korvid
