#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

namespace korvid::settings {

// What the cache debug page reports of one file store's folder on disk.
struct CacheDirectoryReport {
    QString label;
    QString path;
    bool exists = false;
    qint64 files = 0;
    qint64 subdirectories = 0;
    qint64 bytes = 0;
    QStringList samples;  // at most kMaxSamples lines of the folder's own files
    bool operator==(const CacheDirectoryReport&) const = default;
};

// One scan of the three file stores, in their fixed order, with the lines it wants logged (the scan runs off the
// GUI thread, where the window's logger may not be used) or the error that ended it.
struct CacheScan {
    std::vector<CacheDirectoryReport> reports;
    qint64 totalFiles = 0;
    qint64 totalDirectories = 0;
    qint64 totalBytes = 0;
    QStringList logLines;
    std::optional<QString> error;
};

inline constexpr int kMaxSamples = 10;

// The folders a store's directory is looked for in, best first: the store's own folder, $TMPDIR, the app's
// temporary and application-support folders, the user's documents and the system's temporary folder. Empty and
// repeated entries are left out.
QStringList cacheLocationBases(const QString& cacheName);
// The directory of a store: a base that is itself a folder of the store's name, else the first <base>/<name>
// that exists, else <first base>/<name> (which need not exist). Each decision is added to *log.
QString findCacheLocation(const QString& cacheName, const QStringList& bases, QStringList* log);

struct FileCount {
    qint64 files = 0;
    qint64 directories = 0;
    qint64 bytes = 0;
};
// Files, folders and bytes of the whole tree below `directory`; symbolic links are not followed nor counted.
// Stops early (with what it had) once *cancel is set.
FileCount countDirectoryTree(const QString& directory, const std::atomic_bool& cancel);
// Up to kMaxSamples lines "<path> (<size>, modified: <time>)" for the folder's own files, in listing order.
QStringList collectSampleFiles(const QString& directory);

// Scans the general, image and no-cache stores. Any thread; stops early once *cancel is set.
CacheScan scanCaches(const std::atomic_bool& cancel);

// 1023 B, 1.0 KB, 1024.0 KB, 1.0 MB, 1.0 GB: the cache debug page's sizes.
QString formatCacheBytes(qint64 bytes);

}  // namespace korvid::settings
