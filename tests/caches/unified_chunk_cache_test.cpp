/*
 * Drives a chunk cache on real files: a session is begun, numbered chunks are written under it,
 * and a finish verifies them before the set counts as complete. Results are checked twice over,
 * through the cache's own metadata and visits and by looking at the directory, because the readers
 * accept forms that the writer does not produce. Many cases alter files on disk between those
 * steps. The helpers of the first fixture carry the session id from the begin to the later calls,
 * and a write or finish under another id is refused.
 */
#include "app/caches/gzip.h"
#include "app/caches/unified_chunk_cache.h"
#include "tests/caches/cache_test_fixture.h"
#include "tests/support/case_names.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>

namespace korvid::test {
namespace {

using json = nlohmann::ordered_json;

// The blank matters: it becomes an underscore in the directory name, so a test that finds this
// exact text in the metadata knows the key itself was stored and not its sanitised form.
const QString kKey = QStringLiteral("processed-epg-fixed-My TV");

class ChunkCacheTest : public CacheTest {
protected:
    QString keyDir(const QString& key = kKey)
    {
        // Asks the cache's own naming function for the directory, so only the naming cases below
        // depend on the exact rule. The base directory is dereferenced unchecked and must be set
        // before this is called.
        return QDir(*cache.baseDirectory()).filePath(UnifiedChunkCache::directoryNameForKey(key));
    }
    QString begin(const QString& key = kKey)
    {
        auto id = runTask(cache.beginIncrementalWrite(key, DataType::epg));
        // An ASSERT cannot be used in a function that returns a value, so a failed begin is
        // recorded here and the test goes on with an empty id.
        EXPECT_TRUE(id);
        return id.value_or(QString());
    }
    // Writes one chunk, counted as a single item unless told otherwise. A null chunk stands for
    // the default body, which carries its own index: index 2 becomes {"epg_progs":{"one":[2]}}, so
    // a chunk handed out under the wrong number shows. An explicit empty object is not null and is
    // written as it is.
    bool write(const QString& session, int index, json chunk = {}, qint64 items = 1, const QString& key = kKey)
    {
        if (chunk.is_null())
            chunk = json{{"epg_progs", {{"one", json::array({index})}}}};
        return runTask(cache.writeIncrementalChunk(key, std::move(chunk), index, items, session));
    }
    ChunkMetadata metadata(const QString& key = kKey)
    {
        auto found = runTask(cache.getMetadata(key));
        EXPECT_TRUE(found);
        return found.value_or(ChunkMetadata{});
    }
    // The chunks a visit hands out, by index.
    std::vector<std::pair<int, json>> visit(const QString& key = kKey)
    {
        std::vector<std::pair<int, json>> seen;
        // The visitor is a coroutine that refers to the local vector, which is sound because
        // runTask returns only when the visit has finished. The visit's own answer is dropped
        // here; callers look at what was collected.
        runTask(cache.forEachChunk(key, [&seen](json chunk, int index) -> QCoro::Task<void> {
            seen.emplace_back(index, std::move(chunk));
            co_return;
        }));
        return seen;
    }
    // Sorted by name, so the tests can compare whole listings, with the chunks ahead of
    // metadata.json.
    QStringList files(const QString& key = kKey) { return QDir(keyDir(key)).entryList(QDir::Files, QDir::Name); }

    UnifiedChunkCache cache{logger, clock};
};

struct DirectoryNameCase {
    const char* name;
    QString key;
    QString expected;
};

class ChunkDirectoryNames : public ::testing::TestWithParam<DirectoryNameCase> {};

TEST_P(ChunkDirectoryNames, SanitisesTheKeyAndAppendsItsDigest)
{
    EXPECT_EQ(UnifiedChunkCache::directoryNameForKey(GetParam().key), GetParam().expected);
}

// Works out the expected digest apart from the cache: the first eight hex digits of the MD5 of the
// UTF-8 bytes.
QString md5Prefix(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex().left(8));
}

// The name is the sanitised key, an underscore and the digest. A hundred letters are cut to 80,
// giving 80 + 1 + 8 = 89 characters, while the digest still covers all hundred, so long keys with
// the same start stay apart. In "../a/b" the dots and slashes each become an underscore, so no
// path can climb out. In the emoji case the third underscore is the separator.
INSTANTIATE_TEST_SUITE_P(
    Keys, ChunkDirectoryNames,
    ::testing::Values(DirectoryNameCase{"SourceWithSpace", kKey, QStringLiteral("processed-epg-fixed-My_TV_f8fef056")},
                      DirectoryNameCase{"Empty", QString(), QStringLiteral("d41d8cd9_d41d8cd9")},
                      DirectoryNameCase{"HundredLetters", QString(100, u'x'),
                                        QString(80, u'x') + u'_' + md5Prefix(QString(100, u'x'))},
                      DirectoryNameCase{"PathTricks", QStringLiteral("../a/b"),
                                        QStringLiteral("___a_b_") + md5Prefix(QStringLiteral("../a/b"))},
                      // One replacement per UTF-16 unit: the emoji is two units.
                      DirectoryNameCase{"Surrogates", QStringLiteral("tv📺"),
                                        QStringLiteral("tv___") + md5Prefix(QStringLiteral("tv📺"))}),
    test::CaseName());

TEST_F(ChunkCacheTest, ASessionWritesVerifiesAndVisitsItsChunksInOrder)
{
    const QString session = begin();
    EXPECT_TRUE(metadata().additionalInfo["status"] == "in_progress");
    // The item counts are 10, 11 and 12, which is where the total of 33 below comes from. Unequal
    // counts would expose a total that only multiplies the last one.
    for (int index = 0; index < 3; ++index)
        EXPECT_TRUE(write(session, index, {}, 10 + index));
    EXPECT_TRUE(runTask(cache.finalizeIncrementalWrite(kKey, session)));

    const ChunkMetadata done = metadata();
    EXPECT_EQ(done.cacheKey, kKey);
    EXPECT_EQ(done.totalChunks, 3);
    EXPECT_EQ(done.totalItems, 33);
    EXPECT_EQ(done.dataVersion, QStringLiteral("2.0"));
    // Exact equality works because the cache takes its time from the injected clock, which this
    // test does not move between the begin and the finish.
    EXPECT_EQ(done.createdAt.toMSecsSinceEpoch(), clock.nowMs());
    EXPECT_TRUE(done.isComplete());
    EXPECT_EQ(done.additionalInfo["dataType"], "epg");
    EXPECT_EQ(done.additionalInfo["lastChunkIndex"], 2);
    EXPECT_EQ(done.additionalInfo["finalizedAt"], clock.nowMs());
    // A finished set no longer names a session.
    EXPECT_FALSE(done.additionalInfo.contains("sessionId"));

    const auto seen = visit();
    ASSERT_EQ(seen.size(), 3u);
    for (int index = 0; index < 3; ++index) {
        EXPECT_EQ(seen[index].first, index);
        EXPECT_EQ(seen[index].second["epg_progs"]["one"][0], index);
    }
    // Looks at the raw bytes because a visit also accepts plain JSON under this name and would not
    // notice a chunk written uncompressed.
    EXPECT_TRUE(isGzip(fileBytes(QDir(keyDir()).filePath(QStringLiteral("chunk_0.json.gz")))));
    EXPECT_EQ(files(), (QStringList{QStringLiteral("chunk_0.json.gz"), QStringLiteral("chunk_1.json.gz"),
                                    QStringLiteral("chunk_2.json.gz"), QStringLiteral("metadata.json")}));

    const auto stats = runTask(cache.getCacheStats(kKey));
    ASSERT_TRUE(stats);
    qint64 bytes = 0;
    // The reported size covers the chunk files alone; metadata.json is left out of the sum.
    for (int index = 0; index < 3; ++index)
        bytes += QFileInfo(QDir(keyDir()).filePath(QStringLiteral("chunk_%1.json.gz").arg(index))).size();
    EXPECT_EQ(stats->totalBytes, bytes);
    EXPECT_TRUE(stats->lastModified);
}

// A window closed while its guide cache reads: the reads finish without touching the cache that started them
// (the sanitizer suite sees any touch), and their results still reach the callers, which check their own owners.
// A pool job that ends before its await goes on at once, so a visit may have run whole before the close.
TEST_F(ChunkCacheTest, ACacheGoneWhileItsReadsRunLetsThemFinish)
{
    const QString session = begin();
    ASSERT_TRUE(write(session, 0));
    ASSERT_TRUE(runTask(cache.finalizeIncrementalWrite(kKey, session)));

    // A second cache over the same directory, so it can be destroyed while the fixture's own cache
    // lives on.
    auto closing = std::make_unique<UnifiedChunkCache>(logger, clock);
    // A QCoro task starts running when it is called, not when it is awaited, so both reads are
    // under way before the reset below.
    QCoro::Task<std::optional<ChunkMetadata>> read = closing->getMetadata(kKey);
    int visited = 0;
    QCoro::Task<bool> visit = closing->forEachChunk(kKey, [&visited](json, int) -> QCoro::Task<void> {
        ++visited;
        co_return;
    });
    closing.reset();

    const auto found = runTask(std::move(read));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->totalChunks, 1);
    const bool anyVisited = runTask(std::move(visit));
    // Whether the visitor ran depends on timing, so neither outcome is demanded. What must hold is
    // that the answer agrees with it: true with one chunk visited, false with none.
    EXPECT_EQ(anyVisited, visited == 1);
    EXPECT_LE(visited, 1);
}

TEST_F(ChunkCacheTest, ANewSessionDiscardsTheOldDataAndRefusesTheOlderSession)
{
    const QString first = begin();
    // Four chunks, so that anything left over from this session would push the count of 1 at the
    // end up to 4.
    for (int index = 0; index < 4; ++index)
        write(first, index);
    const QString second = begin();
    EXPECT_NE(first, second);
    // Beginning clears the old chunk files at once, without waiting for the new session's first
    // write.
    EXPECT_EQ(files(), QStringList{QStringLiteral("metadata.json")});
    EXPECT_FALSE(write(first, 0)) << "an older session must not write into the new one";
    EXPECT_FALSE(runTask(cache.finalizeIncrementalWrite(kKey, first)));
    EXPECT_TRUE(write(second, 0));
    EXPECT_TRUE(runTask(cache.finalizeIncrementalWrite(kKey, second)));
    EXPECT_EQ(metadata().totalChunks, 1);
}

TEST_F(ChunkCacheTest, AWriteWithAForeignSessionChangesNothing)
{
    const QString session = begin();
    write(session, 0);
    const ChunkMetadata before = metadata();
    // This id is built from the key and was not handed out by a begin, so knowing the key is not
    // enough to write.
    EXPECT_FALSE(write(kKey + QStringLiteral("_session_incremental"), 1));
    // An abort under a foreign id must be as harmless as the write: the metadata compares equal as
    // a whole, and chunk_0 and metadata.json are still the two files present.
    runTask(cache.abortIncrementalWrite(kKey, QStringLiteral("other")));
    EXPECT_EQ(metadata(), before);
    EXPECT_EQ(files().size(), 2);
    // The same call with the owning id drops the set.
    runTask(cache.abortIncrementalWrite(kKey, session));
    EXPECT_FALSE(runTask(cache.hasChunkedData(kKey)));
}

TEST_F(ChunkCacheTest, AGapFailsVerificationAndMarksTheSetIncomplete)
{
    const QString session = begin();
    // Written out of order and with holes. The chunk count is the highest index plus one, so 5
    // gives 6 and the later 2 does not lower it. Verification then looks for chunks 0 to 5 and
    // fails on the missing ones.
    write(session, 5);
    write(session, 2);
    EXPECT_EQ(metadata().totalChunks, 6);
    EXPECT_FALSE(runTask(cache.finalizeIncrementalWrite(kKey, session)));
    const ChunkMetadata after = metadata();
    EXPECT_FALSE(after.isComplete());
    EXPECT_EQ(after.additionalInfo["status"], "incomplete");
    // Readers still get what is there.
    const auto seen = visit();
    ASSERT_EQ(seen.size(), 2u);
    // The visit goes by index and not by time of writing, so 2 comes before 5.
    EXPECT_EQ(seen[0].first, 2);
    EXPECT_EQ(seen[1].first, 5);
}

TEST_F(ChunkCacheTest, ReadsPlainJsonUnderEitherNameAndPrefersTheCompressedFile)
{
    const QString session = begin();
    write(session, 0);
    write(session, 1);
    const QDir dir(keyDir());
    // Plain text under the compressed name: the reader must decide by the content. The next line
    // adds a plain file for the same index, which must lose to this one.
    writeBytes(dir.filePath(QStringLiteral("chunk_0.json.gz")), R"({"plain":"in gz name"})");
    writeBytes(dir.filePath(QStringLiteral("chunk_0.json")), R"({"legacy":true})");
    // With the compressed file gone, the plain name is the only source left for chunk 1.
    QFile::remove(dir.filePath(QStringLiteral("chunk_1.json.gz")));
    writeBytes(dir.filePath(QStringLiteral("chunk_1.json")), R"({"legacy":1})");

    const auto seen = visit();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].second, json::parse(R"({"plain":"in gz name"})"));
    EXPECT_EQ(seen[1].second, json::parse(R"({"legacy":1})"));

    // Without this removal the stale plain file would come back into use as soon as the compressed
    // one was lost.
    write(session, 0);
    EXPECT_FALSE(dir.exists(QStringLiteral("chunk_0.json"))) << "writing a chunk removes its plain form";
}

TEST_F(ChunkCacheTest, AnEmptyOrCorruptChunkIsVisitedOrSkippedButFailsVerification)
{
    const QString session = begin();
    write(session, 0, json::object());
    EXPECT_FALSE(runTask(cache.finalizeIncrementalWrite(kKey, session)));
    EXPECT_EQ(visit().size(), 1u) << "an empty object still reaches the visitor";

    const QString next = begin();
    write(next, 0);
    write(next, 1);
    // The first two bytes are the gzip marker and the other seven are text that cannot be
    // unpacked. The file therefore counts as a damaged compressed chunk and not as plain JSON.
    writeBytes(QDir(keyDir()).filePath(QStringLiteral("chunk_0.json.gz")), QByteArray("\x1f\x8b broken", 9));
    EXPECT_FALSE(runTask(cache.verifyChunkCompleteness(kKey)));
    const auto seen = visit();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, 1);
    // Valid JSON, but a list. Chunk 0 is still broken from above, so nothing remains to visit.
    writeBytes(QDir(keyDir()).filePath(QStringLiteral("chunk_1.json.gz")), "[1,2]");
    EXPECT_TRUE(visit().empty()) << "a chunk must be a JSON object";
}

TEST_F(ChunkCacheTest, TrimsChunksAboveTheLastKeptIndexAndLeavesTemporaryFiles)
{
    const QString session = begin();
    for (int index = 0; index < 5; ++index)
        write(session, index);
    // The index 9 lies above the kept range, yet the suffix after .gz means this is not a chunk
    // file, so the trim must pass it by.
    const QString stray = QDir(keyDir()).filePath(QStringLiteral("chunk_9.json.gz.tmp_123"));
    writeBytes(stray, "partial");
    runTask(cache.trimChunksAfter(kKey, 1));
    EXPECT_EQ(files(), (QStringList{QStringLiteral("chunk_0.json.gz"), QStringLiteral("chunk_1.json.gz"),
                                    QStringLiteral("chunk_9.json.gz.tmp_123"), QStringLiteral("metadata.json")}));
    EXPECT_EQ(metadata().totalChunks, 2);
    // Trimming lowers the chunk count to 2 but leaves the item count at the five that were
    // written, one for each chunk.
    EXPECT_EQ(metadata().totalItems, 5);

    // With -1 no index is kept, and the whole directory goes, the temporary file included.
    runTask(cache.trimChunksAfter(kKey, -1));
    EXPECT_FALSE(QDir(keyDir()).exists());
}

TEST_F(ChunkCacheTest, DeletingAndBeginningAgainWithinOneRunWorks)
{
    write(begin(), 0);
    EXPECT_TRUE(runTask(cache.deleteChunkedData(kKey)));
    EXPECT_TRUE(runTask(cache.deleteChunkedData(kKey))) << "deleting nothing is fine";
    // A deleted set has no statistics at all, which differs from statistics of zero bytes.
    EXPECT_FALSE(runTask(cache.getCacheStats(kKey)));
    // The same cache object is used throughout, so this shows that a delete leaves nothing behind
    // that would block a later session for the key.
    const QString session = begin();
    EXPECT_TRUE(write(session, 0));
    EXPECT_TRUE(runTask(cache.finalizeIncrementalWrite(kKey, session)));
}

TEST_F(ChunkCacheTest, ReplacingPutsAFinishedSetInPlaceAndRefusesAnUnfinishedOne)
{
    // The new set is built under a key of its own, hence in another directory, and readers of the
    // real key keep the old data until the swap.
    const QString staged = kKey + QStringLiteral("_incoming");
    const QString old = begin();
    write(old, 0, json{{"old", 1}});
    ASSERT_TRUE(runTask(cache.finalizeIncrementalWrite(kKey, old)));

    // An unfinished set never replaces anything: both stay as they were.
    const QString unfinished = begin(staged);
    write(unfinished, 0, json{{"new", 1}}, 1, staged);
    EXPECT_FALSE(runTask(cache.replaceChunkedData(kKey, staged)));
    ASSERT_EQ(visit().size(), 1u);
    EXPECT_EQ(visit()[0].second, (json{{"old", 1}}));
    EXPECT_TRUE(runTask(cache.hasChunkedData(staged)));

    // Beginning again on the staging key throws away the unfinished chunk from above.
    const QString finished = begin(staged);
    write(finished, 0, json{{"new", 1}}, 1, staged);
    write(finished, 1, json{{"new", 2}}, 1, staged);
    ASSERT_TRUE(runTask(cache.finalizeIncrementalWrite(staged, finished)));
    EXPECT_TRUE(runTask(cache.replaceChunkedData(kKey, staged)));
    const auto seen = visit();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].second, (json{{"new", 2}}));
    // The staged metadata was written with the staging key, so the replacement has to store the
    // target key in it as well as move the files.
    EXPECT_EQ(metadata().cacheKey, kKey);
    EXPECT_TRUE(metadata().isComplete());
    EXPECT_FALSE(runTask(cache.hasChunkedData(staged)));
    EXPECT_FALSE(QDir(keyDir(staged)).exists());
}

struct MetadataCase {
    const char* name;
    const char* text;
    bool readable;
};

class ChunkMetadataReading : public ChunkCacheTest, public ::testing::WithParamInterface<MetadataCase> {};

TEST_P(ChunkMetadataReading, RefusesFieldsOfTheWrongType)
{
    // A real chunk is on disk in each case, so the answer can only come from the metadata text
    // that replaces the valid one.
    write(begin(), 0);
    writeBytes(QDir(keyDir()).filePath(QStringLiteral("metadata.json")), GetParam().text);
    EXPECT_EQ(runTask(cache.hasChunkedData(kKey)), GetParam().readable);
}

// A field may be absent, as the minimal text shows, but one of the wrong type makes the whole
// metadata unreadable: "3" as text is not converted to a number, nor is 1.5 rounded to a time.
INSTANTIATE_TEST_SUITE_P(
    Texts, ChunkMetadataReading,
    ::testing::Values(MetadataCase{"Minimal", R"({"cacheKey":"k"})", true},
                      MetadataCase{"TotalChunksAsText", R"({"cacheKey":"k","totalChunks":"3"})", false},
                      MetadataCase{"TimeAsReal", R"({"createdAt":1.5})", false},
                      MetadataCase{"KeyAsNumber", R"({"cacheKey":7})", false},
                      MetadataCase{"InfoAsList", R"({"additionalInfo":[]})", false},
                      MetadataCase{"NotJson", "{", false}, MetadataCase{"NotAnObject", "[]", false}),
    test::CaseName());

struct ChunkTextCase {
    const char* name;
    QByteArray text;
    bool verified;
};

class ChunkVerification : public ChunkCacheTest, public ::testing::WithParamInterface<ChunkTextCase> {};

// Verification reads each chunk as its readers do: a JSON object with a member, in valid UTF-8, whole.
TEST_P(ChunkVerification, PassesOnlyAChunkThatReadsAsAnObjectWithMembers)
{
    const QString session = begin();
    write(session, 0);
    write(session, 1);
    const QDir dir(keyDir());
    // The compressed file would win over the plain one, so it has to go before the case's text can
    // be read. Chunk 0 stays good, which leaves the verdict to chunk 1.
    QFile::remove(dir.filePath(QStringLiteral("chunk_1.json.gz")));
    writeBytes(dir.filePath(QStringLiteral("chunk_1.json")), GetParam().text);
    EXPECT_EQ(runTask(cache.verifyChunkCompleteness(kKey)), GetParam().verified);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ChunkVerification,
    ::testing::Values(ChunkTextCase{"Object", R"({"chans":{"7":[{"name":"Één"}]}})", true},
                      ChunkTextCase{"ObjectWithSpaceAround", " \n{\"a\": [1, 2.5, null, true]}\n", true},
                      ChunkTextCase{"EmptyObject", "{}", false}, ChunkTextCase{"List", "[1,2]", false},
                      ChunkTextCase{"BareText", R"("chans")", false},
                      ChunkTextCase{"CutShort", R"({"chans":{"7":[{"name":"a"})", false},
                      ChunkTextCase{"TrailingText", R"({"a":1} x)", false},
                      ChunkTextCase{"InvalidUtf8", QByteArray("{\"name\":\"\xff\xfe\"}"), false},
                      ChunkTextCase{"Empty", "", false}),
    test::CaseName());

enum class Damage { none, cutShort, oneByteChanged, removed, otherFilledObject, emptyObject };

struct DamageCase {
    const char* name;
    Damage damage;  // of chunk 1's file, between its write and the finish
    bool finalized;
};

class ChunkDamage : public ChunkCacheTest, public ::testing::WithParamInterface<DamageCase> {
protected:
    void apply(Damage damage, const QString& path)
    {
        QByteArray bytes = fileBytes(path);
        switch (damage) {
            case Damage::none:
                return;
            case Damage::cutShort:
                return writeBytes(path, bytes.left(bytes.size() / 2));
            case Damage::oneByteChanged:
                // Exclusive-or with a nonzero value is certain to change the byte, and the length
                // stays as it was.
                bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x5a);
                return writeBytes(path, bytes);
            case Damage::removed:
                QFile::remove(path);
                return;
            case Damage::otherFilledObject:
                // Unlike the cut or altered file, this one unpacks and parses; only its content
                // differs from what was written.
                return writeBytes(path, gzipCompress(R"({"other":[1]})").value_or(QByteArray()));
            case Damage::emptyObject:
                return writeBytes(path, gzipCompress("{}").value_or(QByteArray()));
        }
    }
};

// Finishing a set in the session that wrote it: a file changed on disk since its write fails the finish unless it
// still reads as a filled object, as reading every chunk in full would decide.
TEST_P(ChunkDamage, FailsTheFinishOfASetWhoseChunkNoLongerReads)
{
    const QString session = begin();
    // The damage falls on the middle chunk of three. Even when that file is removed, the highest
    // index remains 2 and the count remains 3, so the count alone cannot reveal it.
    for (int index = 0; index < 3; ++index)
        write(session, index);
    apply(GetParam().damage, QDir(keyDir()).filePath(QStringLiteral("chunk_1.json.gz")));
    EXPECT_EQ(runTask(cache.finalizeIncrementalWrite(kKey, session)), GetParam().finalized);
    // The refusal must also be stored, so that a later reader of the metadata sees the set as
    // incomplete.
    EXPECT_EQ(metadata().isComplete(), GetParam().finalized);
}

INSTANTIATE_TEST_SUITE_P(Damages, ChunkDamage,
                         ::testing::Values(DamageCase{"Untouched", Damage::none, true},
                                           DamageCase{"CutShort", Damage::cutShort, false},
                                           // Same size, one byte different: only the content can tell.
                                           DamageCase{"OneByteChanged", Damage::oneByteChanged, false},
                                           DamageCase{"Removed", Damage::removed, false},
                                           DamageCase{"OtherFilledObject", Damage::otherFilledObject, true},
                                           DamageCase{"EmptyObject", Damage::emptyObject, false}),
                         test::CaseName());

struct WrittenTextCase {
    const char* name;
    std::string text;
    bool finalized;
    bool compressedInTwo = false;  // written as the gzip members of its two halves, one after the other
};

class ChunkTextWrites : public ChunkCacheTest, public ::testing::WithParamInterface<WrittenTextCase> {};

// A chunk written as text, or compressed already in members, is finished on the same terms as one read back in full,
// and reads back as the whole text.
TEST_P(ChunkTextWrites, FinishOnlyWhenEveryTextIsAFilledObject)
{
    const std::string& text = GetParam().text;
    const QString session = begin();
    write(session, 0);
    if (GetParam().compressedInTwo) {
        // The cut ignores the JSON structure. For "{ \n }", five characters, half is 2 and the
        // parts are "{ " and "\n }", neither of them valid alone. Gzip members placed one after
        // the other unpack to the joined text, so whether the object is filled can only be judged
        // across both.
        const std::size_t half = text.size() / 2;
        const QList<QByteArray> members{gzipCompress(QByteArray::fromStdString(text.substr(0, half)), 1).value(),
                                        gzipCompress(QByteArray::fromStdString(text.substr(half)), 1).value()};
        ASSERT_TRUE(runTask(cache.writeIncrementalChunkGzip(kKey, members, 1, 1, session)));
    } else {
        ASSERT_TRUE(runTask(cache.writeIncrementalChunkText(kKey, text, 1, 1, session)));
    }
    EXPECT_EQ(runTask(cache.finalizeIncrementalWrite(kKey, session)), GetParam().finalized);
    if (!GetParam().finalized)
        return;
    std::vector<json> read;
    runTask(cache.forEachChunk(kKey, [&read](json chunk, int) -> QCoro::Task<void> {
        read.push_back(std::move(chunk));
        co_return;
    }));
    ASSERT_EQ(read.size(), 2u);
    // Chunks arrive by index, so the second one read is the text under test. Parsed values are
    // compared, which leaves the surrounding spaces out of account.
    EXPECT_EQ(read[1], json::parse(text));
}

// Filled means that the outer object has at least one member; that member's value may itself be
// empty, as in {"chans":{}}.
INSTANTIATE_TEST_SUITE_P(Texts, ChunkTextWrites,
                         ::testing::Values(WrittenTextCase{"Filled", R"({"chans":{}})", true},
                                           WrittenTextCase{"FilledWithSpaceAround", " \n{ \"a\":1}\n", true},
                                           WrittenTextCase{"EmptyObject", "{}", false},
                                           WrittenTextCase{"EmptyObjectWithSpaces", " {\n\t} ", false},
                                           WrittenTextCase{"List", "[1]", false},
                                           WrittenTextCase{"FilledInTwoMembers", R"({"chans":{"1":[{"a":"b"}]}})", true,
                                                           true},
                                           WrittenTextCase{"EmptyObjectInTwoMembers", "{ \n }", false, true}),
                         test::CaseName());

TEST_F(ChunkCacheTest, MetadataWithoutVersionReadsAsVersionOne)
{
    write(begin(), 0);
    writeBytes(QDir(keyDir()).filePath(QStringLiteral("metadata.json")), R"({"cacheKey":"k","totalChunks":1})");
    const ChunkMetadata read = metadata();
    // Sessions write version 2.0, so a set that names none is taken for the older form. The other
    // absent fields read as zero and as an empty object, not as null.
    EXPECT_EQ(read.dataVersion, QStringLiteral("1.0"));
    EXPECT_EQ(read.totalItems, 0);
    EXPECT_EQ(read.additionalInfo, json::object());
}

TEST_F(ChunkCacheTest, AProcessKilledWhileWritingAChunkLeavesThePreviousChunksReadable)
{
    const QString session = begin();
    write(session, 0);
    write(session, 1);
    const QString target = QDir(keyDir()).filePath(QStringLiteral("chunk_1.json.gz"));

    // A process of its own rewrites the chunk until it is killed mid-write ({"x": ...} of 20 million letters).
    QProcess writer;
    writer.start(QStringLiteral(KORVID_ATOMIC_REWRITER), {target});
    ASSERT_TRUE(writer.waitForStarted());
    // The temporary file's presence shows that the writer is in the middle of a write. Killing it
    // earlier might interrupt nothing.
    ASSERT_TRUE(waitUntil(
        [&] { return !QDir(keyDir()).entryList({QStringLiteral("chunk_1.json.gz.tmp_*")}, QDir::Files).isEmpty(); }));
    writer.kill();
    ASSERT_TRUE(writer.waitForFinished());
    // Makes sure that the kill ended the process and that it had not already finished by itself.
    ASSERT_EQ(writer.exitStatus(), QProcess::CrashExit);

    const auto seen = visit();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].second["epg_progs"]["one"][0], 0);
    // The writer may have completed some rewrites before the kill, so the old chunk and the new
    // one are both right. A partial file is not, and the verification below would refuse it.
    EXPECT_TRUE(seen[1].second.contains("x") || seen[1].second.contains("epg_progs"));
    EXPECT_TRUE(runTask(cache.verifyChunkCompleteness(kKey)));
}

}  // namespace
}  // namespace korvid::test
