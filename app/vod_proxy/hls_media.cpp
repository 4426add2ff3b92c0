/*
 * Serves HLS under local names: a playlist is fetched and rewritten, its addresses are registered,
 * and later requests are looked up among them. Segments pass through ensureSegment, which answers
 * from disk or joins or starts a download; onSegmentFetched then stores the file and wakes the
 * waiters. Playlists, keys and subtitles go through a temporary file and are answered from memory.
 * Read-ahead feeds the segment path from a queue, one name at a time. The playlist order and the
 * set of cached names are what the cache budget and the progress display are told from.
 */
#include "app/vod_proxy/hls_media.h"

#include "app/caches/gzip.h"
#include "app/vod_proxy/chunk_fetch.h"
#include "app/vod_proxy/concurrency_limiter.h"
#include "app/vod_proxy/proxy_routes.h"
#include "glaze/folder_budget.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>

namespace korvid::vod_proxy {
namespace {

constexpr int kSegmentUnits = 1024;  // a segment's width in the snapshot's units
constexpr double kProtectedSecondsBehind = 300.0;

const QByteArray kPlaylistType = "application/vnd.apple.mpegurl";

HlsReply errorReply(int status)
{
    return {status, "text/plain; charset=utf-8", errorReplyText(status).toUtf8(), {}};
}

HlsReply notFound()
{
    return {404, "text/plain; charset=utf-8", "No HLS ctx", {}};
}

// A fetched body as text: inflated when the origin says it sent gzip, strict UTF-8, within the playlist bounds.
std::optional<QString> decodeText(QByteArray bytes, bool gzipped)
{
    if (gzipped) {
        // The bound is passed on to the inflater because a small gzip body can expand far beyond
        // its downloaded size.
        std::optional<QByteArray> inflated = gzipDecompress(bytes, kMaxPlaylistBytes);
        if (!inflated)
            return std::nullopt;
        bytes = std::move(*inflated);
    }
    // Stateless makes a UTF-8 sequence cut off at the end of the body an error, instead of a state
    // kept for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError() || text.count(u'\n') >= kMaxPlaylistLines)
        return std::nullopt;
    return text;
}

}  // namespace

HlsMedia::HlsMedia(const ProxyConfig& config, MediaNetwork net, OriginProvider provider, const QString& originUrl,
                   qint64 resumePositionMs, ProxyLog log, QObject* parent)
    : ProxyMedia(config, std::move(net), std::move(provider), resumePositionMs, std::move(log), parent),
      _assetDir(config.cacheRoot + u'/' + mediaFolderName(QStringLiteral("hls"), originUrl)),
      _segmentDir(_assetDir + QStringLiteral("/hls"))
{
    // The segment folder lies inside the asset folder, so the outer one is made first and a
    // failure there skips the inner one.
    _ready = makePrivateDir(_assetDir) && makePrivateDir(_segmentDir);
    // Both folders are swept because playlist, key and subtitle bodies are downloaded into the
    // first and segments into the second.
    removeOrphanedDownloads(_assetDir);
    removeOrphanedDownloads(_segmentDir);
    if (resumePositionMs > 0)
        this->log(QStringLiteral("[HLS] Media context initialized with resume position: %1ms").arg(resumePositionMs));
}

HlsMedia::~HlsMedia()
{
    // A playlist answer may still be waiting for its first segments; it gets a 502 here rather
    // than no answer.
    for (auto& waiter : std::exchange(_prefetchWaiters, {}))
        waiter(502);
}

QString HlsMedia::segmentPath(const QString& name) const
{
    return _segmentDir + u'/' + name;
}

void HlsMedia::playlist(const QString& name, const QString& localBase, const QString& mediaId, Done done)
{
    if (!name.isEmpty()) {
        const std::optional<QString> address = servedAddress(HlsResource::playlist, name);
        if (!address) {
            done(notFound());
            return;
        }
        fetchText(QUrl(*address), [this, localBase, mediaId, done](int status, QString text, QUrl from) {
            if (status != 0)
                done(errorReply(status));
            else
                answerMediaPlaylist(text, from, localBase, mediaId, done);
        });
        return;
    }
    // With no name the fetch starts at the current origin address. A master playlist leads to a
    // second fetch, of its best variant, unless it names renditions; a text without variants is
    // taken as the media playlist itself.
    fetchText(_origin.url, [this, localBase, mediaId, done](int status, QString text, QUrl origin) {
        if (status != 0) {
            done(errorReply(status));
            return;
        }
        const std::optional<QUrl> chosen = highestBandwidthVariant(parseMasterVariants(text, origin));
        if (!chosen) {
            answerMediaPlaylist(text, origin, localBase, mediaId, done);
            return;
        }
        log(QStringLiteral("[HLS] Master playlist: playing its highest-bandwidth variant"));
        if (namesRenditions(text)) {
            // Separate audio or subtitles live in the master: the player gets it, down to the one variant.
            answerMediaPlaylist(keepOnlyVariant(text, origin, *chosen), origin, localBase, mediaId, done);
            return;
        }
        fetchText(*chosen, [this, localBase, mediaId, done](int variantStatus, QString variantText, QUrl from) {
            if (variantStatus != 0)
                done(errorReply(variantStatus));
            else
                answerMediaPlaylist(variantText, from, localBase, mediaId, done);
        });
    });
}

void HlsMedia::answerMediaPlaylist(const QString& text, const QUrl& address, const QString& localBase,
                                   const QString& mediaId, Done done)
{
    RewrittenPlaylist rewritten = rewritePlaylist(text, address, localBase, mediaId);
    // Registration comes before prefetch and before the reply: the downloads look up their origin
    // addresses by local name, and so do the player's next requests.
    registerServed(rewritten);
    HlsReply reply{200, kPlaylistType, rewritten.text.toUtf8(), {}};
    // A playlist without segments, such as a master cut down to one variant, has nothing to
    // prefetch and is answered at once.
    if (rewritten.segments.empty()) {
        done(std::move(reply));
        return;
    }
    // Zero keeps the earlier value, so _segmentSeconds stays above zero for the division in
    // protectedFiles.
    if (rewritten.lastSegmentSeconds > 0)
        _segmentSeconds = rewritten.lastSegmentSeconds;
    // A resume starts its buffer where playback will be, not at the beginning.
    const std::size_t first = segmentIndexAt(rewritten.segments, _resumePositionMs);
    const std::size_t count = static_cast<std::size_t>(initialPrefetchCount(rewritten.lastSegmentSeconds));
    std::vector<QString> names;
    for (std::size_t i = first; i < rewritten.segments.size() && names.size() < count; ++i)
        names.push_back(localNameFor(rewritten.segments[i].address));
    // The player gets the playlist only once these segments are on disk, and an error instead if
    // one of them fails. When a read-ahead is already running, prefetch reports 0 at once and the
    // playlist goes out without the wait.
    prefetch(names, [done, reply = std::move(reply)](int status) { done(status == 0 ? reply : errorReply(status)); });
}

void HlsMedia::registerServed(const RewrittenPlaylist& playlist)
{
    for (const HlsServedAddress& served : playlist.served) {
        const QString name = localNameFor(served.address);
        // A name that is already known keeps its first address and is not appended again, so
        // fetching a playlist twice leaves the segment order and positions unchanged.
        const bool added = addressesOf(served.kind).emplace(name, served.address).second;
        if (added && served.kind == HlsResource::segment) {
            _segmentNames.push_back(name);
            // The folder may hold segments from an earlier session of the same media; they count
            // as cached from the start.
            if (QFile::exists(segmentPath(name)))
                _cached.insert(name);
        }
    }
    Q_EMIT cacheChanged();
}

std::map<QString, QString>& HlsMedia::addressesOf(HlsResource kind)
{
    switch (kind) {
        case HlsResource::playlist:
            return _playlistAddresses;
        case HlsResource::key:
            return _keyAddresses;
        case HlsResource::subtitle:
            return _subtitleAddresses;
        case HlsResource::segment:
            break;
    }
    // Segments are returned after the switch so that every path through the function yields a map.
    return _segmentAddresses;
}

std::optional<QString> HlsMedia::servedAddress(HlsResource kind, const QString& name)
{
    const std::map<QString, QString>& addresses = addressesOf(kind);
    const auto found = addresses.find(name);
    return found == addresses.end() ? std::nullopt : std::optional<QString>(found->second);
}

void HlsMedia::segment(const QString& name, Done done)
{
    if (!servedAddress(HlsResource::segment, name)) {
        done(notFound());
        return;
    }
    _lastPlayed = name;
    Q_EMIT cacheChanged();  // the budget learns which segments are now the playing ones before it makes room
    // The player waits for this one: its download goes out before the read-ahead behind it.
    ensureSegment(name, true, [this, name, done](int status) {
        if (status != 0) {
            done(errorReply(status));
            return;
        }
        _net.budget->renew(segmentPath(name));
        done(HlsReply{200, "video/mp2t", {}, segmentPath(name)});
    });
    readAheadFrom(name);
}

void HlsMedia::key(const QString& name, Done done)
{
    const std::optional<QString> address = servedAddress(HlsResource::key, name);
    if (!address) {
        done(notFound());
        return;
    }
    fetchBody(QUrl(*address), [done](Body body) {
        std::optional<QByteArray> bytes =
            body.gzipped ? gzipDecompress(body.bytes, kMaxPlaylistBytes) : std::optional<QByteArray>(body.bytes);
        // An upstream failure keeps its own status; a key that arrived but does not inflate
        // becomes a 502.
        if (body.status != 0 || !bytes)
            done(errorReply(body.status != 0 ? body.status : 502));
        else
            done(HlsReply{200, "application/octet-stream", std::move(*bytes), {}});
    });
}

void HlsMedia::subtitle(const QString& name, const QString& localBase, const QString& mediaId, Done done)
{
    const std::optional<QString> address = servedAddress(HlsResource::subtitle, name);
    if (!address) {
        done(notFound());
        return;
    }
    fetchText(QUrl(*address), [this, localBase, mediaId, done](int status, QString text, QUrl from) {
        if (status != 0) {
            done(errorReply(status));
        } else if (text.startsWith(u"#EXTM3U")) {
            // A subtitle playlist: its cue files must come through the proxy too.
            RewrittenPlaylist rewritten = rewritePlaylist(text, from, localBase, mediaId);
            registerServed(rewritten);
            done(HlsReply{200, kPlaylistType, rewritten.text.toUtf8(), {}});
        } else {
            done(HlsReply{200, "text/vtt; charset=utf-8", text.toUtf8(), {}});
        }
    });
}

void HlsMedia::fetchBody(const QUrl& address, std::function<void(Body)> done)
{
    _net.priority->run([self = QPointer<HlsMedia>(this), address, done](ConcurrencyLimiter::Release release) {
        // The media may be gone by the time a queued task gets its slot. The slot must still be
        // freed, or the shared pool would lose it for good, and the caller still gets an answer.
        if (!self) {
            release();
            done({502, {}, false, {}});
            return;
        }
        ChunkFetch::launch(
            self->wholeBodySetup(address, uniqueTemporaryPath(self->_assetDir + QStringLiteral("/fetch")),
                                 kMaxPlaylistBytes),
            self, release, [done](ChunkFetchResult result) {
                if (!result.ok) {
                    done({result.tooLarge ? 502 : upstreamFailureStatus(result.upstreamStatus), {}, false, {}});
                    return;
                }
                QFile file(result.temporaryPath);
                const bool read = file.open(QIODevice::ReadOnly);
                // Status 0 marks a body that was read; a file that cannot be opened gives 502 with
                // no bytes. The lower-cased substring test also accepts spellings such as "GZIP"
                // or "x-gzip".
                Body body{read ? 0 : 502, read ? file.readAll() : QByteArray(),
                          result.contentEncoding.toLower().contains("gzip"), result.address};
                file.close();
                // A successful fetch leaves its temporary file to the receiver, so it is deleted
                // once the bytes are in memory.
                QFile::remove(result.temporaryPath);
                done(std::move(body));
            });
    });
}

void HlsMedia::fetchText(const QUrl& address, std::function<void(int status, QString text, QUrl from)> done)
{
    fetchBody(address, [this, done](Body body) {
        // This test must stay ahead of any use of this: fetchBody reports 502 even after the media
        // was destroyed while the request was queued.
        if (body.status != 0) {
            done(body.status, {}, {});
            return;
        }
        std::optional<QString> text = decodeText(std::move(body.bytes), body.gzipped);
        if (!text) {
            log(QStringLiteral("[FetchText] The origin's text is not a usable playlist or subtitle (%1 bytes)")
                    .arg(body.bytes.size()));
            done(502, {}, {});
            return;
        }
        done(0, *text, body.address);
    });
}

void HlsMedia::ensureSegment(const QString& name, bool urgent, StatusDone done)
{
    // The disk budget may have removed a file since it was written: only the folder says whether it is there.
    if (QFile::exists(segmentPath(name))) {
        _cached.insert(name);
        done(0);
        return;
    }
    // The file is gone, so a name left in the set would be stale and would show the segment as
    // cached.
    _cached.remove(name);
    if (const auto found = _inFlight.find(name); found != _inFlight.end()) {
        // One download per segment, whoever asks: a player waiting for a queued read-ahead lets it jump the queue.
        found->second.waiters.push_back(std::move(done));
        // The read-ahead's entry stays in the background queue and a second one joins the priority
        // pool. Whichever gets a slot first does the download.
        if (urgent && !found->second.started)
            runSegmentDownload(name, _net.priority);
        return;
    }
    // The entry must exist before the pool is called, since a free slot runs the task immediately
    // and the task gives up when it finds no entry.
    _inFlight[name].waiters.push_back(std::move(done));
    runSegmentDownload(name, urgent ? _net.priority : _net.background);
}

void HlsMedia::runSegmentDownload(const QString& name, ConcurrencyLimiter* pool)
{
    pool->run([self = QPointer<HlsMedia>(this), name](ConcurrencyLimiter::Release release) {
        if (!self) {
            release();
            return;
        }
        const auto found = self->_inFlight.find(name);
        // The other queue entry for this segment came first, and has either started the download
        // or already finished it. This one only gives its slot back.
        if (found == self->_inFlight.end() || found->second.started) {
            release();
            return;
        }
        found->second.started = true;
        // The real size is unknown before the reply, so room is made for an estimate: 6 seconds at
        // an assumed 1,000,000 bytes per second asks for 6,000,000 bytes.
        const auto estimate = static_cast<qint64>(self->_segmentSeconds * double(self->_config.assumedBytesPerSecond));
        std::shared_ptr<void> room = reserveCacheRoom(*self->_net.budget, estimate, self->_log);
        ChunkFetch::launch(
            self->wholeBodySetup(QUrl(self->_segmentAddresses.at(name)), uniqueTemporaryPath(self->segmentPath(name)),
                                 self->_config.maxCacheBytes),
            self, [release, room] { release(); },
            [self, name](ChunkFetchResult result) { self->onSegmentFetched(name, std::move(result)); });
    });
}

ChunkFetch::Setup HlsMedia::wholeBodySetup(const QUrl& address, const QString& temporaryPath, qint64 maxBytes) const
{
    ChunkFetch::Setup setup;
    setup.network = _net.network;
    setup.clock = _net.clock;
    setup.provider = _provider;
    setup.origin = _origin;
    setup.address = address;
    setup.temporaryPath = temporaryPath;
    setup.jitter = _net.jitter;
    setup.log = _log;
    // The range fields of the setup keep their zeros, because a whole-body fetch sends no Range.
    setup.wholeBody = true;
    setup.maxBytes = maxBytes;
    return setup;
}

void HlsMedia::onSegmentFetched(const QString& name, ChunkFetchResult result)
{
    int status = 0;
    if (!result.ok) {
        status = result.tooLarge ? 502 : upstreamFailureStatus(result.upstreamStatus);
        log(QStringLiteral("[HLS] Segment download failed (%1)").arg(status));
    } else {
        // The body's length was checked against the origin's word; only a whole file takes the name.
        const QString path = segmentPath(name);
        // QFile::rename does not overwrite, so a file already under this name is kept and counts
        // as success.
        if (QFile::exists(path) || QFile::rename(result.temporaryPath, path)) {
            _cached.insert(name);
            _net.budget->noteFile(path);
        } else {
            status = 502;
        }
        // After a successful rename nothing is left at this path; in the other cases this clears
        // the spare download.
        QFile::remove(result.temporaryPath);
    }
    // The new file is protected before a waiter starts the next download, which makes room first.
    Q_EMIT cacheChanged();
    const auto found = _inFlight.find(name);
    if (found != _inFlight.end()) {
        // The waiters are moved out and the entry erased before any of them runs. A waiter may
        // call ensureSegment again, which changes the map, and a retry of this name must start a
        // new download, not join the finished one.
        std::vector<StatusDone> waiters = std::move(found->second.waiters);
        _inFlight.erase(found);
        for (auto& waiter : waiters)
            waiter(status);
    }
}

void HlsMedia::prefetch(const std::vector<QString>& names, StatusDone done)
{
    // A name already waiting keeps its place in the queue and is not added twice.
    for (const QString& name : names) {
        if (std::find(_prefetchQueue.begin(), _prefetchQueue.end(), name) == _prefetchQueue.end())
            _prefetchQueue.push_back(name);
    }
    if (_prefetchRunning) {
        // The running loop takes them; nobody waits for it.
        if (done)
            done(0);
        return;
    }
    _prefetchRunning = true;
    if (done)
        _prefetchWaiters.push_back(std::move(done));
    pumpPrefetch();
}

// Drops names already on disk, then starts one download and returns; its callback calls this again
// for the next name. An empty queue ends the run with status 0.
void HlsMedia::pumpPrefetch()
{
    while (!_prefetchQueue.empty()) {
        const QString name = _prefetchQueue.front();
        _prefetchQueue.pop_front();
        if (QFile::exists(segmentPath(name))) {
            _cached.insert(name);
            _net.budget->renew(segmentPath(name));
            continue;
        }
        // One read-ahead download at a time, in playlist order.
        ensureSegment(name, false, [self = QPointer<HlsMedia>(this)](int status) {
            if (!self)
                return;
            // A failure ends the run and is reported to its waiters. Names still queued stay there
            // and are taken up by the next prefetch call.
            if (status != 0)
                self->endPrefetch(status);
            else
                self->pumpPrefetch();
        });
        return;
    }
    endPrefetch(0);
}

void HlsMedia::endPrefetch(int status)
{
    // The flag is cleared and the list swapped out first, because a waiter may call prefetch and
    // start a new run with waiters of its own.
    _prefetchRunning = false;
    for (auto& waiter : std::exchange(_prefetchWaiters, {}))
        waiter(status);
}

void HlsMedia::readAheadFrom(const QString& name)
{
    const auto at = std::find(_segmentNames.begin(), _segmentNames.end(), name);
    if (at == _segmentNames.end())
        return;
    std::vector<QString> names;
    const auto count = readAheadCount(_segmentSeconds);
    // The played segment itself is left out: at index 10 with a count of 15, indices 11 to 25 are
    // considered, fewer near the end of the list.
    for (auto next = at + 1; next != _segmentNames.end() && next - at <= count; ++next) {
        if (!isCached(*next))
            names.push_back(*next);
    }
    if (!names.empty())
        prefetch(names, {});
}

LocalProxyCacheSnapshot HlsMedia::snapshot() const
{
    LocalProxyCacheSnapshot out;
    if (_segmentNames.empty())
        return out;
    // Segments count by number, not by bytes, each with the same width. With 0, 1 and 3 of four
    // cached, the total is 4096 and the spans are 0-2047 and 3072-4095.
    out.totalBytes = static_cast<qint64>(_segmentNames.size()) * kSegmentUnits;
    for (std::size_t k = 0; k < _segmentNames.size(); ++k) {
        if (!isCached(_segmentNames[k]))
            continue;
        const qint64 start = static_cast<qint64>(k) * kSegmentUnits;
        // Spans have inclusive ends, so a segment that begins one unit after the last span extends
        // it instead of opening a new one.
        if (!out.spans.empty() && out.spans.back().end + 1 == start)
            out.spans.back().end = start + kSegmentUnits - 1;
        else
            out.spans.push_back({start, start + kSegmentUnits - 1});
    }
    return out;
}

void HlsMedia::filesRemoved(const QStringList& paths)
{
    bool changed = false;
    for (const QString& path : paths) {
        if (liesDirectlyIn(path, _segmentDir))
            changed = _cached.remove(QFileInfo(path).fileName()) || changed;
    }
    if (changed)
        Q_EMIT cacheChanged();
}

QStringList HlsMedia::protectedFiles() const
{
    const auto at = std::find(_segmentNames.begin(), _segmentNames.end(), _lastPlayed);
    std::size_t from = 0;
    // The whole list is the range until a played segment is found in it. The empty case is split
    // off because size() - 1 would wrap around.
    std::size_t to = _segmentNames.empty() ? 0 : _segmentNames.size() - 1;
    if (at != _segmentNames.end()) {
        const auto index = static_cast<std::size_t>(at - _segmentNames.begin());
        // Rounding up covers the full time: 7-second segments give 43 behind. At index 80 the
        // range then starts at 37, and at index 20 it starts at 0, since the unsigned subtraction
        // must not go below zero.
        const auto behind = static_cast<std::size_t>(std::ceil(kProtectedSecondsBehind / _segmentSeconds));
        from = index > behind ? index - behind : 0;
        to = std::min(to, index + static_cast<std::size_t>(readAheadCount(_segmentSeconds)));
    }
    QStringList out;
    // The size test is needed beside the upper bound: for an empty list both bounds are 0, and
    // index 0 would be read.
    for (std::size_t k = from; k < _segmentNames.size() && k <= to; ++k) {
        if (isCached(_segmentNames[k]))
            out << segmentPath(_segmentNames[k]);
    }
    return out;
}

}  // namespace korvid::vod_proxy
