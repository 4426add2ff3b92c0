// The start-up's look at the cache folder: stored files of a source the registry no longer holds go, and nothing
// that may belong to a registered source does, however the names resemble each other.
#include "app/caches/http_cache.h"
#include "app/caches/json_metadata_cache.h"
#include "app/caches/unified_chunk_cache.h"
#include "app/catalogue/series_cache.h"
#include "app/epg/epg_cache_key.h"
#include "app/foundation/log/logger.h"
#include "app/shell/source_cache_cleanup.h"
#include "glaze/clock.h"
#include "glaze/directories.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace korvid::shell {
namespace {

// Each writer below makes one kind of stored file through the same key functions the caches use,
// so the test can tell a removed file from a kept one by its key or address.
class UnregisteredSourceCaches : public testing::Test {
protected:
    // The body runs after the members below are constructed, so the folder is emptied with both
    // caches already in existence. Without this, files of an earlier test could add to the count
    // of removed entries.
    UnregisteredSourceCaches() { QDir(glaze::StandardDirectories().temporary()).removeRecursively(); }

    static ProviderDetails playlist(const QString& name, const QString& guide)
    {
        ProviderDetails details;
        details.name = name;
        details.m3uUrl = QStringLiteral("http://127.0.0.1:9/") + name + QStringLiteral(".m3u");
        details.epgUrl = guide;
        return details;
    }

    // Stores a guide as a single chunk. The session from the begin call has to go with the chunk
    // and the finalizing call, and the ASSERT macros require this helper to return void.
    void writeGuide(const QString& name)
    {
        const QString key = getEpgCacheKey(name);
        const auto session = korvid::test::runTask(chunks.beginIncrementalWrite(key, DataType::epg));
        ASSERT_TRUE(session);
        ASSERT_TRUE(korvid::test::runTask(
            chunks.writeIncrementalChunk(key, Json{{"epg_progs", Json::object()}}, 0, 1, *session)));
        ASSERT_TRUE(korvid::test::runTask(chunks.finalizeIncrementalWrite(key, *session)));
    }
    void writeDetails(const QString& key)
    {
        ASSERT_TRUE(korvid::test::runTask(metadata.writeJsonMetadata(key, Json{{"a", 1}})));
    }
    // A downloaded guide is named by the key of its address, not by its source's name. A cleanup
    // can therefore tie it to a source only through the registered epgUrl.
    static QString guideFile(const QString& address)
    {
        return QDir(glaze::StandardDirectories().temporary() + QStringLiteral("/CCache/epg_downloads"))
            .filePath(simple_http_cache::HttpCache::cacheKey(address) + QStringLiteral(".xml"));
    }
    static void writeGuideDownload(const QString& address)
    {
        // Opening a file for writing does not create its parent folders, so they are made first.
        QDir().mkpath(QFileInfo(guideFile(address)).path());
        QFile file(guideFile(address));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<tv/>");
    }

    // Members are constructed in the order of declaration: the log needs the clock, and the two
    // caches need the log.
    glaze::VirtualClock clock;
    Logger log{clock};
    UnifiedChunkCache chunks{log, clock};
    json_metadata_cache::JsonMetadataCache metadata{log};
};

// "Kept" and "Gone" get the same kinds of guide, details and download, so only their registration
// sets them apart.
TEST_F(UnregisteredSourceCaches, GoWhileEveryFileARegisteredSourceMayOwnStays)
{
    const QString keptGuide = QStringLiteral("http://127.0.0.1:9/kept.xml");
    const QString goneGuide = QStringLiteral("http://127.0.0.1:9/gone.xml");
    ProviderRegistry registry;
    // "A-b" is registered and "A" is not: "A"'s series details would share its prefix with "A-b"'s.
    for (const ProviderDetails& details :
         {playlist(QStringLiteral("Kept"), keptGuide), playlist(QStringLiteral("A-b"), {})})
        registry.insertOrAssign(details.name, Provider{details});
    writeGuide(QStringLiteral("Kept"));
    writeGuide(QStringLiteral("Gone"));
    writeDetails(parsedSeriesCacheKey(QStringLiteral("Kept"), QStringLiteral("1")));
    writeDetails(parsedSeriesCacheKey(QStringLiteral("Gone"), QStringLiteral("1")));
    writeDetails(parsedSeriesCacheKey(QStringLiteral("A-b"), QStringLiteral("1")));
    writeDetails(QStringLiteral("processed-channels-Gone"));
    // This key names no source at all, registered or not, and has to survive: the cleanup may
    // remove only what it can trace to a missing source.
    writeDetails(QStringLiteral("an-entry-of-no-source"));
    writeGuideDownload(keptGuide);
    writeGuideDownload(goneGuide);

    // The cleanup is handed neither of the fixture's caches, only the clock, the log and the
    // registry.
    const QStringList removed = korvid::test::runTask(removeUnregisteredSourceCaches(clock, log, registry));

    EXPECT_FALSE(korvid::test::runTask(chunks.hasChunkedData(getEpgCacheKey(QStringLiteral("Gone")))));
    EXPECT_FALSE(korvid::test::runTask(
        metadata.readJsonMetadata(parsedSeriesCacheKey(QStringLiteral("Gone"), QStringLiteral("1")))));
    EXPECT_FALSE(korvid::test::runTask(metadata.readJsonMetadata(QStringLiteral("processed-channels-Gone"))));
    EXPECT_FALSE(QFile::exists(guideFile(goneGuide)));

    EXPECT_TRUE(korvid::test::runTask(chunks.hasChunkedData(getEpgCacheKey(QStringLiteral("Kept")))));
    EXPECT_TRUE(korvid::test::runTask(
        metadata.readJsonMetadata(parsedSeriesCacheKey(QStringLiteral("Kept"), QStringLiteral("1")))));
    EXPECT_TRUE(korvid::test::runTask(
        metadata.readJsonMetadata(parsedSeriesCacheKey(QStringLiteral("A-b"), QStringLiteral("1")))));
    EXPECT_TRUE(korvid::test::runTask(metadata.readJsonMetadata(QStringLiteral("an-entry-of-no-source"))));
    EXPECT_TRUE(QFile::exists(guideFile(keptGuide)));
    // The four are all of "Gone": its chunked guide, its series details, its processed channels
    // and its downloaded guide. The count also catches a removal that the checks above do not look
    // for.
    EXPECT_EQ(removed.size(), 4) << removed.join(u',').toStdString();
}

}  // namespace
}  // namespace korvid::shell
