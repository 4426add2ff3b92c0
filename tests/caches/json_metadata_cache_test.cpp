/*
 * Checks the cache that keeps one JSON object per key in a gzip file, and how a programme guide
 * stored that way takes the place of a chunked copy. Most tests write or plant a file and read it
 * back through the cache, where an absent or unusable file gives an empty result. Others check
 * that keys become names that stay inside the cache directory. The guide tests give both caches
 * the same key, so that writing one form can be seen to remove the other.
 */
#include "app/caches/gzip.h"
#include "app/caches/json_metadata_cache.h"
#include "app/caches/unified_chunk_cache.h"
#include "tests/caches/cache_test_fixture.h"
#include "tests/support/case_names.h"

#include <QDir>

namespace korvid::test {
namespace {

using json = nlohmann::ordered_json;
using json_metadata_cache::JsonMetadataCache;

const json kSeries = json::parse(R"({"info":{"name":"Show","rating":"7.5"},"episodes":{"1":[{"id":"11"}]}})");

class JsonMetadataCacheTest : public CacheTest {
protected:
    QString path(const QString& fileName) { return QDir(*cache.directory()).filePath(fileName); }
    std::optional<json> read(const QString& key) { return runTask(cache.readJsonMetadata(key)); }
    bool write(const QString& key, json object) { return runTask(cache.writeJsonMetadata(key, std::move(object))); }

    JsonMetadataCache cache{logger};
};

TEST_F(JsonMetadataCacheTest, WritesGzipAndReadsAnEqualObjectBack)
{
    const QString key = QStringLiteral("parsed-series-info-My TV-42");
    EXPECT_TRUE(write(key, kSeries));
    EXPECT_TRUE(isGzip(fileBytes(path(key + QStringLiteral(".json.gz")))));
    // ordered_json compares members in sequence, so this also checks that their order survived.
    EXPECT_EQ(read(key), kSeries);
    EXPECT_EQ(read(QStringLiteral("never-written")), std::nullopt);
}

TEST_F(JsonMetadataCacheTest, TheBytesNotTheNameDecideHowAFileIsRead)
{
    writeBytes(path(QStringLiteral("legacy.json")), R"({"old":true})");
    EXPECT_EQ(read(QStringLiteral("legacy")), json::parse(R"({"old":true})"));

    // With both files present, the .json.gz one wins.
    writeBytes(path(QStringLiteral("both.json")), R"({"from":"plain"})");
    writeBytes(path(QStringLiteral("both.json.gz")), *gzipCompress(R"({"from":"gz"})"));
    EXPECT_EQ(read(QStringLiteral("both")), json::parse(R"({"from":"gz"})"));

    writeBytes(path(QStringLiteral("mislabelled.json.gz")), R"({"plain":"text"})");
    EXPECT_EQ(read(QStringLiteral("mislabelled")), json::parse(R"({"plain":"text"})"));

    // Valid JSON is not enough: the top level must be an object, so an array reads as nothing.
    writeBytes(path(QStringLiteral("list.json.gz")), "[1]");
    EXPECT_EQ(read(QStringLiteral("list")), std::nullopt);
    // The gzip mark followed by bytes that do not inflate must give an empty result, not an
    // exception.
    writeBytes(path(QStringLiteral("broken.json.gz")), QByteArray("\x1f\x8b\x08 broken", 10));
    EXPECT_EQ(read(QStringLiteral("broken")), std::nullopt);
}

struct KeyCase {
    const char* name;
    QString key;
    bool stored;
};

class JsonMetadataKeys : public JsonMetadataCacheTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(JsonMetadataKeys, KeepsEveryFileInsideTheCacheDirectory)
{
    EXPECT_EQ(write(GetParam().key, kSeries), GetParam().stored);
    EXPECT_EQ(read(GetParam().key).has_value(), GetParam().stored);
    const QStringList names = QDir(*cache.directory()).entryList(QDir::Files);
    // A stored key leaves exactly one file, so no temporary file may remain; a refused key leaves
    // none.
    EXPECT_EQ(names.size(), GetParam().stored ? 1 : 0);
    for (const QString& name : names) {
        // Common file systems limit a name to 255 bytes, not characters, so the size is taken in
        // UTF-8. The key of 400 letters has to be shortened to fit.
        EXPECT_LE(name.toUtf8().size(), 255);
        EXPECT_FALSE(std::any_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x20; }));
    }
    // The key "../escape" would put its file here if it were used as a path.
    EXPECT_TRUE(QDir(*cache.directory() + QStringLiteral("/..")).entryList(QDir::Files).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Keys, JsonMetadataKeys,
                         ::testing::Values(KeyCase{"Plain", QStringLiteral("parsed-vod-info-TV-7"), true},
                                           KeyCase{"Slash", QStringLiteral("../escape"), false},
                                           KeyCase{"OnlySlash", QStringLiteral("/"), false},
                                           KeyCase{"ControlCharacters", QStringLiteral("line\nbreak\x01"), true},
                                           KeyCase{"OverLong", QString(400, u'k'), true},
                                           KeyCase{"DotDot", QStringLiteral(".."), true},
                                           KeyCase{"Empty", QString(), true}),
                         test::CaseName());

TEST(JsonMetadataFileStem, KeepsPlainKeysAndKeepsMappedKeysApart)
{
    EXPECT_EQ(json_metadata_cache::fileStemForKey(QStringLiteral("a b")), QStringLiteral("a b"));
    // The keys differ only in their control character. Replacing both with the same substitute
    // would let one entry overwrite the other.
    EXPECT_NE(json_metadata_cache::fileStemForKey(QStringLiteral("a\nb")),
              json_metadata_cache::fileStemForKey(QStringLiteral("a\tb")));
    // A slash is refused outright, not mapped to another character.
    EXPECT_EQ(json_metadata_cache::fileStemForKey(QStringLiteral("a/b")), std::nullopt);
}

class OnePieceGuideWrite : public JsonMetadataCacheTest {
protected:
    // Both caches use this one key, so a guide can exist as a chunk set and as a single file.
    const QString key = QStringLiteral("processed-epg-fixed-My TV");
    UnifiedChunkCache chunks{logger, clock};

    void writeChunkSet()
    {
        // A failed ASSERT here leaves this helper but not the test that called it.
        const auto session = runTask(chunks.beginIncrementalWrite(key, DataType::epg));
        ASSERT_TRUE(session);
        ASSERT_TRUE(runTask(chunks.writeIncrementalChunk(key, json{{"a", 1}}, 0, 1, *session)));
    }
    void writeGuide(json data)
    {
        runTask(isolates::_writeDataIncrementally(chunks, cache, clock, logger, key, std::move(data), DataType::epg));
    }
};

TEST_F(OnePieceGuideWrite, WrapsGuideDataAndRemovesTheChunkSetOfTheKey)
{
    // Stored first, so that the write below has a chunk set to remove.
    writeChunkSet();
    const json data = json::parse(
        R"({"_requestId":"r1","_isPartial":false,"epg_chans":{"bbc":{"name":"BBC"}},"epg_progs":{"bbc":[{"t":"News"}]},"_channelCount":1,"_programCount":1})");
    writeGuide(data);
    const auto stored = read(key);
    ASSERT_TRUE(stored);
    // The timestamp comes from the virtual clock, so it can be compared exactly.
    const json expectedMeta = {{"version", 2}, {"dataType", "epg"}, {"timestamp", clock.nowMs()}};
    EXPECT_EQ((*stored)["_cacheMeta"], expectedMeta);
    // The payload is the data unchanged, its underscored fields included.
    EXPECT_EQ((*stored)["_payload"], data);
    EXPECT_FALSE(runTask(chunks.hasChunkedData(key)));
}

// Neither a guide with no channels and programmes nor an empty object may be written: either would
// cost the key its usable chunk set.
TEST_F(OnePieceGuideWrite, SkipsDataWithoutContentAndKeepsTheChunkSet)
{
    writeChunkSet();
    writeGuide(json::parse(R"({"epg_chans":{},"epg_progs":{},"_channelCount":0,"_isPartial":false,"_requestId":"r"})"));
    writeGuide(json::object());
    EXPECT_EQ(read(key), std::nullopt);
    EXPECT_TRUE(runTask(chunks.hasChunkedData(key)));
}

}  // namespace
}  // namespace korvid::test
