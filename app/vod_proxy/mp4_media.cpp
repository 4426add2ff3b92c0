/*
 * Serves byte ranges of one MP4 from files on disk and downloads what they lack. openRequest
 * registers a reader and answers with a plan, locate names the file that holds an offset, and
 * closeRequest forgets the reader. A missing chunk goes through ensureChunk, runDownload,
 * onFetched and finishDownload, with _inFlight joining callers that want the same one. The file's
 * end may be kept apart as a tail. Either kind of download can reveal the total length, which
 * releases waiting requests, while the positions in _readers steer the read-ahead and decide which
 * chunks are still worth starting.
 */
#include "app/vod_proxy/mp4_media.h"

#include "app/vod_proxy/chunk_fetch.h"
#include "app/vod_proxy/chunk_grid.h"
#include "app/vod_proxy/concurrency_limiter.h"
#include "app/vod_proxy/mp4_hls_view.h"
#include "app/vod_proxy/proxy_routes.h"
#include "app/vod_proxy/relevance_window.h"
#include "glaze/clock.h"
#include "glaze/folder_budget.h"

#include <QFile>
#include <QPointer>

#include <algorithm>

namespace korvid::vod_proxy {
namespace {

// Start-up reads from the beginning of a file probe its first megabytes: fetch those chunks side by side.
constexpr qint64 kStartupZoneBytes = 1024 * 1024;
constexpr int kStartupChunks = 3;

}  // namespace

Mp4Media::Mp4Media(const ProxyConfig& config, MediaNetwork net, OriginProvider provider, QString originUrl,
                   qint64 resumePositionMs, ProxyLog logSink, QObject* parent)
    : ProxyMedia(config, std::move(net), std::move(provider), resumePositionMs, std::move(logSink), parent),
      _store(config.cacheRoot, originUrl, config.tailBudgetBytes, _log),
      _tail(_store.assetDir() + QStringLiteral("/tail.bin"), config.tailBudgetBytes, _log)
{
    _tail.load(_store.totalLength());
    // A stored tail reaches the end of the file, so its end also gives the total length, and no
    // request has to wait for it.
    if (_tail.present()) {
        _store.setTotalLength(_tail.end());
        _net.budget->renew(_tail.path());
    }
    if (resumePositionMs > 0)
        log(QStringLiteral("[MP4] Media context initialized with resume position: %1ms").arg(resumePositionMs));
}

Mp4Media::~Mp4Media()
{
    _disposed = true;
}

// Answers through done, possibly before returning: 416 for a start past the end, 504 on time-out,
// a status derived from the origin's on failure, otherwise the plan from planAfterFirstChunk.
void Mp4Media::openRequest(std::optional<RangeBounds> range, std::function<void(Mp4Plan)> done)
{
    const qint64 start = range ? range->start : 0;
    const std::optional<qint64> total = _store.totalLength();
    if ((total && start >= *total) || (!total && start >= kUnknownTotalLimit)) {
        done(Mp4Plan{416, start, start, total, {}});
        return;
    }
    // The counter keeps ids distinct for readers that begin at the same offset. The position is
    // registered before any ensureChunk call below, because the relevance check there looks at the
    // readers' positions.
    const QString readerId = QString::number(++_nextReader) + u'_' + QString::number(start);
    // A probe of the stored tail reads nothing ahead and does not steer the read-ahead.
    if (!_tail.covers(start))
        _readers[readerId] = start;
    // Playback from the beginning only: start 1048575 still counts, 1048576 does not, and a resume
    // position turns this off. The chunks have no-op waiters here; the request itself waits
    // further down for the one that holds its start.
    if (start < kStartupZoneBytes && _resumePositionMs <= 0) {
        for (int i = 0; i < kStartupChunks; ++i) {
            const qint64 chunk = i * kSmallChunkBytes;
            if (!total || chunk < *total)
                ensureChunk(chunk, true, [](Outcome) {});
        }
        _tailWanted = true;
        fetchTailWhenDue();
    }
    // Whichever comes first answers: the first chunk, its failure, or the time-out.
    auto answered = std::make_shared<bool>(false);
    // The time-out and the chunk's waiter both need the callback, so they share one copy; the
    // answered flag lets just the first of them use it.
    auto reply = std::make_shared<std::function<void(Mp4Plan)>>(std::move(done));
    // A time-out ends the wait, not the download: a chunk that arrives later is still stored for
    // the next request.
    _net.clock->singleShot(_config.firstChunkTimeoutMs, this, [this, answered, reply, start, readerId] {
        if (std::exchange(*answered, true))
            return;
        log(QStringLiteral("[LocalProxy][MP4] Timed out waiting for initial chunk at offset %1").arg(start));
        _readers.erase(readerId);
        (*reply)(Mp4Plan{504, start, start, _store.totalLength(), {}});
    });
    if (_tail.covers(start)) {
        *answered = true;
        // The flag is set first, so the timer started above finds the request answered and does
        // nothing.
        planAfterFirstChunk(range, readerId, *reply);
        return;
    }
    ensureChunk(chunkStartFor(start), true, [this, range, readerId, answered, reply, start](Outcome outcome) {
        if (std::exchange(*answered, true))
            return;
        if (!outcome.ok) {
            _readers.erase(readerId);
            (*reply)(Mp4Plan{upstreamFailureStatus(outcome.upstreamStatus), start, start, _store.totalLength(), {}});
            return;
        }
        planAfterFirstChunk(range, readerId, *reply);
    });
}

// Builds the 206 plan once the first bytes are at hand. A request without an end first waits for
// the total length, for a limited time, since its end depends on it; one with an end is planned at
// once.
void Mp4Media::planAfterFirstChunk(std::optional<RangeBounds> range, QString readerId,
                                   std::function<void(Mp4Plan)> done)
{
    const qint64 start = range ? range->start : 0;
    const std::optional<qint64> rangeEnd = range ? range->end : std::nullopt;
    auto plan = [this, start, rangeEnd, readerId, done = std::move(done)] {
        const std::optional<qint64> total = _store.totalLength();
        // Checked again because the length may have become known since openRequest, for instance
        // from the first chunk's reply.
        if (total && start >= *total) {
            _readers.erase(readerId);
            done(Mp4Plan{416, start, start, total, {}});
            return;
        }
        qint64 end = planResponseEnd(rangeEnd, start, total);
        if (!total)
            end = std::min(end, kUnknownTotalLimit - 1);
        if (!_tail.covers(start))
            readAhead(start);
        // This plan alone carries a reader id: in every refusal the reader was never registered or
        // is already erased.
        done(Mp4Plan{206, start, end, total, readerId});
    };
    if (!rangeEnd && !_store.totalLength())
        whenTotalKnown(_config.totalLengthWaitMs, std::move(plan));
    else
        plan();
}

// Runs then once, when the length becomes known or after waitMs, whichever comes first. The
// function is moved out before it is called, so the later trigger finds it empty; after a time-out
// the entry in _totalWaiters stays as a harmless no-op until the list is emptied.
void Mp4Media::whenTotalKnown(int waitMs, std::function<void()> then)
{
    auto once = std::make_shared<std::function<void()>>(std::move(then));
    auto fire = [once] {
        if (*once)
            std::exchange(*once, nullptr)();
    };
    _totalWaiters.push_back(fire);
    _net.clock->singleShot(waitMs, this, fire);
    log(QStringLiteral("[MP4] Waiting up to %1 ms for the file's total length").arg(waitMs));
}

void Mp4Media::locate(const QString& readerId, qint64 offset, std::function<void(ChunkLocation)> done)
{
    // Readers that began inside the tail were not registered, and this check keeps them from being
    // added by accident.
    if (_readers.contains(readerId))
        _readers[readerId] = offset;
    const std::optional<qint64> total = _store.totalLength();
    const qint64 chunk = chunkStartFor(offset);
    if ((total && offset >= *total) || (!total && offset >= kUnknownTotalLimit)) {
        done({});
        return;
    }
    // A stored chunk is preferred over the tail. The length given for the tail includes its
    // header, as the location describes the whole file on disk and not just its media bytes.
    if (_tail.covers(offset) && !_store.hasChunk(chunk)) {
        done(ChunkLocation{_tail.path(), _tail.fileOrigin(), _tail.length() + Mp4Tail::kHeaderBytes});
        return;
    }
    // The read-ahead starts with the chunk of this very offset, so it may queue it on the
    // background pool. The urgent ensureChunk below then joins that entry and, if it has not
    // started, queues it on the priority pool as well.
    readAhead(offset);
    if (_store.hasChunk(chunk))
        _net.budget->renew(_store.chunkPath(chunk));  // used again: the budget keeps it longer
    // The stored length is looked up when the outcome arrives, not before. A failed download, or a
    // chunk the store has no length for, gives an empty location.
    ensureChunk(chunk, true, [this, chunk, done = std::move(done)](Outcome outcome) {
        const std::optional<qint64> length = outcome.ok ? _store.storedLength(chunk) : std::nullopt;
        if (!length) {
            done({});
            return;
        }
        done(ChunkLocation{_store.chunkPath(chunk), chunk, *length});
    });
}

void Mp4Media::chunkFileLost()
{
    log(QStringLiteral("[MP4] A cached chunk vanished while streaming: rebuilding the chunk map"));
    _store.rescan();
    Q_EMIT cacheChanged();
}

// From here on the reader no longer holds back the read-ahead or keeps chunks relevant. Downloads
// already started run on.
void Mp4Media::closeRequest(const QString& readerId)
{
    _readers.erase(readerId);
}

QByteArray Mp4Media::hlsViewPlaylist(const QString& mediaId)
{
    if (!_store.totalLength()) {
        // The tail's reply tells the length: a later request for the playlist lists the whole file.
        _tailWanted = true;
        fetchTailWhenDue();
    }
    return mp4HlsPlaylist(mediaId, _store.totalLength(), _config.assumedBytesPerSecond);
}

// Calls done once the chunk is available or has failed, which may be before this returns. A stored
// chunk comes first, then a download to join, and only a new download has to pass the relevance
// check.
void Mp4Media::ensureChunk(qint64 start, bool urgent, ChunkWaiter done)
{
    if (_store.hasChunk(start) || inTail(start)) {
        done({true, 0});
        return;
    }
    if (const auto found = _inFlight.find(start); found != _inFlight.end()) {
        found->second.waiters.push_back(std::move(done));
        // A read-ahead still queued behind others: a player now waits for it, so it may jump the queue.
        if (urgent && !found->second.started)
            runDownload(start, _net.priority);
        return;
    }
    if (!withinRelevanceWindow(start)) {
        log(QStringLiteral("[MP4] Cancelling download of chunk %1: outside relevance window").arg(start));
        // Status 0 means that no origin answer is behind the failure.
        done({false, 0});
        return;
    }
    // The entry must exist before the download is queued: runDownload gives up when it finds none.
    _inFlight[start].waiters.push_back(std::move(done));
    runDownload(start, urgent ? _net.priority : _net.background);
}

// Queues the download on a pool. One chunk may be queued on both pools; the first task to run sets
// started, and the other just gives back its slot. Each way out has to call release, or the pool
// would lose that slot.
void Mp4Media::runDownload(qint64 start, ConcurrencyLimiter* pool)
{
    pool->run([self = QPointer<Mp4Media>(this), start](ConcurrencyLimiter::Release release) {
        if (!self) {
            release();
            return;
        }
        const auto found = self->_inFlight.find(start);
        if (found == self->_inFlight.end() || found->second.started) {
            release();
            return;
        }
        found->second.started = true;
        // The chunk may have been stored while the task waited in the queue. The slot is released
        // before the waiters run, as they may ask for further chunks.
        if (self->_store.hasChunk(start)) {
            release();
            self->finishDownload(start, {true, 0});
            return;
        }
        // The end is inclusive, hence the minus one; with a total of 1000 bytes the last offset
        // asked for is 999.
        qint64 end = start + chunkSizeFor(start) - 1;
        if (const auto total = self->_store.totalLength())
            end = std::min(end, *total - 1);
        // The reservation is captured by the release callback, so it lasts as long as the fetch
        // keeps that callback.
        std::shared_ptr<void> room = reserveCacheRoom(*self->_net.budget, end - start + 1, self->_log);
        self->log(QStringLiteral("[MP4] Downloading chunk at %1 (range: %1-%2)").arg(start).arg(end));
        ChunkFetch::launch(
            self->rangeSetup(start, end, chunkSizeFor(start), self->_store.temporaryPathFor(start)), self,
            [release, room] { release(); },
            [self, start](ChunkFetchResult result) { self->onFetched(start, std::move(result)); });
    });
}

// Takes a download's result in a fixed order: learn the length, store the chunk, report it, then
// wake those who wait for the length and those who wait for the chunk.
void Mp4Media::onFetched(qint64 start, ChunkFetchResult result)
{
    if (!result.ok) {
        if (result.rangeless)
            _rangeless = true;
        if (result.total)
            _store.setTotalLength(*result.total);  // a 416 tells the length the range missed
        wakeTotalWaiters();
        finishDownload(start, {false, result.upstreamStatus});
        return;
    }
    // Without a stated total, a chunk shorter than its nominal size marks the end of the file:
    // start 4000 with 100 bytes gives a total of 4100.
    if (result.total)
        _store.setTotalLength(*result.total);
    else if (result.length < chunkSizeFor(start))
        _store.setTotalLength(start + result.length);
    // The chunk is still listed in _inFlight here, so chunksHold counts it even though it is not
    // committed yet.
    fetchTailWhenDue();
    const bool stored = _store.commitDownload(result.temporaryPath, start, result.length);
    reportWritten(start);
    wakeTotalWaiters();
    // The new chunk is protected before a waiter starts the next download, which makes room first.
    Q_EMIT cacheChanged();
    finishDownload(start, {stored, 0});
}

void Mp4Media::finishDownload(qint64 start, Outcome outcome)
{
    const auto found = _inFlight.find(start);
    if (found == _inFlight.end())
        return;
    // The waiters are moved out and the entry erased before any of them runs. A waiter may ask for
    // the same chunk again, which then begins a new download instead of joining a finished one.
    std::vector<ChunkWaiter> waiters = std::move(found->second.waiters);
    _inFlight.erase(found);
    for (auto& waiter : waiters)
        waiter(outcome);
}

std::optional<qint64> Mp4Media::minReaderPosition() const
{
    if (_readers.empty())
        return std::nullopt;
    qint64 lowest = _readers.begin()->second;
    for (const auto& [id, position] : _readers)
        lowest = std::min(lowest, position);
    return lowest;
}

bool Mp4Media::withinRelevanceWindow(qint64 start) const
{
    std::vector<qint64> positions;
    for (const auto& [id, position] : _readers)
        positions.push_back(position);
    return isWithinRelevanceWindow(start, positions, _config.assumedBytesPerSecond);
}

// Queues missing chunks up to the nearest of three limits: the window, the last byte, and a fixed
// distance past the lowest reader, so a slow reader holds back a fast one. With from 100, a window
// of 50, a total of 140 and no readers, the target is 139.
void Mp4Media::readAhead(qint64 from)
{
    qint64 target = from + _config.readAheadWindowBytes;
    if (const auto total = _store.totalLength())
        target = std::min(target, *total - 1);
    else
        target = std::min(target, kUnknownTotalLimit - 1);
    if (const auto lowest = minReaderPosition())
        target = std::min(target, *lowest + kAheadOfReaderBytes);
    // The step is asked for at each chunk because the size depends on the position.
    for (qint64 chunk = chunkStartFor(from); chunk <= target; chunk += chunkSizeFor(chunk)) {
        if (!_inFlight.contains(chunk) && !_store.hasChunk(chunk) && !inTail(chunk))
            ensureChunk(chunk, false, [](Outcome) {});
    }
}

ChunkFetch::Setup Mp4Media::rangeSetup(qint64 start, qint64 end, qint64 nominal, const QString& temporaryPath) const
{
    // The braces fill Setup by position, so this order has to follow its declaration.
    return {_net.network, _net.clock, _provider, _origin, {}, start, end, nominal, temporaryPath, _net.jitter, _log};
}

// Chunks still being downloaded count as held, which avoids fetching the same bytes a second time
// as a tail. The end is inclusive.
bool Mp4Media::chunksHold(qint64 start, qint64 end)
{
    for (qint64 chunk = chunkStartFor(start); chunk <= end; chunk += chunkSizeFor(chunk)) {
        if (!_store.hasChunk(chunk) && !_inFlight.contains(chunk))
            return false;
    }
    return true;
}

// The chunk's start is enough to judge by, as the tail runs to the end of the file. A chunk that
// begins before the tail and reaches into it is not covered and is downloaded whole.
bool Mp4Media::inTail(qint64 chunkStart) const
{
    return _tail.present() && chunkStart >= _tail.start() && chunkStart < _tail.end();
}

// May be called at any time: it does nothing unless a tail is wanted, none is being fetched, the
// budget allows one and the stored tail does not already match the known length.
void Mp4Media::fetchTailWhenDue()
{
    const std::optional<qint64> total = _store.totalLength();
    if (!_tailWanted || _tailFetching || _config.tailBudgetBytes <= 0 ||
        (total && _tail.present() && _tail.start() == _tail.startFor(*total) && _tail.end() == *total))
        return;
    ChunkFetch::Setup setup;
    if (total) {
        const qint64 start = _tail.startFor(*total);
        const qint64 end = *total - 1;
        if (chunksHold(start, end))
            return;
        log(QStringLiteral("[MP4] Downloading tail bytes %1-%2").arg(start).arg(end));
        // A whole-file answer is taken only when the whole file is the tail; past the budget it is refused.
        setup = rangeSetup(start, end, _config.tailBudgetBytes, uniqueTemporaryPath(_tail.path()));
    } else {
        // The file's end without its length: the suffix reply tells both.
        log(QStringLiteral("[MP4] Scheduling tail prefetch via suffix range (total unknown)"));
        // These bounds serve to size the cache reservation below: a budget of 1000 gives 0 to 999,
        // thus 1000 bytes. The request itself goes by suffixLength.
        setup = rangeSetup(0, _config.tailBudgetBytes - 1, _config.tailBudgetBytes, uniqueTemporaryPath(_tail.path()));
        setup.suffixLength = _config.tailBudgetBytes;
    }
    // Set before queueing, so calls made while the task waits for a slot do not queue a second
    // fetch; onTailFetched clears it.
    _tailFetching = true;
    _net.background->run([self = QPointer<Mp4Media>(this), setup](ConcurrencyLimiter::Release release) {
        if (!self) {
            release();
            return;
        }
        std::shared_ptr<void> room = reserveCacheRoom(*self->_net.budget, setup.end - setup.start + 1, self->_log);
        ChunkFetch::launch(
            setup, self, [release, room] { release(); },
            [self](ChunkFetchResult result) { self->onTailFetched(std::move(result)); });
    });
}

// Ends a tail fetch in one of three ways: the chunks already hold the same bytes, the reply is
// unusable, or it is stored as the tail. A usable reply must begin where the tail for this length
// begins and reach exactly to its end.
void Mp4Media::onTailFetched(ChunkFetchResult result)
{
    _tailFetching = false;
    if (result.ok && result.total)
        _store.setTotalLength(*result.total);
    const std::optional<qint64> total = _store.totalLength();
    if (result.ok && total && chunksHold(result.start, *total - 1)) {
        // Learnt by the suffix: the file is small enough for its start-up chunks to hold its end too.
        log(QStringLiteral("[MP4] The chunks hold the file's end: no tail kept"));
        QFile::remove(result.temporaryPath);
    } else if (!result.ok || !total || result.start != _tail.startFor(*total) ||
               result.start + result.length != *total) {
        if (result.rangeless)
            _rangeless = true;
        _tailWanted = false;  // not again for this opening: chunks serve the end as well
        if (result.ok)
            QFile::remove(result.temporaryPath);
        log(QStringLiteral("[MP4] Tail prefetch failed (%1)").arg(result.upstreamStatus));
    } else if (_tail.store(result.start, result.temporaryPath)) {
        _net.budget->noteFile(_tail.path());
    }
    // Also reached when no tail was kept, since the reply may still have told the length.
    wakeTotalWaiters();
    Q_EMIT cacheChanged();
}

void Mp4Media::wakeTotalWaiters()
{
    // Open-ended requests that wait for the file's length can be answered once it is known.
    if (_store.totalLength()) {
        // The list is emptied before the calls, so a waiter may register a new one without
        // disturbing the loop.
        for (auto& waiter : std::exchange(_totalWaiters, {}))
            waiter();
    }
}

void Mp4Media::reportWritten(qint64 chunkStart) const
{
    _net.budget->noteFile(_store.chunkPath(chunkStart));
    for (const QString& path : _store.bookkeepingFiles())
        _net.budget->noteFile(path);
}

// Lists the paths worth keeping: the first chunk, the file's end and the surroundings of the
// resume position. Paths are named whether or not the chunk is stored yet.
QStringList Mp4Media::protectedFiles() const
{
    const std::optional<qint64> total = _store.totalLength();
    QStringList out{_store.chunkPath(0)};
    if (_tail.present())
        out << _tail.path();
    if (total)
        out << _store.chunkPath(chunkStartFor(*total - 1));
    if (_resumePositionMs > 0) {
        // An estimate from the assumed rate: 60000 ms at 500000 bytes per second gives offset
        // 30000000. Half a window before it and a full one after it allow for the error.
        const qint64 resumeAt = _resumePositionMs * _config.assumedBytesPerSecond / 1000;
        const qint64 from = std::max<qint64>(resumeAt - _config.readAheadWindowBytes / 2, 0);
        qint64 to = resumeAt + _config.readAheadWindowBytes;
        if (total)
            to = std::min(to, *total - 1);
        for (qint64 chunk = chunkStartFor(from); chunk <= to; chunk += chunkSizeFor(chunk))
            out << _store.chunkPath(chunk);
    }
    return out;
}

void Mp4Media::filesRemoved(const QStringList& paths)
{
    bool changed = false;
    // The call stands left of the "or" on purpose: the other way round, the first hit would skip
    // the remaining paths and leave them in the store's map.
    for (const QString& path : paths)
        changed = _store.forgetChunkAt(path) || changed;
    if (changed)
        Q_EMIT cacheChanged();
}

// Describes the cache with inclusive ends, hence the minus one for the tail.
LocalProxyCacheSnapshot Mp4Media::snapshot() const
{
    LocalProxyCacheSnapshot out;
    out.totalBytes = _store.totalLength();
    if (_tail.present()) {
        out.tailStart = _tail.start();
        out.tailEnd = _tail.end() - 1;
    }
    // Adjacent chunks merge into one span, which relies on ascending starts: 0 with length 100
    // ends at 99, so a chunk at 100 with length 50 extends the span to 149.
    for (const auto& [start, length] : _store.chunks()) {
        const qint64 end = start + length - 1;
        if (!out.spans.empty() && out.spans.back().end + 1 == start)
            out.spans.back().end = end;
        else
            out.spans.push_back({start, end});
    }
    return out;
}

}  // namespace korvid::vod_proxy
