#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <map>
#include <optional>

namespace korvid::vod_proxy {

// What one MP4 media keeps on disk: "<root>/mp4_<hash>/" with "chunks/chunk_<start>.bin", "meta.json" (the file's
// total length) and "chunks.index.json". A chunk file appears only by renaming a complete temporary file, so the
// folder holds whole chunks or none. Synchronous file work; used on the proxy's thread only.
class Mp4Store {
public:
    using Log = std::function<void(const QString&)>;

    // Opens (creating when missing) the folder of originUrl under root and loads what an earlier run left.
    Mp4Store(const QString& root, const QString& originUrl, qint64 tailBudgetBytes, Log log);

    [[nodiscard]] const QString& assetDir() const { return _assetDir; }
    [[nodiscard]] QString chunkPath(qint64 start) const;
    // meta.json and chunks.index.json.
    [[nodiscard]] QStringList bookkeepingFiles() const;
    // A fresh name beside the chunk file for a download in progress; no two downloads share one.
    [[nodiscard]] QString temporaryPathFor(qint64 start) const;

    [[nodiscard]] std::optional<qint64> totalLength() const;
    // Records a newly learnt total and writes meta.json.
    void setTotalLength(qint64 total);

    // Whether the chunk is cached: from the map, else from a valid file found on disk (then tracked).
    [[nodiscard]] bool hasChunk(qint64 start);
    [[nodiscard]] std::optional<qint64> storedLength(qint64 start) const;
    [[nodiscard]] const std::map<qint64, qint64>& chunks() const { return _chunks; }

    // Moves a complete download into place. False when the rename fails; a chunk already there is kept.
    bool commitDownload(const QString& temporaryPath, qint64 start, qint64 length);
    // Forgets the chunk whose file was at path (deleted by the disk budget); false when path is none of ours.
    bool forgetChunkAt(const QString& path);
    // Rebuilds the chunk map from the folder (a chunk file vanished under us).
    void rescan();

    // "mp4_" + the first 16 hex digits of SHA-256(originUrl): the same address finds its cache again.
    [[nodiscard]] static QString folderNameFor(const QString& originUrl);

private:
    [[nodiscard]] QString metadataPath() const { return _assetDir + QStringLiteral("/meta.json"); }
    [[nodiscard]] QString indexPath() const { return _assetDir + QStringLiteral("/chunks.index.json"); }
    void loadMetadata();
    void persistMetadata() const;
    void persistIndex() const;
    // Tracks a file that has the length its place in the grid asks for; drops one that cannot be right.
    bool registerFromDisk(qint64 start);
    [[nodiscard]] bool fitsGrid(qint64 start, qint64 length) const;

    QString _assetDir;
    QString _chunkDir;
    qint64 _tailBudget;
    Log _log;
    qint64 _total = -1;
    std::map<qint64, qint64> _chunks;  // start -> stored length
};

}  // namespace korvid::vod_proxy
