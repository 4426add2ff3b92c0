/*
 * Collects channels and programmes in memory and writes them as numbered JSON chunks through an
 * incremental write session. initStreamingCache() settles leftovers, picks the key to write to and
 * opens the session; the add methods fill two maps, which writeStreamingCacheChunk() turns into
 * text and empties once the write has succeeded. A run ends in finishRun(), which finalises and if
 * needed publishes, or in abandonRun(), which aborts; both end in reset(). The source name, write
 * key and session belong together and hold for one run.
 */
#include "app/epg/epg_streaming_cache.h"

#include "app/caches/unified_chunk_cache.h"
#include "app/epg/epg_cache_key.h"
#include "app/foundation/log/logger.h"

namespace korvid {

namespace {

// A JSON member name: the key as a JSON string and its colon.
void appendName(std::string& text, const QString& key)
{
    // dump() supplies the quotes and escapes the id, so a quote mark or backslash in it cannot
    // break the hand-built text.
    text += nlohmann::ordered_json(key.toStdString()).dump();
    text += ':';
}

// The chunk {"epg_chans": {id: channel}, "epg_progs": {id: [programme]}} as JSON text, written item by item: the
// tree of a whole chunk would be several times the size of its text.
std::string chunkText(const OrderedMap<QString, EpgChan>& channels,
                      const OrderedMap<QString, std::vector<EpgProg>>& programmes)
{
    // One channel "a" with two programmes gives
    // {"epg_chans":{"a":{..}},"epg_progs":{"a":[{..},{..}]}}. Each separator starts empty and
    // becomes a comma after the first item, so no comma leads or trails.
    std::string text = "{\"epg_chans\":{";
    const char* separator = "";
    for (const auto& [id, channel] : channels) {
        text += separator;
        appendName(text, id);
        text += channel.toJson().dump();
        separator = ",";
    }
    text += "},\"epg_progs\":{";
    // Without this reset the first programme list would start with a comma left over from the
    // channels.
    separator = "";
    for (const auto& [id, list] : programmes) {
        text += separator;
        appendName(text, id);
        text += '[';
        const char* itemSeparator = "";
        for (const EpgProg& programme : list) {
            text += itemSeparator;
            text += programme.toJson().dump();
            itemSeparator = ",";
        }
        text += ']';
        separator = ",";
    }
    text += "}}";
    return text;
}

}  // namespace

qint64 countItemsInEpgChunk(const nlohmann::ordered_json& chunk)
{
    // Two channels with lists of 3 and 4 programmes count as 9. A member that is absent or of
    // another JSON type adds nothing, so an unexpected chunk yields 0 rather than an exception.
    qint64 items = 0;
    if (const auto chans = chunk.find("epg_chans"); chans != chunk.end() && chans->is_object())
        items += static_cast<qint64>(chans->size());
    if (const auto progs = chunk.find("epg_progs"); progs != chunk.end() && progs->is_object())
        for (const auto& list : *progs)
            if (list.is_array())
                items += static_cast<qint64>(list.size());
    return items;
}

EpgStreamingCache::EpgStreamingCache(UnifiedChunkCache& cache, const Logger& logger) : _cache(cache), _logger(logger) {}

QCoro::Task<void> EpgStreamingCache::initStreamingCache(QString providerName, QString guideSource)
{
    // A repeated call for the running source keeps what it has collected. An empty name equals the
    // idle state and starts nothing.
    if (providerName == _source)
        co_return;
    reset();
    _source = providerName;
    _guideSource = guideSource;
    _logger.logI(QStringLiteral("🔄 Streaming Cache: Initialized for provider ") + providerName);
    // Must come before the metadata lookup: publishing a leftover guide can give the source a
    // completed guide, and that decides which key this run writes to.
    co_await settleStagedGuide(providerName);
    const auto existing = co_await _cache.getMetadata(getEpgCacheKey(providerName));
    // Only a completed guide is worth protecting by staging; an absent or incomplete one is
    // written over directly.
    _writeKey = existing && existing->isComplete() ? getEpgStagingKey(providerName) : getEpgCacheKey(providerName);
    co_await openSession();
}

bool EpgStreamingCache::collects(const QString& providerName) const
{
    return !_source.isEmpty() && providerName == _source;
}

QCoro::Task<bool> EpgStreamingCache::openSession()
{
    // On failure _session stays empty, which is how writeStreamingCacheChunk() knows to try again.
    // The local copy of the name serves the log lines after the suspension.
    const QString source = _source;
    nlohmann::ordered_json info = nlohmann::ordered_json::object();
    if (!_guideSource.isEmpty())
        info[kGuideSourceField] = _guideSource.toStdString();
    const auto session = co_await _cache.beginIncrementalWrite(_writeKey, DataType::epg, std::move(info));
    if (!session) {
        _logger.logW(QStringLiteral("❌ Streaming Cache: Failed to start UnifiedChunkCache session for ") + source);
        co_return false;
    }
    _session = *session;
    _logger.logI(
        QStringLiteral("🔄 Streaming Cache: Started UnifiedChunkCache session %1 for %2").arg(*session, source));
    co_return true;
}

void EpgStreamingCache::addChannel(const QString& channelId, const EpgChan& channel)
{
    _cacheableChannels.insertOrAssign(channelId, channel);
    // Rises on each call, repeated ids included, whereas the item count stored with a chunk uses
    // the size of the channel map.
    ++_itemCounter;
}

void EpgStreamingCache::addProgramme(const QString& channelId, EpgProg programme)
{
    // The list is created on the first programme of an id, whether or not a channel with that id
    // was added.
    _cacheablePrograms[channelId].push_back(std::move(programme));
    ++_programmeCount;
    ++_itemCounter;
}

QCoro::Task<void> EpgStreamingCache::writeStreamingCacheChunk()
{
    if (_cacheableChannels.empty() && _cacheablePrograms.empty())
        co_return;
    const QString source = _source;
    const int number = _chunkCounter;
    const qint64 channels = _cacheableChannels.size();
    const qint64 programmes = _programmeCount;
    _logger.logI(QStringLiteral("📦 Streaming Cache: Writing chunk %1 for %2 (%3 channels, %4 programs)")
                     .arg(number)
                     .arg(source)
                     .arg(channels)
                     .arg(programmes));

    // The text is fixed here, before the first suspension, while the maps are cleared only after
    // the write. Nothing may be added in between, as it would be cleared without having been
    // written.
    std::string chunk = chunkText(_cacheableChannels, _cacheablePrograms);

    if (!_session) {
        const bool opened = co_await openSession();
        if (!opened) {
            _logger.logW(QStringLiteral("❌ Streaming Cache: Failed to initialize UnifiedChunkCache session for ") +
                         source);
            co_return;
        }
    }
    // The session id ties the chunk to this run, and the count passed along matches what
    // countItemsInEpgChunk() finds in the same chunk: 200 channels and 19800 programmes make
    // 20000.
    const bool written = co_await _cache.writeIncrementalChunkText(_writeKey, std::move(chunk), number,
                                                                   channels + programmes, *_session);
    if (!written) {
        _logger.logW(QStringLiteral("❌ Streaming Cache: Failed to write chunk %1 for %2").arg(number).arg(source));
        co_return;
    }
    // Reached only after a successful write. The early returns above leave the maps and the number
    // alone, so a failed chunk 3 is tried again as chunk 3, with anything collected since.
    _cacheableChannels.clear();
    _cacheablePrograms.clear();
    _programmeCount = 0;
    _itemCounter = 0;
    _chunkCounter = number + 1;
    _logger.logI(QStringLiteral("✅ Streaming Cache: Successfully wrote chunk %1 for %2").arg(number).arg(source));
}

QCoro::Task<bool> EpgStreamingCache::finishRun()
{
    const QString source = _source;
    _logger.logI(QStringLiteral("EPG Isolate: Finalizing streaming cache for %1 - %2 channels, %3 total programs")
                     .arg(source)
                     .arg(_cacheableChannels.size())
                     .arg(_programmeCount));
    co_await writeStreamingCacheChunk();
    // The write reports no result, so its success is read from the maps: they are empty only if
    // there was nothing to write or the write succeeded.
    const bool allWritten = _cacheableChannels.empty() && _cacheablePrograms.empty();
    bool complete = false;
    if (!_session) {
        _logger.logW(QStringLiteral("⚠️ Streaming Cache: No active UnifiedChunkCache session to finalize for ") +
                     source);
    } else if (!allWritten) {
        // A guide with a chunk missing is not a processed guide: drop it rather than finalise a part.
        co_await _cache.abortIncrementalWrite(_writeKey, *_session);
        _logger.logW(QStringLiteral("❌ Streaming Cache: Failed to finalize UnifiedChunkCache session for ") + source);
    } else {
        const bool finalized = co_await _cache.finalizeIncrementalWrite(_writeKey, *_session);
        if (finalized) {
            _logger.logI(QStringLiteral("✅ Streaming Cache: Finalized UnifiedChunkCache session for ") + source);
            complete = true;
            // A run that wrote straight to the processed-guide key is done once finalised; a
            // staged one counts as complete only if the swap succeeds too.
            if (_writeKey != getEpgCacheKey(source))
                complete = co_await publishStaged();
        } else {
            _logger.logW(QStringLiteral("❌ Streaming Cache: Failed to finalize UnifiedChunkCache session for ") +
                         source);
        }
    }
    // Comes last, because publishing and aborting still need the source, key and session that it
    // clears.
    reset();
    co_return complete;
}

QCoro::Task<void> EpgStreamingCache::abandonRun()
{
    // Without a session no chunk of this run was written, so clearing memory is enough.
    if (_session) {
        _logger.logW(
            QStringLiteral("⚠️ Streaming Cache: Dropped the unfinished guide of %1; the processed guide stays")
                .arg(_source));
        co_await _cache.abortIncrementalWrite(_writeKey, *_session);
    }
    reset();
}

// Puts the staged guide in place of the old one in one step: the old guide stays whole until the new one stands.
// When that fails the staged guide stays, and the next run for the source publishes it first.
QCoro::Task<bool> EpgStreamingCache::publishStaged()
{
    const QString source = _source;
    const bool published = co_await _cache.replaceChunkedData(getEpgCacheKey(source), _writeKey);
    if (published)
        _logger.logI(QStringLiteral("✅ Streaming Cache: Published the processed guide of ") + source);
    else
        _logger.logW(QStringLiteral("❌ Streaming Cache: Failed to publish the processed guide of ") + source);
    co_return published;
}

QCoro::Task<void> EpgStreamingCache::settleStagedGuide(QString providerName)
{
    const QString staged = getEpgStagingKey(providerName);
    const auto metadata = co_await _cache.getMetadata(staged);
    if (!metadata)
        co_return;
    // A finished guide still under its staging name was never published: it is newer than the processed guide.
    // Anything else there (a run cut off mid-way, or the old guide a publish swapped out) is dropped.
    if (metadata->isComplete() && metadata->cacheKey == staged) {
        // If this publish fails, control falls through to the delete below, so the staging key is
        // cleared before the new run may need it.
        const bool published = co_await _cache.replaceChunkedData(getEpgCacheKey(providerName), staged);
        if (published) {
            _logger.logI(QStringLiteral("✅ Streaming Cache: Published the processed guide left staged for ") +
                         providerName);
            co_return;
        }
    }
    co_await _cache.deleteChunkedData(staged);
    _logger.logW(QStringLiteral("⚠️ Streaming Cache: Dropped the guide left staged for ") + providerName);
}

// Forgets the run in memory only. The session must be finalised or aborted beforehand, since its
// id is lost here.
void EpgStreamingCache::reset()
{
    _source.clear();
    _writeKey.clear();
    _guideSource.clear();
    _session.reset();
    _cacheableChannels.clear();
    _cacheablePrograms.clear();
    _programmeCount = 0;
    _itemCounter = 0;
    _chunkCounter = 0;
}

}  // namespace korvid
