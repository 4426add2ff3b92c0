/*
 * Keeps a source's processed guide usable without a new download. shouldRefreshData judges the
 * copy on disk by its metadata; loadCachedEpgForProvider reads it chunk by chunk, decodes on the
 * thread pool, merges on the GUI thread, then counts the result and fills the tracking that
 * shouldRelyOnCachedEpg answers from. clearEpgCacheTracking empties that tracking, and
 * clearEpgCache also deletes the guides on disk and in memory. The coroutines may still be
 * suspended when the object is destroyed, so each takes a lifetime watch first and checks it after
 * a co_await before touching a member.
 */
#include "app/epg/epg_cache_manager.h"

#include "app/caches/unified_chunk_cache.h"
#include "app/epg/epg_cache.h"
#include "app/epg/epg_cache_key.h"
#include "app/epg/epg_receiver.h"
#include "app/epg/programme_merge.h"
#include "glaze/process_heap.h"
#include "app/foundation/globals.h"

#include "glaze/clock.h"
#include "glaze/compute.h"
#include "glaze/guarded_task.h"

#include <algorithm>
#include <optional>

namespace korvid {

namespace {

// The long name wins whenever its key is there, even with a null value, which reads as 0 just like
// a missing one; decodeChunk then drops a programme with a 0 time. A string value makes get throw,
// which ends the decoding of the chunk.
qint64 integerOr(const Json& item, const char* name, const char* shortName)
{
    const auto it = item.contains(name) ? item.find(name) : item.find(shortName);
    return it == item.end() || it->is_null() ? 0 : it->get<qint64>();
}

QString yesNo(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

}  // namespace

EpgCacheManager::EpgCacheManager(Globals& globals, UnifiedChunkCache& chunks, EpgCache& cache, EpgReceiver& receiver)
    : _globals(globals), _chunks(chunks), _cache(cache), _receiver(receiver)
{
}

EpgCacheManager::~EpgCacheManager()
{
    _lifetime.end();
}

// An exception also answers true, so a failed check leads to a download. The arguments are taken
// by value because the coroutine must own them across its suspensions.
QCoro::Task<bool> EpgCacheManager::shouldRefreshData(QString guideAddress, QString key)
{
    const glaze::Lifetime::Watch lifetime = _lifetime.watch();
    try {
        const auto metadata = co_await _chunks.getMetadata(key);
        if (lifetime.ended())
            co_return true;
        const Logger& log = _globals.logger();
        if (!metadata) {
            log.logI(QStringLiteral("EpgCacheManager.shouldRefreshData: No processed cache for %1. Forcing refresh.")
                         .arg(key));
            co_return true;
        }
        // A guide cut off half-way is no stand-in for a download, however young.
        if (!metadata->isComplete()) {
            log.logI(QStringLiteral("EpgCacheManager.shouldRefreshData: %1 is not a finished guide. Forcing refresh.")
                         .arg(key));
            co_return true;
        }
        // Nor is the guide of another address: a source re-added under the name, or given a new guide address.
        const auto source = metadata->additionalInfo.find(kGuideSourceField);
        if (source == metadata->additionalInfo.end() || !source->is_string() ||
            QString::fromStdString(source->get<std::string>()) != guideSourceTag(guideAddress)) {
            log.logI(
                QStringLiteral("EpgCacheManager.shouldRefreshData: %1 was made from another guide address. Forcing "
                               "refresh.")
                    .arg(key));
            co_return true;
        }
        const qint64 age = (_globals.clock().nowMs() - metadata->lastUpdated.toMSecsSinceEpoch()) / 1000;
        // Exactly 21600 s still counts as fresh. The logged hours are cut to whole ones, so 21601
        // s is logged as 6h old and needing a refresh.
        const bool stale = age > kFreshSeconds;
        log.logI(
            stale ? QStringLiteral("🔄 EPG processed cache for '%1' is %2h old. Needs refresh.").arg(key).arg(age / 3600)
                  : QStringLiteral("✅ EPG processed cache for '%1' is %2h old. Still fresh!").arg(key).arg(age / 3600));
        co_return stale;
    } catch (...) {
        if (!lifetime.ended())
            _globals.logger().logW(QStringLiteral("EpgCacheManager: Error checking refresh for %1: %2")
                                       .arg(key, glaze::describeException(std::current_exception())));
        co_return true;
    }
}

// A stream listed in several categories counts once, while streams sharing a guide channel each
// count its programmes: two streams on one guide channel with 40 programmes give channels 2,
// programmes 80 and guideChannels 1. If the object ends half-way, the partial figures are
// returned, and the callers drop them after their own lifetime check.
QCoro::Task<EpgCacheManager::Counts> EpgCacheManager::count(QString providerName) const
{
    const glaze::Lifetime::Watch lifetime = _lifetime.watch();
    const glaze::Clock& clock = _globals.clock();
    std::int64_t sliceStartUs = clock.monotonicUs();  // making the set's room is part of the first slice
    Counts counts;
    std::vector<QString> categoryIds;
    std::size_t listed = 0;
    if (const auto* categories = _globals.p.chans.find(providerName)) {
        for (const auto& [categoryId, channels] : *categories) {
            // The ids are copied because the catalogue may change while the count is suspended,
            // which would upset an iteration over the map itself.
            categoryIds.push_back(categoryId);
            listed += channels.size();
        }
    }
    const qint64 futureFrom = clock.nowMs() / 1000 + kFutureSeconds;
    // Room for every channel at once: growing the set over a list of hundreds of thousands rehashes it again and
    // again on the GUI thread.
    QSet<qint64> seen;
    seen.reserve(static_cast<qsizetype>(listed));
    QSet<QString> guideIds;
    for (const QString& categoryId : categoryIds) {
        for (std::size_t at = 0;;) {
            // Looked up afresh for each block, since pointers from before a suspension may no
            // longer be valid. The position carries on as a plain index, and the size test below
            // ends the category if its list has become shorter or is gone.
            const auto* categories = _globals.p.chans.find(providerName);
            const std::vector<XChannel>* channels = categories ? categories->find(categoryId) : nullptr;
            if (!channels || at >= channels->size())
                break;
            // For 5000 channels the blocks are 0-2047, 2048-4095 and 4096-4999, with the clock
            // read once after each. Nothing inside a block suspends, so the references taken in it
            // stay valid.
            for (const std::size_t end = std::min(channels->size(), at + kCountBlockChannels); at < end; ++at) {
                const XChannel& channel = (*channels)[at];
                if (channel.epgChannelId.isEmpty() || seen.contains(channel.streamId))
                    continue;
                seen.insert(channel.streamId);
                const auto* list = _globals.p.epgProgs.find(channel.epgChannelId);
                if (!list || list->empty())
                    continue;
                ++counts.channels;
                counts.programmes += static_cast<qint64>(list->size());
                guideIds.insert(channel.epgChannelId);
                counts.hasFuture = counts.hasFuture || std::any_of(list->begin(), list->end(), [&](const EpgProg& p) {
                                       return p.start > futureFrom;
                                   });
            }
            if (clock.monotonicUs() - sliceStartUs > kCountSliceUs) {
                co_await clock.sleep(0);
                if (lifetime.ended())
                    co_return counts;
                sliceStartUs = clock.monotonicUs();
            }
        }
    }
    counts.guideChannels = guideIds.size();
    co_return counts;
}

// Answers from the tracking filled by loadCachedEpgForProvider and does not look at the guide's
// age, which is judged in shouldRefreshData. For a source without a finished load, the figures are
// counted from the catalogue.
QCoro::Task<bool> EpgCacheManager::shouldRelyOnCachedEpg(QString providerName, QString guideAddress)
{
    const glaze::Lifetime::Watch lifetime = _lifetime.watch();
    // The address tag is compared as well as the name, so a guide loaded from one address does not
    // vouch for the source once its address has changed.
    const bool fresh = _fresh.contains(providerName) && _loadedFrom.value(providerName) == guideSourceTag(guideAddress);
    const bool hasFuture = _sufficientFuture.contains(providerName);
    bool hasData = _withData.contains(providerName);
    qint64 programmes = _programmeCounts.value(providerName);
    qint64 channels = _channelCounts.value(providerName);
    if (!hasData) {
        auto counting = count(providerName);
        const Counts counts = co_await std::move(counting);
        if (lifetime.ended())
            co_return false;
        programmes = counts.programmes;
        channels = counts.guideChannels;
        hasData = programmes >= 1 && channels >= 1;
    }
    const bool result = fresh && hasFuture && hasData;
    _globals.logger().logI(
        QStringLiteral("EpgCacheManager.shouldRelyOnCachedEpg(%1): fresh=%2, hasFuture=%3, hasData=%4 (%5p, %6c) -> %7")
            .arg(providerName, yesNo(fresh), yesNo(hasFuture), yesNo(hasData))
            .arg(programmes)
            .arg(channels)
            .arg(yesNo(result)));
    co_return result;
}

QCoro::Task<bool> EpgCacheManager::loadCachedEpgForProvider(QString providerName, QString guideAddress)
{
    const glaze::Lifetime::Watch lifetime = _lifetime.watch();
    const QString key = getEpgCacheKey(providerName);
    const std::optional<ChunkMetadata> metadata = co_await _chunks.getMetadata(key);
    if (lifetime.ended())
        co_return false;
    // The write time tells only that the guide on disk is unchanged. Whether its programmes are
    // still in the catalogue is counted, and a count of 0 leads to a new read.
    if (metadata && _mergedGuides.contains(key) && _mergedGuides.value(key) == metadata->lastUpdated) {
        auto counting = count(providerName);
        const Counts held = co_await std::move(counting);
        if (lifetime.ended())
            co_return false;
        if (held.programmes > 0) {
            _globals.logger().logI(
                QStringLiteral("EpgCacheManager: the processed guide %1 is already in memory; not read again")
                    .arg(key));
            co_return true;
        }
    }
    ++_processedGuideReads;
    bool loaded = false;
    QSet<QString> delivered;  // guide channels this read has replaced
    // The current programmes follow the merge once per kRefreshGapUs and after the last chunk: refreshed after every
    // chunk, they went over the whole in-memory guide on the GUI thread every few hundred milliseconds.
    std::optional<std::int64_t> refreshedUs;
    bool unrefreshed = false;
    // A named visitor: GCC 12 destroys a temporary built inside a co_await operand twice.
    const UnifiedChunkCache::ChunkTextVisitor merge = [&, lifetime](QByteArray text, int index) -> QCoro::Task<void> {
        // The visitor uses this function's locals by reference, which relies on forEachChunkText
        // not calling it again once it has finished.
        if (lifetime.ended())
            co_return;
        // Decoding happens on the thread pool; the GUI thread only merges the programmes of the in-memory window.
        const qint64 now = _globals.clock().nowMs() / 1000;
        const qint64 past = now - _globals.epgPastHours * 3600;
        const qint64 limit = now + _globals.epgFutureHours * 3600;
        struct Decoding {
            DecodedChunk chunk;
            QString error;
        };
        auto decoding = glaze::compute([text = std::move(text), past, limit] {
            Decoding run;
            // The exception is turned into text on the pool thread and travels with the result, so
            // a hasGuide set before the throw still reaches the checks below.
            try {
                decodeChunk(text, past, limit, run.chunk);
            } catch (...) {
                run.error = glaze::describeException(std::current_exception());
            }
            return run;
        });
        Decoding decoded = co_await std::move(decoding);
        if (lifetime.ended())
            co_return;
        if (decoded.error.isEmpty() && !decoded.chunk.readable) {
            _globals.logger().logI(
                QStringLiteral("UnifiedChunkCache: Skipping chunk %1_chunk%2 due to read error: not a JSON object")
                    .arg(key)
                    .arg(index));
            co_return;
        }
        if (!decoded.chunk.hasGuide)
            co_return;
        // Set before the error test: a chunk that names a guide table counts as found even if a
        // malformed entry keeps it from being merged.
        loaded = true;
        if (!decoded.error.isEmpty()) {
            _globals.logger().logW(QStringLiteral("⚠️ EpgCacheManager: Error processing EPG response data: ") +
                                   decoded.error);
            co_return;
        }
        try {
            mergeChunk(providerName, std::move(decoded.chunk), delivered);
            const std::int64_t nowUs = _globals.clock().monotonicUs();
            // The first merged chunk refreshes at once. With merges at 0, 0.4, 0.9 and 1.2 s the
            // refreshes fall at 0 and 1.2 s; a last merge at 1.5 s leaves unrefreshed true, and
            // its refresh is made up after the read.
            unrefreshed = refreshedUs && nowUs - *refreshedUs < kRefreshGapUs;
            if (!unrefreshed) {
                _cache.startCacheRefresh();
                refreshedUs = nowUs;
            }
        } catch (...) {
            _globals.logger().logW(QStringLiteral("⚠️ EpgCacheManager: Error processing EPG response data: ") +
                                   glaze::describeException(std::current_exception()));
        }
    };
    try {
        co_await _chunks.forEachChunkText(key, merge);
    } catch (...) {
        if (!lifetime.ended()) {
            _globals.logger().logW(QStringLiteral("⚠️ EpgCacheManager: Error loading cached EPG for %1: %2")
                                       .arg(providerName, glaze::describeException(std::current_exception())));
            // Chunks merged before the failure stay in the catalogue, so a refresh still owed is
            // made before answering false.
            if (unrefreshed)
                _cache.startCacheRefresh();
        }
        co_return false;
    }
    if (lifetime.ended())
        co_return false;
    if (unrefreshed)
        _cache.startCacheRefresh();
    // Every chunk's text was read and decoded on the pool: hand those pages back before the window goes on.
    auto release = glaze::compute([] { glaze::releaseFreedHeap(); });
    co_await std::move(release);
    if (lifetime.ended())
        co_return false;
    const Logger& log = _globals.logger();
    if (!loaded) {
        log.logI(QStringLiteral("❌ CACHE_MISS: EPG processed chunks not found for provider '%1' (key: %2)")
                     .arg(providerName, key));
        co_return false;
    }
    log.logI(
        QStringLiteral("🎯 CACHE_HIT: EPG processed chunks loaded for provider '%1' (key: %2)").arg(providerName, key));
    // This is the write time read before the chunks. If the guide is rewritten during the read,
    // the newer time will not match and the next call reads it again.
    if (metadata)
        _mergedGuides.insert(key, metadata->lastUpdated);
    auto counting = count(providerName);
    const Counts counts = co_await std::move(counting);
    if (lifetime.ended())
        co_return false;
    // No suspension lies between these inserts, so another coroutine on the GUI thread sees all of
    // them or none.
    _withData.insert(providerName);
    _fresh.insert(providerName);
    _loadedFrom.insert(providerName, guideSourceTag(guideAddress));
    _programmeCounts.insert(providerName, counts.programmes);
    _channelCounts.insert(providerName, counts.channels);
    _receiver.forgetChannelIndex(providerName);
    if (counts.hasFuture)
        _sufficientFuture.insert(providerName);
    log.logI(QStringLiteral("✅ EpgCacheManager: Successfully loaded cached EPG for %1 (future data: %2, channels: %3, "
                            "programs: %4)")
                 .arg(providerName, yesNo(counts.hasFuture))
                 .arg(counts.channels)
                 .arg(counts.programmes));
    co_return true;
}

// Converts entries in the parser's callback as they close. For {"epg_progs": {"a": [{"s": 100,
// "e": 200}]}} the key at depth 1 selects the table, the key at depth 2 sets id to a, the array
// opens the list, the object closing at depth 3 goes into kept if it lies in the window, and the
// array closing at depth 2 stores kept under a. hasGuide is written as soon as a table is named
// but the tables only at the end, so a throw leaves just the flag.
void EpgCacheManager::decodeChunk(const QByteArray& text, qint64 past, qint64 limit, DecodedChunk& into)
{
    // The tables under both names are gathered; the processed guide's name wins when a chunk has both.
    enum Table { kChannels, kProgrammes, kOther };
    struct Tables {
        bool named[2][2] = {};  // [table][0: processed guide's name, 1: older camel-case name]
        std::vector<std::pair<QString, EpgChan>> channels[2];
        std::vector<std::pair<QString, std::vector<EpgProg>>> programmes[2];
    } tables;
    Table table = kOther;
    int name = 0;
    bool tableIsObject = false;
    bool inList = false;
    QString id;
    std::vector<EpgProg> kept;

    // Depths as the parser counts them: 0 the chunk, 1 a table, 2 a channel or a channel's programme list, 3 a
    // programme. Returning false drops what was just read from the tree.
    const auto insideItem = [&](int depth) {
        // True for the parts of a channel or programme being read. They must stay in the tree
        // until the entry closes, since fromJson is given the whole object.
        return (table == kChannels && depth >= 3) || (inList && depth >= 4);
    };
    const auto onEvent = [&](int depth, Json::parse_event_t event, Json& parsed) {
        using Event = Json::parse_event_t;
        switch (event) {
            case Event::key:
                if (depth == 1) {
                    const std::string& tableName = parsed.get_ref<const std::string&>();
                    table = tableName == "epg_chans" || tableName == "epgChans"   ? kChannels
                            : tableName == "epg_progs" || tableName == "epgProgs" ? kProgrammes
                                                                                  : kOther;
                    name = tableName == "epgChans" || tableName == "epgProgs" ? 1 : 0;
                    if (table != kOther)
                        tables.named[table][name] = into.hasGuide = true;
                    // Cleared at each table name, so a table that is null or an array is not taken
                    // for an object because the one before it was.
                    tableIsObject = false;
                } else if (depth == 2) {
                    id = QString::fromStdString(parsed.get_ref<const std::string&>());
                }
                return true;
            case Event::object_start:
                // This assigns and does not compare: opening a known table sets tableIsObject and
                // keeps the object, while any other table is dropped with its contents.
                if (depth <= 1)
                    return depth == 0 || (tableIsObject = table != kOther);
                if (depth == 2)
                    return tableIsObject && table == kChannels;
                return (depth == 3 && inList) || insideItem(depth);
            case Event::array_start:
                if (depth == 2 && tableIsObject && table == kProgrammes) {
                    inList = true;
                    return true;
                }
                return insideItem(depth);
            case Event::value:
                return insideItem(depth);
            case Event::object_end:
                if (depth == 2 && table == kChannels) {
                    tables.channels[name].emplace_back(id, EpgChan::fromJson(parsed));
                    return false;
                }
                if (depth == 3 && inList) {
                    const qint64 start = integerOr(parsed, "start", "s");
                    const qint64 end = integerOr(parsed, "stop", "e");
                    // The widest in-memory window (channels with catch-up); the merge narrows it per channel.
                    if (start < 1 || end < 1 || end < past || start > limit)
                        return false;
                    // Only programmes that touch the window are converted. With past = 1000 and
                    // limit = 5000, one running 900 to 1000 and one starting at 5000 get here,
                    // while one running 400 to 999 does not.
                    EpgProg programme = EpgProg::fromJson(parsed);
                    programme.start = start;
                    programme.end = end;
                    kept.push_back(std::move(programme));
                    return false;
                }
                return depth == 0 || insideItem(depth);
            case Event::array_end:
                if (depth == 2 && inList) {
                    // A list is stored even when nothing in it fell inside the window: the empty
                    // entry lets mergeChunk clear what the channel held before.
                    tables.programmes[name].emplace_back(id, std::move(kept));
                    kept = {};
                    inList = false;
                    return false;
                }
                return insideItem(depth);
        }
        return true;
    };
    // The last argument turns a syntax error into a discarded value, which is not an object, so
    // readable becomes false. What onEvent itself throws still reaches the caller.
    const Json chunk = Json::parse(text.constBegin(), text.constEnd(), onEvent, false);
    into.readable = chunk.is_object();
    if (!into.readable)
        return;
    // The choice goes by whether the name appeared, not by content, and separately for each table:
    // an empty epg_chans wins over a filled epgChans, while epgProgs is still used if epg_progs is
    // absent.
    const int channelsFrom = tables.named[kChannels][0] ? 0 : 1;
    const int programmesFrom = tables.named[kProgrammes][0] ? 0 : 1;
    into.channels = std::move(tables.channels[channelsFrom]);
    into.programmes = std::move(tables.programmes[programmesFrom]);
}

// Incoming programmes are trimmed, added, and then the whole list is trimmed again, because those
// from earlier chunks were measured against an earlier time and may have left the window since. A
// list that ends up empty is removed from the catalogue.
void EpgCacheManager::mergeChunk(const QString& providerName, DecodedChunk chunk, QSet<QString>& delivered)
{
    const qint64 now = _globals.clock().nowMs() / 1000;
    const qint64 past = now - _globals.epgPastHours * 3600;
    const qint64 limit = now + _globals.epgFutureHours * 3600;
    for (auto& [id, channel] : chunk.channels)
        _globals.p.epgChans.insertOrAssign(id, std::move(channel));
    for (auto& [id, programmes] : chunk.programmes) {
        // With now = 10000 and a past window of 2 h, past is 2800: a programme running 5000 to
        // 8000 stays on a channel whose past is included and goes on the others. One ending
        // exactly at the cutoff stays.
        const qint64 cutoff = _receiver.shouldIncludePastForChannel(providerName, id) ? past : now;
        const auto outside = [&](const EpgProg& p) {
            return p.end < cutoff || p.start > limit;
        };
        std::erase_if(programmes, outside);
        std::vector<EpgProg>* list = _globals.p.epgProgs.find(id);
        if (!list) {
            if (programmes.empty())
                continue;
            list = &_globals.p.epgProgs[id];
        }
        // The guide read replaces what each channel it holds had (a retitled programme must not stay beside the
        // new one); a channel's later chunks add to it.
        if (!delivered.contains(id)) {
            delivered.insert(id);
            list->clear();
        }
        addNewProgrammes(*list, std::move(programmes));
        std::erase_if(*list, outside);
        if (list->empty())
            _globals.p.epgProgs.remove(id);
    }
}

// The tracking goes first, before any suspension, so a load asked for during the deletes does not
// find the guide marked as merged. If a delete throws, the in-memory guide and its refresh stay as
// they are, with the tracking already empty.
QCoro::Task<void> EpgCacheManager::clearEpgCache()
{
    const glaze::Lifetime::Watch lifetime = _lifetime.watch();
    clearEpgCacheTracking();
    try {
        const std::vector<QString> sources = _globals.pds.keys();
        for (const QString& source : sources) {
            co_await _chunks.deleteChunkedData(getEpgCacheKey(source));
            if (lifetime.ended())
                co_return;
            _globals.logger().logI(QStringLiteral("EpgCacheManager: Cleared EPG cache for ") + source);
        }
    } catch (...) {
        if (!lifetime.ended())
            _globals.logger().logW(QStringLiteral("EpgCacheManager: Error clearing EPG cache: ") +
                                   glaze::describeException(std::current_exception()));
        co_return;
    }
    _globals.p.epgChans.clear();
    _globals.p.epgProgs.clear();
    _cache.stopCacheRefresh();
    _cache.clearCache();
    _globals.logger().logI(QStringLiteral("EpgCacheManager: Cleared all EPG cache data and tracking"));
}

// Forgets what was loaded without removing any programmes. _mergedGuides must go with the rest:
// left in place, the next load could return early because the programmes are still in memory, and
// the other sets would stay empty.
void EpgCacheManager::clearEpgCacheTracking()
{
    _fresh.clear();
    _loadedFrom.clear();
    _sufficientFuture.clear();
    _withData.clear();
    _programmeCounts.clear();
    _channelCounts.clear();
    _mergedGuides.clear();
    _receiver.clearChannelIndex();
}

}  // namespace korvid
