/*
 * Locates the folders of three file stores on disk, measures each tree and samples its top-level
 * files. scanCaches drives the rest: for each store it builds the candidate bases, settles on one
 * path, and counts and samples only when that path is a directory. Log lines travel back inside
 * the result instead of being written here, and the caller's cancel flag is only read.
 */
#include "app/settings/cache_scan.h"

#include "app/caches/file_cache_manager.h"
#include "glaze/directories.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStandardPaths>

#include <array>

namespace korvid::settings {

namespace {

const QString kTag = QStringLiteral("\U0001F50D DEBUG CACHE: ");

struct ScannedCache {
    const char16_t* label;
    QString name;
};

std::array<ScannedCache, 3> scannedCaches()
{
    return {{
        {u"Primary Cache (CCache)", CCacheManager::storeConfig().key},
        {u"Image Cache (CCacheImages)", ImgCachePlainManager::storeConfig().key},
        {u"No Cache Manager (CCacheNoCache)", NoCachePlainManager::storeConfig().key},
    }};
}

bool isDirectory(const QString& path)
{
    return QFileInfo(path).isDir();
}

// Hidden and System bring in dot files and special entries that a plain listing leaves out;
// NoDotAndDotDot keeps the folder itself and its parent out of the count.
constexpr QDir::Filters kEverything = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;

}  // namespace

QStringList cacheLocationBases(const QString& cacheName)
{
    const glaze::StandardDirectories directories;
    const QStringList candidates{
        CCacheManager::debugCacheLocationStatic(cacheName),
        qEnvironmentVariable("TMPDIR"),
        directories.temporary(),
        directories.applicationSupport(),
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
        QDir::tempPath(),
    };
    // An unset TMPDIR arrives as an empty string and is dropped here. Duplicates are matched as
    // text, so two spellings of one folder both stay and merely cost a second lookup.
    QStringList bases;
    for (const QString& base : candidates) {
        if (!base.isEmpty() && !bases.contains(base))
            bases.append(base);
    }
    return bases;
}

QString findCacheLocation(const QString& cacheName, const QStringList& bases, QStringList* log)
{
    for (const QString& base : bases) {
        // Both tests run for one base before the next is tried, so an earlier base's subfolder
        // wins over a later base that is itself the store's folder.
        if (isDirectory(base) && QFileInfo(base).fileName() == cacheName) {
            const QString path = QDir::cleanPath(base);
            log->append(kTag + QStringLiteral("Using direct cache directory for %1: %2").arg(cacheName, path));
            return path;
        }
        const QString path = QDir::cleanPath(QDir(base).filePath(cacheName));
        if (isDirectory(path)) {
            log->append(kTag + QStringLiteral("Using cache directory for %1: %2").arg(cacheName, path));
            return path;
        }
    }
    const QString first = bases.isEmpty() ? QDir::tempPath() : bases.first();
    const QString fallBack = QDir::cleanPath(QDir(first).filePath(cacheName));
    log->append(kTag + QStringLiteral("Falling back to ") + fallBack);
    return fallBack;
}

FileCount countDirectoryTree(const QString& directory, const std::atomic_bool& cancel)
{
    // Entries are handled as the listing yields them, so a big tree never sits in memory.
    FileCount count;
    QDirIterator it(directory, kEverything, QDirIterator::Subdirectories);
    while (it.hasNext() && !cancel.load(std::memory_order_relaxed)) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // Must come before the type tests: isDir and isFile answer for a link's target, so a
        // linked folder would be counted as a real one.
        if (info.isSymLink())
            continue;
        if (info.isDir()) {
            ++count.directories;
        } else if (info.isFile()) {
            ++count.files;
            count.bytes += info.size();
        }
    }
    return count;
}

QStringList collectSampleFiles(const QString& directory)
{
    QStringList samples;
    QDirIterator it(directory, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    // The size is tested first, so the listing is not advanced once the limit is reached.
    while (samples.size() < kMaxSamples && it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        samples.append(QStringLiteral("%1 (%2, modified: %3)")
                           .arg(info.filePath(), formatCacheBytes(info.size()),
                                info.lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))));
    }
    return samples;
}

CacheScan scanCaches(const std::atomic_bool& cancel)
{
    CacheScan scan;
    // A cancel does not leave this loop: later stores still get a path and samples, but their
    // counts stay zero because the walk ends before its first entry.
    for (const ScannedCache& cache : scannedCaches()) {
        CacheDirectoryReport report;
        report.label = QString::fromUtf16(cache.label);
        report.path = findCacheLocation(cache.name, cacheLocationBases(cache.name), &scan.logLines);
        report.exists = isDirectory(report.path);
        if (report.exists) {
            const FileCount count = countDirectoryTree(report.path, cancel);
            report.files = count.files;
            report.subdirectories = count.directories;
            report.bytes = count.bytes;
            report.samples = collectSampleFiles(report.path);
            scan.totalFiles += count.files;
            scan.totalDirectories += count.directories;
            scan.totalBytes += count.bytes;
        }
        scan.reports.push_back(std::move(report));
    }
    return scan;
}

QString formatCacheBytes(qint64 bytes)
{
    constexpr qint64 kKb = 1024;
    constexpr qint64 kMb = kKb * 1024;
    constexpr qint64 kGb = kMb * 1024;
    // Units are chosen from the raw byte count, before rounding: 1536 gives 1.5 KB, while 1048575
    // is still below kMb and gives 1024.0 KB.
    if (bytes < kKb)
        return QString::number(bytes) + QStringLiteral(" B");
    const auto scaled = [bytes](qint64 unit) {
        return QString::number(static_cast<double>(bytes) / unit, 'f', 1);
    };
    if (bytes < kMb)
        return scaled(kKb) + QStringLiteral(" KB");
    if (bytes < kGb)
        return scaled(kMb) + QStringLiteral(" MB");
    return scaled(kGb) + QStringLiteral(" GB");
}

}  // namespace korvid::settings
