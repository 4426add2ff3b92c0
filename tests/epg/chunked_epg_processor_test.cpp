// The EPG worker's request handling: streamed replies, progress, the processed guide in the chunk cache, failures.
#include "app/caches/gzip.h"
#include "app/caches/unified_chunk_cache.h"
#include "app/epg/chunked_epg_processor.h"
#include "app/epg/epg_cache_key.h"
#include "app/epg/epg_messages.h"
#include "app/epg/epg_streaming_cache.h"
#include "app/foundation/log/logger.h"
#include "glaze/clock.h"
#include "tests/epg/guide_builder.h"
#include "tests/epg/test_window.h"
#include "tests/support/case_names.h"
#include "tests/support/test_environment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <vector>

namespace korvid {
namespace {

namespace msg = epg_messages;
using test::GuideBuilder;

using test::kGuideNow;
using test::kGuideNowMs;
using test::kHour;

// Stands in for the worker's reply channel and keeps each message in the order it was sent, so
// tests can check the last reply and the order of replies as well as their content.
class RecordingPort : public glaze::WorkerPort {
public:
    void send(glaze::Value message) override { messages.push_back(std::move(message)); }

    // Copies the messages whose flag reads true, in sending order. The copies stay valid when
    // later messages make the vector grow.
    std::vector<glaze::Value> with(const QString& flag) const
    {
        std::vector<glaze::Value> out;
        for (const auto& m : messages)
            if (m[flag].toBool())
                out.push_back(m);
        return out;
    }

    std::vector<glaze::Value> messages;
};

// Runs requests through a real processor and reads the outcome back through a cache object of its
// own, which the processor is not given: the two meet in the stored data. The members are public
// because the lambdas of the leftover cases, which are not members, call writeGuide and relabel.
class EpgProcessor : public testing::Test {
public:
    EpgProcessor() : clock(kGuideNowMs), logger(clock), cache(logger, clock) {}

    QString file(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        // EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and this
        // method returns the path.
        EXPECT_TRUE(test::writeFile(path, bytes));
        return path;
    }

    // Without a source the three caching fields are left out altogether, which is how the tests
    // ask for a guide that is streamed but not stored.
    static glaze::Value request(const QString& id, const QString& path, const QString& source = {})
    {
        glaze::ValueMap m{{msg::kAppElapsedMicros, qint64{5000}},
                          {msg::kXmlFilePath, path},
                          {msg::kRequestId, id},
                          {msg::kIsChunk, false}};
        if (!source.isEmpty()) {
            m.insert(msg::kProviderName, source);
            m.insert(msg::kShouldCache, true);
            m.insert(msg::kMaxArchiveDays, 0);
        }
        return m;
    }

    RecordingPort run(const glaze::Value& message)
    {
        RecordingPort port;
        // The task holds a reference to the local port, so it has to finish before the port is
        // returned; a call to onMessage, which only queues the request, would not do here.
        test::runTask(processor.handle(message, port), 120000);
        return port;
    }

    // Items of the source's processed guide per chunk; empty when it has none or it is not complete.
    std::vector<qint64> processedChunks(const QString& source)
    {
        const auto metadata = test::runTask(cache.getMetadata(getEpgCacheKey(source)));
        // A set that was begun but not finalized counts as no guide, so a test that expects {22}
        // also fails when the processed guide was left half written.
        if (!metadata || !metadata->isComplete())
            return {};
        std::vector<qint64> items;
        test::runTask(
            cache.forEachChunk(getEpgCacheKey(source), [&](nlohmann::ordered_json chunk, int) -> QCoro::Task<void> {
                // Channels and programmes both count as items: 3 channels with 48 programmes each
                // give 3 + 144 = 147.
                items.push_back(countItemsInEpgChunk(chunk));
                co_return;
            }));
        return items;
    }

    // A processed guide of `channels` items in one chunk under key, finished or left as a run cut off would.
    void writeGuide(const QString& key, int channels, bool finished)
    {
        // The programmes object stays empty, so the item count equals the number of channels:
        // writeGuide(key, 7, true) reads back as {7}.
        nlohmann::ordered_json chunk = {{"epg_chans", nlohmann::ordered_json::object()},
                                        {"epg_progs", nlohmann::ordered_json::object()}};
        for (int i = 0; i < channels; ++i)
            chunk["epg_chans"]["c" + std::to_string(i)] = {{"n", "Channel"}, {"i", ""}};
        // The session returned here has to go with the later calls of the same write. A failed
        // ASSERT leaves only this helper, not the test that called it.
        const auto session = test::runTask(cache.beginIncrementalWrite(key, DataType::epg));
        ASSERT_TRUE(session);
        ASSERT_TRUE(test::runTask(cache.writeIncrementalChunk(key, std::move(chunk), 0, channels, *session)));
        // Skipping the last step is what imitates a process that died: the chunk is stored, but
        // processedChunks does not see a complete set.
        if (finished) {
            ASSERT_TRUE(test::runTask(cache.finalizeIncrementalWrite(key, *session)));
        }
    }

    // Records another key as the owner of key's data set, as a set moved there under another name reads.
    void relabel(const QString& key, const QString& owner)
    {
        // The directory follows from key and not from the owner, so after the edit the set still
        // lies under key while its metadata names another one.
        const QString path =
            QDir(*cache.baseDirectory())
                .filePath(UnifiedChunkCache::directoryNameForKey(key) + QStringLiteral("/metadata.json"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        auto metadata = nlohmann::ordered_json::parse(file.readAll().toStdString());
        // The file is closed before the same path is written again below.
        file.close();
        metadata["cacheKey"] = owner.toStdString();
        ASSERT_TRUE(test::writeFile(path, QByteArray::fromStdString(metadata.dump())));
    }

    // Members are built in this order and destroyed in reverse. The logger needs the clock, the
    // cache needs both, and the processor takes the clock too, so the clock has to come first.
    glaze::VirtualClock clock;
    Logger logger;
    UnifiedChunkCache cache;
    QTemporaryDir dir;
    // 8 << 20 is 8388608, the number the GzipBomb case expects in its error text; change both
    // together.
    ChunkedEpgProcessor processor{clock, EpgProcessorOptions{.maxInflatedBytes = 8 << 20}};
};

qint64 sum(const std::vector<qint64>& values)
{
    qint64 total = 0;
    for (qint64 v : values)
        total += v;
    return total;
}

struct FormCase {
    std::string name;
    bool gzip;
};

class EpgProcessorForms : public EpgProcessor, public testing::WithParamInterface<FormCase> {};

// Three channels of 48 hourly programmes from a day ago: 8 of each fall in the shown window (now - 2 h .. now + 4 h).
TEST_P(EpgProcessorForms, StreamsChannelsShownProgrammesProgressAndCompletion)
{
    GuideBuilder guide;
    guide.schedule(3, 48, kGuideNow - 24 * kHour);
    std::string text = guide.document();
    // Grows the text to at least 1,572,864 characters, three slices of 524,288. Each comment goes
    // in before the last six characters, so the end of the document stays the end.
    while (text.size() < 3 * 524288)  // several slices
        text.insert(text.size() - 6, "<!-- padding comment to grow the file past several slices of text -->\n");
    const QByteArray plain = QByteArray::fromStdString(text);
    const QByteArray bytes = GetParam().gzip ? *gzipCompress(plain) : plain;
    const QString path = file(QStringLiteral("guide.dat"), bytes);  // the name says nothing of the form

    const RecordingPort port = run(request(QStringLiteral("r1"), path, QStringLiteral("src")));

    const auto channels = port.with(msg::kStreamedChannel);
    ASSERT_EQ(channels.size(), 3u);
    EXPECT_EQ(channels[0][msg::kEpgChans][QStringLiteral("ch0")][QStringLiteral("n")].toString(),
              QStringLiteral("Channel 0"));
    EXPECT_EQ(channels[0][msg::kEpgChans][QStringLiteral("ch0")][QStringLiteral("i")].toString(),
              QStringLiteral("http://img/ch0.png"));
    EXPECT_EQ(channels[0][msg::kReplyProviderName].toString(), QStringLiteral("src"));
    const auto programmes = port.with(msg::kStreamedProgram);
    ASSERT_EQ(programmes.size(), 24u);
    // Programme 21 starts at now - 24 h + 21 h = now - 3 h and ends just as the window opens at
    // now - 2 h. Programme 28 starts just as it closes at now + 4 h. Both edges count, so 21 to 28
    // make the 8 per channel and 24 in all.
    const glaze::Value& first = programmes[0][msg::kEpgProgs][QStringLiteral("ch0")].list().at(0);
    EXPECT_EQ(first[QStringLiteral("t")].toString(), QStringLiteral("Show 0-21"));
    EXPECT_EQ(first[QStringLiteral("s")].toInt(), kGuideNow - 3 * kHour);
    EXPECT_EQ(first[QStringLiteral("e")].toInt(), kGuideNow - 2 * kHour);

    const auto progress = port.with(msg::kEpgProgress);
    // Rounds up: 1,572,864 bytes are 3 slices and one byte more makes 4. Slices are counted on the
    // inflated text, while the byte counts checked below are those of the file on disk, so in the
    // gzip case the two come from different sizes.
    const auto slices = (plain.size() + 524287) / 524288;
    ASSERT_EQ(static_cast<qint64>(progress.size()), slices);
    // Written as i + 1 < size() because size() - 1 would wrap around for an empty vector. Only the
    // last message may report the whole file as processed.
    for (size_t i = 0; i + 1 < progress.size(); ++i)
        EXPECT_LT(progress[i][msg::kProcessedBytes].toInt(), bytes.size());
    EXPECT_EQ(progress.back()[msg::kProcessedBytes].toInt(), bytes.size());
    EXPECT_EQ(progress.back()[msg::kTotalBytes].toInt(), bytes.size());

    const glaze::Value& last = port.messages.back();
    EXPECT_TRUE(last[msg::kIsComplete].toBool());
    EXPECT_EQ(last[msg::kRequestId].toString(), QStringLiteral("r1"));
    EXPECT_EQ(last[msg::kChunkProviderName].toString(), QStringLiteral("src"));
    EXPECT_EQ(port.with(msg::kIsComplete).size(), 1u);
    // The stored guide holds all 48 programmes of each channel and not just the 8 shown ones. Its
    // 147 items are far below the chunk threshold, so they make one chunk.
    EXPECT_EQ(processedChunks(QStringLiteral("src")), std::vector<qint64>{3 + 3 * 48});
}

INSTANTIATE_TEST_SUITE_P(Epg, EpgProcessorForms, testing::Values(FormCase{"Plain", false}, FormCase{"Gzip", true}),
                         test::CaseName());

// 64 channels of 700 programmes: 44,864 items, in chunks 0 and 1 of just over 20,000 and a last one with the rest.
TEST_F(EpgProcessor, WritesTheCachedWindowInChunksOfAtLeast20000Items)
{
    GuideBuilder guide;
    // 700 hourly programmes from a day ago reach 676 hours past now, far beyond the shown window,
    // and all of them have to be stored.
    guide.schedule(64, 700, kGuideNow - 24 * kHour);
    const RecordingPort port =
        run(request(QStringLiteral("r1"), file(QStringLiteral("big.xml"), QByteArray::fromStdString(guide.document())),
                    QStringLiteral("src")));
    ASSERT_TRUE(port.messages.back()[msg::kIsComplete].toBool());

    const std::vector<qint64> chunks = processedChunks(QStringLiteral("src"));
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_GE(chunks[0], EpgStreamingCache::kChunkThreshold);
    EXPECT_GE(chunks[1], EpgStreamingCache::kChunkThreshold);
    EXPECT_LT(chunks[0], EpgStreamingCache::kChunkThreshold + 3000);  // at most one slice's worth above
    // The first two chunks take at least 40,000 of the 44,864 items, so at most 4,864 are left for
    // the last one, which is written although it never reaches the threshold.
    EXPECT_LT(chunks[2], EpgStreamingCache::kChunkThreshold);
    // The exact total shows that no item is lost or stored twice where one chunk ends and the next
    // begins.
    EXPECT_EQ(sum(chunks), 64 + 64 * 700);
}

TEST_F(EpgProcessor, WithoutSourceSendsNoProgressAndCachesNothing)
{
    GuideBuilder guide;
    guide.schedule(2, 48, kGuideNow - 24 * kHour);
    const RecordingPort port =
        run(request(QStringLiteral("r1"), file(QStringLiteral("g.xml"), QByteArray::fromStdString(guide.document()))));
    EXPECT_TRUE(port.with(msg::kEpgProgress).empty());
    // The shown programmes are streamed with or without a source: 2 channels with 8 each.
    EXPECT_EQ(port.with(msg::kStreamedProgram).size(), 16u);
    EXPECT_TRUE(port.messages.back()[msg::kIsComplete].toBool());
    EXPECT_TRUE(port.messages.back()[msg::kChunkProviderName].isNull());
    EXPECT_FALSE(test::runTask(cache.hasChunkedData(getEpgCacheKey(QString()))));
}

TEST_F(EpgProcessor, TruncatedGuideCompletesWithWhatWasRead)
{
    GuideBuilder guide;
    guide.schedule(1, 48, kGuideNow - 24 * kHour);
    const std::string text = guide.document();
    // Programmes count from 0, and no earlier title contains this text, so the cut falls in the
    // 41st programme. Numbers 0 to 39 are whole, which gives the 1 + 40 items expected below.
    const std::string cut = text.substr(0, text.find("Show 0-40"));  // inside programme 40
    const RecordingPort port = run(request(
        QStringLiteral("r1"), file(QStringLiteral("cut.xml"), QByteArray::fromStdString(cut)), QStringLiteral("src")));
    EXPECT_TRUE(port.messages.back()[msg::kIsComplete].toBool());
    EXPECT_EQ(processedChunks(QStringLiteral("src")), std::vector<qint64>{1 + 40});
    // The reply reports an ordinary completion, so the cut is checked on the processor's own
    // record of the run.
    EXPECT_TRUE(processor.lastRun().truncated);
}

TEST_F(EpgProcessor, ANewGuideReplacesTheProcessedGuideWhole)
{
    GuideBuilder first;
    first.schedule(3, 10, kGuideNow);
    run(request(QStringLiteral("r1"), file(QStringLiteral("a.xml"), QByteArray::fromStdString(first.document())),
                QStringLiteral("src")));
    ASSERT_EQ(processedChunks(QStringLiteral("src")), std::vector<qint64>{33});

    GuideBuilder second;
    second.schedule(5, 20, kGuideNow);
    const RecordingPort port =
        run(request(QStringLiteral("r2"), file(QStringLiteral("b.xml"), QByteArray::fromStdString(second.document())),
                    QStringLiteral("src")));
    EXPECT_TRUE(port.messages.back()[msg::kIsComplete].toBool());
    // 5 + 5 * 20 = 105 items. The 3 + 30 = 33 of the first guide are neither added nor merged in.
    EXPECT_EQ(processedChunks(QStringLiteral("src")), std::vector<qint64>{105});
    // The new guide is staged under the processed key plus this suffix. Nothing may stay there
    // after publishing, since the next run for the source would settle it as a leftover.
    EXPECT_FALSE(
        test::runTask(cache.hasChunkedData(getEpgCacheKey(QStringLiteral("src")) + QStringLiteral("_incoming"))));
}

struct FailureCase {
    std::string name;
    std::function<QByteArray()> bytes;  // none: the file does not exist
    QString error;                      // the reply's error starts with this
};

class EpgProcessorFailures : public EpgProcessor, public testing::WithParamInterface<FailureCase> {};

// Every failure gives one error reply, no completion, and leaves the source's processed guide as it was.
TEST_P(EpgProcessorFailures, ReplyAnErrorAndKeepTheProcessedGuide)
{
    GuideBuilder good;
    good.schedule(2, 10, kGuideNow);
    run(request(QStringLiteral("r1"), file(QStringLiteral("good.xml"), QByteArray::fromStdString(good.document())),
                QStringLiteral("src")));
    ASSERT_EQ(processedChunks(QStringLiteral("src")), std::vector<qint64>{22});

    // An empty std::function tests false, and then the path names a file that was never written.
    const QString path = GetParam().bytes ? file(QStringLiteral("bad.xml"), GetParam().bytes())
                                          : dir.filePath(QStringLiteral("missing.xml"));
    const RecordingPort port = run(request(QStringLiteral("r2"), path, QStringLiteral("src")));

    ASSERT_FALSE(port.messages.empty());
    const glaze::Value& last = port.messages.back();
    EXPECT_EQ(last[msg::kRequestId].toString(), QStringLiteral("r2"));
    // Only the start is compared, so a case can leave out what follows, as MissingFile does after
    // "cannot open ".
    EXPECT_TRUE(last[msg::kError].toString().startsWith(GetParam().error))
        << last[msg::kError].toString().toStdString();
    // run() makes a new port for each request, so the completion of the good guide above is not
    // among these messages.
    EXPECT_TRUE(port.with(msg::kIsComplete).empty());
    EXPECT_EQ(processedChunks(QStringLiteral("src")), std::vector<qint64>{22});
}

QByteArray gzipBomb()
{
    // 16 MiB of white space inside a guide: it inflates past the 8 MiB cap of the test processor.
    QByteArray text = "<tv>" + QByteArray(16 << 20, ' ') + "</tv>";
    // Deflate packs a long run of one byte about 1000 to 1, so the file is only some 16 KB. Its
    // size on disk gives no hint of the limit, which has to be noticed while inflating.
    return *gzipCompress(text, 9);
}

// MissingFile passes no function at all, while EmptyFile passes one that returns no bytes, so
// there the file exists with length zero. The two take different paths and give different errors.
INSTANTIATE_TEST_SUITE_P(
    Epg, EpgProcessorFailures,
    testing::Values(
        FailureCase{"MissingFile", {}, QStringLiteral("Failed during file streaming parse: cannot open ")},
        FailureCase{"EmptyFile", [] { return QByteArray(); },
                    QStringLiteral("Failed during file streaming parse: Empty XML data received")},
        FailureCase{
            "HtmlPage", [] { return QByteArray("<html><body>502 Bad Gateway</body></html>"); },
            QStringLiteral(
                "Failed during file streaming parse: Invalid XMLTV data (Full Document Basic Validation Error)")},
        FailureCase{
            "NotXmlAtAll", [] { return QByteArray("{\"user_info\": {\"auth\": 0}}"); },
            QStringLiteral(
                "Failed during file streaming parse: Invalid XMLTV data (Full Document Basic Validation Error)")},
        FailureCase{
            "GzipBomb", gzipBomb,
            QStringLiteral(
                "Failed during file streaming parse: the inflated guide passes the size limit of 8388608 bytes")}),
    test::CaseName());

// What a process that died during a run or a publish leaves under the staging key, and what the next run for the
// source makes of it before it reads anything: a finished guide is published, anything else dropped.
struct LeftoverCase {
    std::string name;
    // Called between the two runs with the fixture, the processed key and the staging key, to put
    // the cache in the state the dead process would have left.
    std::function<void(EpgProcessor&, const QString& processed, const QString& staged)> leave;
    std::vector<qint64> processedAfter;
};

class EpgProcessorLeftovers : public EpgProcessor, public testing::WithParamInterface<LeftoverCase> {};

TEST_P(EpgProcessorLeftovers, SettleAtTheNextRunAndNeverLoseAFinishedGuide)
{
    const QString processed = getEpgCacheKey(QStringLiteral("src"));
    // Has to match the suffix the processor stages under, or the leftovers would be put where no
    // run looks for them.
    const QString staged = processed + QStringLiteral("_incoming");
    GuideBuilder good;
    good.schedule(2, 10, kGuideNow);
    run(request(QStringLiteral("r1"), file(QStringLiteral("good.xml"), QByteArray::fromStdString(good.document())),
                QStringLiteral("src")));
    ASSERT_EQ(processedChunks(QStringLiteral("src")), std::vector<qint64>{22});
    GetParam().leave(*this, processed, staged);

    // The next run fails at once, so the processed guide is what settling left.
    const RecordingPort port =
        run(request(QStringLiteral("r2"), dir.filePath(QStringLiteral("missing.xml")), QStringLiteral("src")));
    ASSERT_FALSE(port.messages.back()[msg::kError].isNull());
    EXPECT_EQ(processedChunks(QStringLiteral("src")), GetParam().processedAfter);
    // Holds in every case: whether the leftover was published or dropped, the staging key ends up
    // empty.
    EXPECT_FALSE(test::runTask(cache.hasChunkedData(staged)));
}

// The guides differ in size so that the count tells which one survived: 22 items for the one
// processed first, 7 for the staged one and 3 for the partial copy.
INSTANTIATE_TEST_SUITE_P(
    Epg, EpgProcessorLeftovers,
    testing::Values(LeftoverCase{"FinishedButNotPublished",
                                 [](EpgProcessor& fixture, const QString&, const QString& staged) {
                                     fixture.writeGuide(staged, 7, true);
                                 },
                                 {7}},
                    LeftoverCase{"CutOffWhileStaging",
                                 [](EpgProcessor& fixture, const QString&, const QString& staged) {
                                     // Not finalized, so it cannot be told how much is missing: it
                                     // is dropped and the old guide stays.
                                     fixture.writeGuide(staged, 7, false);
                                 },
                                 {22}},
                    LeftoverCase{"CutOffWhileCopyingOverTheOldGuide",
                                 [](EpgProcessor& fixture, const QString& processed, const QString& staged) {
                                     fixture.writeGuide(staged, 7, true);
                                     // This overwrites the good guide with an unfinished one, so
                                     // the finished staged guide is the only whole copy left.
                                     // Dropping it would leave the source with no guide.
                                     fixture.writeGuide(processed, 3, false);
                                 },
                                 {7}},
                    LeftoverCase{"OldGuideSwappedOutButNotDeleted",
                                 [](EpgProcessor& fixture, const QString& processed, const QString& staged) {
                                     fixture.writeGuide(staged, 7, true);
                                     // The staged set is finished, so completeness alone would get
                                     // it published. Its metadata names the processed key, which
                                     // marks it as the old guide moved aside, and the 22 items in
                                     // place must stay.
                                     fixture.relabel(staged, processed);
                                 },
                                 {22}}),
    test::CaseName());

// A port that throws something other than a std::exception, once, at the first progress message.
class ThrowingPort : public RecordingPort {
public:
    void send(glaze::Value message) override
    {
        if (message[msg::kEpgProgress].toBool() && !_thrown) {
            // Set before the throw, as nothing after the throw runs. Later messages then pass,
            // among them the error reply the test waits to see.
            _thrown = true;
            throw 42;
        }
        RecordingPort::send(std::move(message));
    }

private:
    bool _thrown = false;
};

// Whatever a request throws, it ends with its own error reply, the source's processed guide stays, and the worker
// goes on with the requests queued behind it.
TEST_F(EpgProcessor, AnyExceptionEndsItsRequestAndTheQueueGoesOn)
{
    GuideBuilder good;
    good.schedule(2, 10, kGuideNow);
    run(request(QStringLiteral("r0"), file(QStringLiteral("good.xml"), QByteArray::fromStdString(good.document())),
                QStringLiteral("src")));
    ASSERT_EQ(processedChunks(QStringLiteral("src")), std::vector<qint64>{22});

    GuideBuilder other;
    // 4 channels with 10 programmes would give 44 items, so the {22} at the end shows that nothing
    // of the failed run was published.
    other.schedule(4, 10, kGuideNow);
    const QString path = file(QStringLiteral("other.xml"), QByteArray::fromStdString(other.document()));
    ThrowingPort port;
    // r1 names a source because progress, which sets off the throw, is sent only with one. r2 goes
    // without, so it cannot touch the guide of src. Both use the same port, which has to outlive
    // them.
    processor.onMessage(request(QStringLiteral("r1"), path, QStringLiteral("src")), port);
    processor.onMessage(request(QStringLiteral("r2"), path), port);
    // r1 never completes, so the first completion can only be that of r2, and by then the error of
    // r1 has been sent.
    ASSERT_TRUE(test::waitUntil([&] { return !port.with(msg::kIsComplete).empty(); }, 60000));

    std::vector<glaze::Value> errors;
    for (const glaze::Value& m : port.messages)
        if (!m[msg::kError].isNull())
            errors.push_back(m);
    ASSERT_EQ(errors.size(), 1u);
    // The thrown int carries no message, hence the fixed text "Unknown error" after the usual
    // prefix.
    EXPECT_EQ(errors[0],
              msg::error(QStringLiteral("r1"), QStringLiteral("Failed during file streaming parse: Unknown error")));
    EXPECT_EQ(port.with(msg::kIsComplete).at(0)[msg::kRequestId].toString(), QStringLiteral("r2"));
    EXPECT_EQ(processedChunks(QStringLiteral("src")), std::vector<qint64>{22});
}

TEST_F(EpgProcessor, AnswersMalformedRequests)
{
    // A message that is not a map has no request id to give back, so the error goes without one.
    // The two below echo their id. XML of nothing but spaces counts as empty, which differs from
    // no XML at all.
    EXPECT_EQ(run(glaze::Value(QStringLiteral("text"))).messages.at(0),
              msg::error(std::nullopt, QStringLiteral("Invalid message format")));
    EXPECT_EQ(run(glaze::ValueMap{{msg::kRequestId, QStringLiteral("r")}}).messages.at(0),
              msg::error(QStringLiteral("r"), QStringLiteral("No XML data provided")));
    EXPECT_EQ(
        run(glaze::ValueMap{{msg::kRequestId, QStringLiteral("r")}, {msg::kXml, QStringLiteral("  ")}}).messages.at(0),
        msg::error(QStringLiteral("r"), QStringLiteral("Empty XML data received")));
}

// Requests given to the worker together run one after the other: no reply of the second comes before the end of
// the first, and the processed guide is the second one's.
TEST_F(EpgProcessor, RunsRequestsOneAtATime)
{
    GuideBuilder a;
    a.schedule(4, 48, kGuideNow - 24 * kHour);
    // The guides differ in size, 4 + 192 = 196 items against 2 + 96 = 98, so the final count tells
    // whose guide is stored.
    GuideBuilder b;
    b.schedule(2, 48, kGuideNow - 24 * kHour);
    RecordingPort port;
    processor.onMessage(
        request(QStringLiteral("r1"), file(QStringLiteral("a.xml"), QByteArray::fromStdString(a.document())),
                QStringLiteral("src")),
        port);
    processor.onMessage(
        request(QStringLiteral("r2"), file(QStringLiteral("b.xml"), QByteArray::fromStdString(b.document())),
                QStringLiteral("src")),
        port);
    ASSERT_TRUE(test::waitUntil([&] { return port.with(msg::kIsComplete).size() == 2; }, 60000));

    // Starts one past the last index so that std::min takes the first real one. Any message
    // without the id r1 counts as the second request's, so a reply with no id in the middle of the
    // first run would fail the test as well.
    size_t firstOfSecond = port.messages.size();
    size_t lastOfFirst = 0;
    for (size_t i = 0; i < port.messages.size(); ++i) {
        if (port.messages[i][msg::kRequestId].toString() == QStringLiteral("r1"))
            lastOfFirst = i;
        else
            firstOfSecond = std::min(firstOfSecond, i);
    }
    EXPECT_LT(lastOfFirst, firstOfSecond);
    // The completion has to be the last word of r1: no channel, programme or progress message may
    // trail behind it.
    EXPECT_TRUE(port.messages[lastOfFirst][msg::kIsComplete].toBool());
    EXPECT_EQ(processedChunks(QStringLiteral("src")), std::vector<qint64>{2 + 2 * 48});
}

}  // namespace
}  // namespace korvid
