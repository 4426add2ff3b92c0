#pragma once

#include <QString>
#include <QStringList>

namespace korvid {
class Logger;
}  // namespace korvid

namespace korvid::menu {

// What "Clear All Cache Files" removes: the entries directly inside the app's own temporary and cache folders
// whose names mark them as caches, and the "cache" folder of the app's data folder. Nothing outside the app's
// folders is touched; a symbolic link is removed, never followed.
class CacheFilesCleanup {
public:
    // Cache-like names (lower-cased): folders with "cache", "alc8", "img8", "nocache" or "epg" in them, ending in
    // "cachekey" or named "libcachedimagedata"; files ending ".file", ".php", ".json", ".xml" or ".m3u", or with
    // "cache" or "chunk" in them.
    static bool isCacheDirectoryName(const QString& name);
    static bool isCacheFileName(const QString& name);

    // Removes the collected entries of every folder in `scanned` and the whole of `dataCache`; one entry's failure
    // is logged with its path and the rest go on.
    static void run(const QStringList& scanned, const QString& dataCache, const Logger& logger);
};

}  // namespace korvid::menu
