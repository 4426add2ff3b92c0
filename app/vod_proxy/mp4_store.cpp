/*
 * Keeps one media's chunks as files, with a map from each chunk's start to its stored length so
 * that lookups can skip the disk. Opening reads the total length first and scans the folder after
 * it, because the total decides whether a short chunk may stay. A finished download enters through
 * commitDownload, is found again through hasChunk or storedLength, and leaves the map through
 * forgetChunkAt or another scan. The chunk files are what counts: the map is rebuilt from them,
 * and the index is written from the map.
 */
#include "app/vod_proxy/mp4_store.h"

#include "app/vod_proxy/chunk_grid.h"
#include "app/vod_proxy/proxy_media.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <nlohmann/json.hpp>

namespace korvid::vod_proxy {

QString Mp4Store::folderNameFor(const QString& originUrl)
{
    return mediaFolderName(QStringLiteral("mp4"), originUrl);
}

Mp4Store::Mp4Store(const QString& root, const QString& originUrl, qint64 tailBudgetBytes, Log log)
    : _assetDir(root + u'/' + folderNameFor(originUrl)),
      _chunkDir(_assetDir + QStringLiteral("/chunks")),
      _tailBudget(tailBudgetBytes),
      _log(std::move(log))
{
    makePrivateDir(_chunkDir);
    removeOrphanedDownloads(_assetDir);
    // Must come before the scan: with the total unknown, fitsGrid refuses a short last chunk and
    // registerFromDisk then deletes its file.
    loadMetadata();
    rescan();
    persistIndex();
    if (_chunks.empty()) {
        _log(QStringLiteral("[MP4] No cached chunks found, will download fresh"));
    } else {
        qint64 bytes = 0;
        for (const auto& [start, length] : _chunks)
            bytes += length;
        _log(QStringLiteral("[MP4] Found %1 cached chunks (%2 bytes), will resume").arg(_chunks.size()).arg(bytes));
    }
}

QString Mp4Store::chunkPath(qint64 start) const
{
    return _chunkDir + u'/' + chunkFileName(start);
}

QStringList Mp4Store::bookkeepingFiles() const
{
    return {metadataPath(), indexPath()};
}

QString Mp4Store::temporaryPathFor(qint64 start) const
{
    return uniqueTemporaryPath(chunkPath(start));
}

std::optional<qint64> Mp4Store::totalLength() const
{
    return _total > 0 ? std::optional<qint64>(_total) : std::nullopt;
}

void Mp4Store::setTotalLength(qint64 total)
{
    // An unchanged total returns early, so repeated calls with the same value don't rewrite
    // meta.json. Chunks already in the map are not measured again against a new total.
    if (total <= 0 || total == _total)
        return;
    _total = total;
    persistMetadata();
}

// Decides by size alone whether a file can be the chunk at start. With a nominal size of 1000 at
// start 5000, 1000 bytes always fit and 1001 never do, while 400 fit only once the total is known
// to be 5400.
bool Mp4Store::fitsGrid(qint64 start, qint64 length) const
{
    const qint64 nominal = chunkSizeFor(start);
    if (length <= 0 || length > nominal)
        return false;
    if (length == nominal)
        return true;
    // Only the file's last chunk may be short, and only a known total says which one that is.
    return _total > 0 && start + length == _total;
}

bool Mp4Store::hasChunk(qint64 start)
{
    // A hit in the map is not checked against the disk, so a file deleted from outside still
    // counts as cached until forgetChunkAt or rescan is called.
    if (_chunks.contains(start))
        return true;
    const QFileInfo info(chunkPath(start));
    // Unlike registerFromDisk, a file of the wrong size is left where it is; it is just not
    // reported as a chunk.
    if (!info.isFile() || !fitsGrid(start, info.size()))
        return false;
    _chunks[start] = info.size();
    return true;
}

std::optional<qint64> Mp4Store::storedLength(qint64 start) const
{
    const auto found = _chunks.find(start);
    return found == _chunks.end() ? std::nullopt : std::optional<qint64>(found->second);
}

// Consumes the temporary file on every path: it is either renamed or removed. The length goes into
// the map as given, so the caller must pass the file's real size.
bool Mp4Store::commitDownload(const QString& temporaryPath, qint64 start, qint64 length)
{
    const QString target = chunkPath(start);
    // The file already in place wins, but only if its size fits the grid. Otherwise
    // registerFromDisk deletes it and the result is false, which leaves the name free for another
    // download.
    if (QFileInfo::exists(target)) {
        _log(QStringLiteral("[MP4] Chunk already exists (concurrent download): %1").arg(start));
        QFile::remove(temporaryPath);
        return registerFromDisk(start);
    }
    if (!QFile::rename(temporaryPath, target)) {
        _log(QStringLiteral("[MP4] Could not move chunk %1 into place").arg(start));
        QFile::remove(temporaryPath);
        return false;
    }
    _chunks[start] = length;
    _log(QStringLiteral("[MP4] Chunk downloaded: %1 (%2 bytes)").arg(start).arg(length));
    return true;
}

// Changes the map only; the file itself is not touched. The result is true only when the chunk was
// tracked, so a second call for the same path returns false.
bool Mp4Store::forgetChunkAt(const QString& path)
{
    if (!liesDirectlyIn(path, _chunkDir))
        return false;
    const qint64 start = chunkStartFromFileName(QFileInfo(path).fileName());
    return start >= 0 && _chunks.erase(start) > 0;
}

void Mp4Store::rescan()
{
    // Starting from an empty map is what makes vanished files disappear from it; the loop below
    // only adds.
    _chunks.clear();
    // Left by a run that ended mid-download: never a chunk. Downloads still running keep theirs.
    removeOrphanedDownloads(_chunkDir);
    const QFileInfoList entries = QDir(_chunkDir).entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        // A temporary file still here can belong to a running download, so it is skipped rather
        // than deleted or measured.
        if (name.endsWith(QStringLiteral(".tmp")))
            continue;
        if (name.endsWith(QStringLiteral(".quarantine"))) {
            QFile::remove(entry.filePath());
            continue;
        }
        const qint64 start = chunkStartFromFileName(name);
        if (start < 0) {
            _log(QStringLiteral("[MP4] Ignoring unexpected file in cache dir"));
            continue;
        }
        registerFromDisk(start);
    }
    _log(QStringLiteral("[MP4] Found %1 cached chunks").arg(_chunks.size()));
}

// The size check is repeated for each file because the name only tells where a chunk starts, not
// whether its content is complete. A missing file returns false and leaves the map as it was.
bool Mp4Store::registerFromDisk(qint64 start)
{
    const QFileInfo info(chunkPath(start));
    if (!info.isFile())
        return false;
    if (!fitsGrid(start, info.size())) {
        _log(QStringLiteral("[MP4] Dropping cached chunk %1: stored size %2").arg(start).arg(info.size()));
        _chunks.erase(start);
        QFile::remove(info.filePath());
        return false;
    }
    _chunks[start] = info.size();
    return true;
}

void Mp4Store::loadMetadata()
{
    QFile file(metadataPath());
    if (!file.open(QIODevice::ReadOnly))
        return;
    // Parsing without exceptions yields a discarded value for broken text. That is not an object,
    // so it takes the early return below and the total stays unknown.
    const nlohmann::ordered_json meta = nlohmann::ordered_json::parse(file.readAll().toStdString(), nullptr, false);
    // A null totalLength, which persistMetadata writes for an unknown total, also ends here, but
    // without a log line.
    if (!meta.is_object() || !meta.contains("totalLength") || !meta["totalLength"].is_number_integer()) {
        if (meta.is_discarded())
            _log(QStringLiteral("[MP4] Failed to read metadata: not JSON"));
        return;
    }
    const qint64 total = meta["totalLength"].get<qint64>();
    // A total that barely exceeds the tail budget is not believed: with a budget of 1000, 1001 is
    // refused and 1002 accepted. The total then counts as unknown until setTotalLength is called.
    if (total > 0 && total <= _tailBudget + 1) {
        _log(QStringLiteral("[MP4] Cached total length (%1) suspiciously small (≤ tail budget %2). Likely corrupted "
                            "metadata from malformed Content-Range. Invalidating and will re-fetch.")
                 .arg(total)
                 .arg(_tailBudget));
        _total = 0;
        return;
    }
    _total = total;
}

void Mp4Store::persistMetadata() const
{
    nlohmann::ordered_json meta;
    meta["totalLength"] = _total > 0 ? nlohmann::ordered_json(_total) : nlohmann::ordered_json(nullptr);
    meta["updatedAt"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
    // QSaveFile replaces the old file only on commit, so a failed write leaves the previous
    // meta.json intact. The total in memory stays valid either way.
    QSaveFile file(metadataPath());
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray::fromStdString(meta.dump())) < 0 || !file.commit())
        _log(QStringLiteral("[MP4] Failed to write metadata"));
}

void Mp4Store::persistIndex() const
{
    nlohmann::ordered_json starts = nlohmann::ordered_json::array();
    for (const auto& [start, length] : _chunks)
        starts.push_back(start);
    nlohmann::ordered_json index;
    index["chunks"] = std::move(starts);
    QSaveFile file(indexPath());
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray::fromStdString(index.dump())) < 0 || !file.commit())
        _log(QStringLiteral("[MP4] Failed to persist chunk index"));
}

}  // namespace korvid::vod_proxy
