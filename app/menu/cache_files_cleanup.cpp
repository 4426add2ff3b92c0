/*
 * Clears cache files in two stages: run() first collects the matching direct entries of the
 * scanned folders, then deletes the folders, the files and at last the data cache folder. The name
 * tests decide what is collected, and a symbolic link is judged as a file even if it points to a
 * folder. Failures are only logged, so the caller gets no result.
 */
#include "app/menu/cache_files_cleanup.h"

#include "app/foundation/log/logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <initializer_list>

namespace korvid::menu {

namespace {

// The link test comes first because isDir() follows links and is true for a link to a folder.
bool removeEntry(const QFileInfo& entry)
{
    // A link goes as a link: removeRecursively() would reach into its target.
    if (entry.isSymLink() || !entry.isDir())
        return QFile::remove(entry.absoluteFilePath());
    return QDir(entry.absoluteFilePath()).removeRecursively();
}

void removeAll(const QList<QFileInfo>& entries, const Logger& logger)
{
    for (const QFileInfo& entry : entries) {
        // exists() also follows links, so a link whose target is gone reports false; the second
        // test still lets it be removed.
        if (!entry.exists() && !entry.isSymLink())
            continue;
        if (!removeEntry(entry))
            logger.logE(QStringLiteral("Failed to delete %1: could not remove it").arg(entry.absoluteFilePath()));
    }
}

// Compares case-sensitively, so callers pass text that is already lower-cased.
bool containsAny(const QString& text, std::initializer_list<QStringView> parts)
{
    return std::any_of(parts.begin(), parts.end(), [&text](QStringView part) { return text.contains(part); });
}

bool endsWithAny(const QString& text, std::initializer_list<QStringView> endings)
{
    return std::any_of(endings.begin(), endings.end(), [&text](QStringView ending) { return text.endsWith(ending); });
}

}  // namespace

bool CacheFilesCleanup::isCacheDirectoryName(const QString& name)
{
    const QString lower = name.toLower();
    return containsAny(lower, {u"cache", u"alc8", u"img8", u"nocache", u"epg"}) || lower.endsWith(u"cachekey") ||
           lower == u"libcachedimagedata";
}

bool CacheFilesCleanup::isCacheFileName(const QString& name)
{
    // "Index.JSON" matches by its ending, while "list.m3u8" does not, as the ending must be exact.
    const QString lower = name.toLower();
    return endsWithAny(lower, {u".file", u".php", u".json", u".xml", u".m3u"}) ||
           containsAny(lower, {u"cache", u"chunk"});
}

void CacheFilesCleanup::run(const QStringList& scanned, const QString& dataCache, const Logger& logger)
{
    QList<QFileInfo> directories;
    QList<QFileInfo> files;
    for (const QString& folder : scanned) {
        const QDir dir(folder);
        if (!dir.exists()) {
            logger.logE(QStringLiteral("Error listing %1: the folder does not exist").arg(folder));
            continue;
        }
        // Hidden brings in dot files, and System is needed for links whose target is missing.
        const auto entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo& entry : entries) {
            const bool isFolder = entry.isDir() && !entry.isSymLink();
            if (isFolder && isCacheDirectoryName(entry.fileName()))
                directories.append(entry);
            else if (!isFolder && isCacheFileName(entry.fileName()))
                files.append(entry);
        }
    }
    removeAll(directories, logger);
    removeAll(files, logger);
    logger.logI(
        QStringLiteral("Cleared %1 cache folders and %2 cache files").arg(directories.size()).arg(files.size()));

    // This folder goes whatever its name is, and its absence is not logged as an error.
    if (QFileInfo(dataCache).exists() && !removeEntry(QFileInfo(dataCache)))
        logger.logE(QStringLiteral("Failed to delete %1: could not remove it").arg(dataCache));
}

}  // namespace korvid::menu
