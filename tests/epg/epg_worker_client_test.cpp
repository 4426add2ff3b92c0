// The window's EPG worker end to end: a guide file through the real worker thread into the catalogue.
#include "app/caches/unified_chunk_cache.h"
#include "app/epg/epg_cache_key.h"
#include "app/epg/epg_update_notifier.h"
#include "app/epg/epg_worker_client.h"
#include "tests/epg/guide_builder.h"
#include "tests/epg/test_window.h"
#include "tests/foundation/stdout_capture.h"
#include "tests/support/case_names.h"
#include "tests/support/test_environment.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace korvid {
namespace {

using test::kGuideNow;
using test::kGuideNowMs;
using test::kHour;

// Runs guides through a real EpgWorkerClient and checks the catalogue, the notifications and the
// processed guide on disk. A request is a coroutine task which runTask drives to its reply or its
// exception, and errors arrive as EpgProcessingError. The first tests pass a file path; the later
// ones pass text, either a whole document or pieces closed by a finish call. For those, a second
// chunk cache reads the stored guide back under the source's key. Guides are laid around
// kGuideNow, so the expected counts follow from the window rules.
struct CountingNotifier : EpgUpdateNotifier {
    void notifyEpgUpdate(const QString&) override { ++updates; }
    void queueStreamedEpgNotification(const QString&) override { ++queued; }
    // Adds the bool as 0 or 1, so only reports marked complete are counted.
    void notifyEpgProgress(const QString&, qint64, qint64, bool complete) override { completeProgress += complete; }
    int updates = 0;
    int queued = 0;
    int completeProgress = 0;
};

class EpgWorkerClientTest : public testing::Test {
protected:
    EpgWorkerClientTest()
    {
        // A catch-up depth without tv_archive 1 does not count.
        globals.p.chans[QStringLiteral("src")][QStringLiteral("1")] = {test::liveChannel(QStringLiteral("ch0"), 1, 3),
                                                                       test::liveChannel(QStringLiteral("ch1"), 0, 9)};
    }

    // Comes first because the references and the client depend on it. The client is declared last
    // and so destroyed first, while the globals and the notifier it was given still exist.
    test::TestWindow window;
    QTemporaryDir& dir = window.dir;
    Globals& globals = window.globals;
    CountingNotifier notifier;
    EpgWorkerClient client{globals, notifier};
};

TEST_F(EpgWorkerClientTest, FillsTheCatalogueWithTheInMemoryWindow)
{
    // 3 and not 9: the deeper channel has no archive flag. A source that is not in the list gives
    // 0.
    EXPECT_EQ(client.maxArchiveDaysForProvider(QStringLiteral("src")), 3);
    EXPECT_EQ(client.maxArchiveDaysForProvider(QStringLiteral("none")), 0);

    test::GuideBuilder guide;
    // Three channels with 48 programmes each from 24 h ago, so the schedule reaches past the
    // window and the counts below come from trimming, not from the guide running out.
    guide.schedule(3, 48, kGuideNow - 24 * kHour);
    const QString path = dir.filePath(QStringLiteral("guide.xml"));
    ASSERT_TRUE(test::writeFile(path, QByteArray::fromStdString(guide.document())));

    const glaze::Value reply = test::runTask(client.processEpgFromFilePath(path, QStringLiteral("src")), 60000);
    EXPECT_EQ(reply, glaze::Value(glaze::ValueMap{{QStringLiteral("status"), QStringLiteral("complete")}}));
    ASSERT_EQ(globals.p.epgChans.size(), 3);
    // From now (now - 2 h for the archive channel) to now + 4 h.
    EXPECT_EQ(globals.p.epgProgs.find(QStringLiteral("ch0"))->size(), 8u);
    EXPECT_EQ(globals.p.epgProgs.find(QStringLiteral("ch1"))->size(), 6u);
    EXPECT_EQ(globals.p.epgProgs.find(QStringLiteral("ch2"))->size(), 6u);
    EXPECT_EQ(notifier.updates, 1);  // "all" at completion
    EXPECT_EQ(notifier.completeProgress, 1);
}

TEST_F(EpgWorkerClientTest, AFailedRequestThrowsTheWorkersError)
{
    const QString missing = dir.filePath(QStringLiteral("missing.xml"));
    try {
        test::runTask(client.processEpgFromFilePath(missing, QStringLiteral("src")), 60000);
        // Without this the test would pass when nothing is thrown. The same pattern guards the
        // other tests that expect an error.
        FAIL() << "no error";
    } catch (const EpgProcessingError& e) {
        EXPECT_TRUE(QString::fromStdString(e.what()).startsWith(
            QStringLiteral("Failed during file streaming parse: cannot open")));
    }
    // The worker lives on for the next request.
    test::GuideBuilder guide;
    guide.schedule(1, 10, kGuideNow);
    const QString path = dir.filePath(QStringLiteral("guide.xml"));
    ASSERT_TRUE(test::writeFile(path, QByteArray::fromStdString(guide.document())));
    // The same client is used again, this time without a source name, which the call allows.
    EXPECT_NO_THROW(test::runTask(client.processEpgFromFilePath(path), 60000));
    EXPECT_FALSE(globals.p.epgProgs.empty());
}

// The worker thread masks the window's registered secrets (here a playlist token) in its lines and error texts.
TEST_F(EpgWorkerClientTest, TheWorkerHidesTheWindowsSecretsInItsErrors)
{
    // Registered after the fixture has built the client, so the secret has to reach the worker
    // even though it was not known at construction.
    globals.credentialMask().addSecret(QStringLiteral("tok-4Z9"));
    const QString missing = dir.filePath(QStringLiteral("tok-4Z9/guide.xml"));
    // Starts before the request, so that lines printed while it runs are caught as well as the
    // error text.
    test::StdoutCapture out;
    try {
        test::runTask(client.processEpgFromFilePath(missing, QStringLiteral("src")), 60000);
        FAIL() << "no error";
    } catch (const EpgProcessingError& e) {
        const QString text = QString::fromStdString(e.what());
        // Only the secret part of the path is replaced; the rest stays readable, so the message
        // still tells which file failed.
        EXPECT_TRUE(text.contains(QStringLiteral("/****/guide.xml"))) << e.what();
        EXPECT_FALSE(text.contains(QStringLiteral("tok-4Z9"))) << e.what();
    }
    EXPECT_FALSE(out.take().contains(QStringLiteral("tok-4Z9")));
}

// A window closed while its guide is read: the request still pending ends with an error once the loop runs again,
// and nothing of the closed window is touched.
TEST_F(EpgWorkerClientTest, ClosingTheWindowMidRequestEndsTheRequestWithAnError)
{
    test::GuideBuilder guide;
    // 64 channels with 700 programmes each make 44,800 entries, enough that the reading is still
    // going on when the client is destroyed below.
    guide.schedule(64, 700, kGuideNow - 24 * kHour);
    const QString path = dir.filePath(QStringLiteral("big.xml"));
    ASSERT_TRUE(test::writeFile(path, QByteArray::fromStdString(guide.document())));

    // On the heap, so that it can be destroyed before the task that it started.
    auto closing = std::make_unique<EpgWorkerClient>(globals, notifier);
    QCoro::Task<glaze::Value> request = closing->processEpgFromFilePath(path, QStringLiteral("src"));
    // The task began running at the call and is now suspended. No event loop has run since, so it
    // cannot have been resumed with a reply before the client goes.
    closing.reset();
    try {
        test::runTask(std::move(request), 60000);
        FAIL() << "no error";
    } catch (const EpgProcessingError& e) {
        EXPECT_STREQ(e.what(), "the window closed before the guide was read");
    }
}

// Text requests: what the processed guide on disk holds afterwards, read back chunk by chunk.
class EpgTextRequestTest : public EpgWorkerClientTest {
protected:
    // Removes a guide that may already be stored under this key, so the counts start from nothing.
    // The members key and chunks are ready here, because they are initialised before the
    // constructor body runs.
    EpgTextRequestTest() { test::runTask(chunks.deleteChunkedData(key)); }

    // What was found over all chunks together. A channel id stored in two chunks would be listed
    // twice, so comparing the list also checks for repeats.
    struct Stored {
        int chunks = 0;
        std::vector<std::string> channels;
        int programmes = 0;
    };
    Stored stored()
    {
        Stored out;
        // The lambda is a coroutine that captures by reference, and its captures live in the
        // lambda object, not in the coroutine frame. Keeping it in a named local holds them alive
        // until runTask below has finished the walk.
        const UnifiedChunkCache::ChunkVisitor visit = [&](nlohmann::ordered_json chunk, int) -> QCoro::Task<void> {
            ++out.chunks;
            for (const auto& [id, channel] : chunk["epg_chans"].items())
                out.channels.push_back(id);
            for (const auto& [id, list] : chunk["epg_progs"].items())
                out.programmes += static_cast<int>(list.size());
            // Makes the body a coroutine, which it must be to return a QCoro task, though it
            // awaits nothing.
            co_return;
        };
        test::runTask(chunks.forEachChunk(key, visit));
        return out;
    }

    // The flag true marks the text as one piece of a longer document, with more to follow for the
    // same source.
    glaze::Value piece(const std::string& text)
    {
        return test::runTask(client.processEpgInChunks(QString::fromStdString(text), true, QStringLiteral("src")));
    }
    // An empty text with the flag false closes the pieces sent before for this source.
    glaze::Value finish() { return test::runTask(client.processEpgInChunks(QString(), false, QStringLiteral("src"))); }

    static glaze::Value status(const char* text)
    {
        return glaze::ValueMap{{QStringLiteral("status"), QString::fromUtf8(text)}};
    }
    // Unlike the final "complete" reply, the answer to a piece also names the source.
    static glaze::Value pieceDone()
    {
        return glaze::ValueMap{{QStringLiteral("status"), QStringLiteral("chunk_processed")},
                               {QStringLiteral("providerName"), QStringLiteral("src")}};
    }

    const QString key = getEpgCacheKey(QStringLiteral("src"));
    // A cache object separate from the client, so stored() shows what has reached the shared
    // storage.
    UnifiedChunkCache chunks{globals.logger(), window.clock};
};

TEST_F(EpgTextRequestTest, AWholeDocumentFillsTheCatalogueAndBecomesTheProcessedGuide)
{
    test::GuideBuilder guide;
    guide.schedule(2, 24, kGuideNow - 12 * kHour);
    const glaze::Value reply = test::runTask(
        client.processEpgInChunks(QString::fromStdString(guide.document()), false, QStringLiteral("src")));
    EXPECT_EQ(reply, status("complete"));
    EXPECT_EQ(globals.p.epgProgs.find(QStringLiteral("ch0"))->size(), 8u);  // catch-up: from now - 2 h
    EXPECT_EQ(globals.p.epgProgs.find(QStringLiteral("ch1"))->size(), 6u);
    const Stored guideOnDisk = stored();
    EXPECT_EQ(guideOnDisk.chunks, 1);
    EXPECT_EQ(guideOnDisk.channels, (std::vector<std::string>{"ch0", "ch1"}));
    // Two channels with 8 programmes each. "ch1" therefore has 8 on disk but 6 in memory: the
    // stored guide keeps the 2 h of past for a channel without archive too, the catalogue does
    // not.
    EXPECT_EQ(guideOnDisk.programmes, 16);  // the worker's shown window (from now - 2 h) of both channels
    EXPECT_TRUE(test::runTask(chunks.getMetadata(key))->isComplete());
}

// Pieces cut at element boundaries (the first with the document's head, the last with its end) become one chunk
// each; the finish publishes them together.
TEST_F(EpgTextRequestTest, PiecesAndTheirFinishWriteOneChunkPerPiece)
{
    test::GuideBuilder channels;
    channels.channel("ch0", "Zero").channel("ch1", "One");
    test::GuideBuilder first;
    first.programme("ch0", kGuideNow - kHour, kGuideNow + kHour, "Zero now");
    test::GuideBuilder second;
    second.programme("ch1", kGuideNow, kGuideNow + kHour, "One now")
        .programme("ch1", kGuideNow + kHour, kGuideNow + 2 * kHour, "Next");

    // Opens the tv element without closing it; the closing tag comes with the third piece. No
    // piece but the whole sequence is a complete document.
    EXPECT_EQ(piece("<?xml version=\"1.0\"?>\n<tv>\n" + channels.body), pieceDone());
    EXPECT_EQ(piece(first.body), pieceDone());
    EXPECT_EQ(piece(second.body + "</tv>\n"), pieceDone());
    // Either no metadata or metadata not marked complete is accepted here; what matters is that
    // readers cannot take a half-written guide for a finished one.
    const auto unfinished = test::runTask(chunks.getMetadata(key));
    EXPECT_FALSE(unfinished && unfinished->isComplete()) << "unfinished until the finish";
    EXPECT_EQ(finish(), status("complete"));

    EXPECT_EQ(globals.p.epgChans.size(), 2);
    EXPECT_EQ(globals.p.epgProgs.find(QStringLiteral("ch1"))->size(), 2u);
    const Stored guideOnDisk = stored();
    // Three pieces, three chunks: the finish adds none of its own. The channels came with the
    // first piece only, so the ids appear once, and the programmes add up as 0 + 1 + 2.
    EXPECT_EQ(guideOnDisk.chunks, 3);
    EXPECT_EQ(guideOnDisk.channels, (std::vector<std::string>{"ch0", "ch1"}));
    EXPECT_EQ(guideOnDisk.programmes, 3);
    EXPECT_TRUE(test::runTask(chunks.getMetadata(key))->isComplete());
}

struct RefusedTextCase {
    std::string name;
    std::string xml;
    bool isChunk;
    // Whether the request names the source "src"; otherwise it is sent with no source at all.
    bool named;
    QString error;
};

class EpgRefusedText : public EpgTextRequestTest, public testing::WithParamInterface<RefusedTextCase> {};

TEST_P(EpgRefusedText, EndsWithTheWorkersError)
{
    const RefusedTextCase& c = GetParam();
    const std::optional<QString> source = c.named ? std::optional<QString>(QStringLiteral("src")) : std::nullopt;
    try {
        test::runTask(client.processEpgInChunks(QString::fromStdString(c.xml), c.isChunk, source));
        FAIL() << "no error";
    } catch (const EpgProcessingError& e) {
        EXPECT_EQ(QString::fromStdString(e.what()), c.error);
    }
    // Refused text must leave no channels behind in the catalogue.
    EXPECT_TRUE(globals.p.epgChans.empty());
}

// A tv element without entries is refused with the same error as a page that is no guide at all.
// The blank text needs its source left out: an empty text that names a source is what finish()
// sends to close a guide.
INSTANTIATE_TEST_SUITE_P(
    Epg, EpgRefusedText,
    testing::Values(RefusedTextCase{"NotAGuide", "<html><body>Not found</body></html>", false, true,
                                    QStringLiteral("Invalid XMLTV data (Full Document Basic Validation Error)")},
                    RefusedTextCase{"GuideWithoutEntries", "<tv></tv>", false, true,
                                    QStringLiteral("Invalid XMLTV data (Full Document Basic Validation Error)")},
                    RefusedTextCase{"BlankWithoutSource", "  \n", false, false,
                                    QStringLiteral("Empty XML data received")}),
    test::CaseName());

TEST_F(EpgTextRequestTest, ADocumentWithNothingInItsWindowsEndsWithAWarning)
{
    test::GuideBuilder guide;
    // Ended 30 days and 1 h ago, on a channel whose archive depth is 3, so no window reaches it.
    guide.programme("ch0", kGuideNow - 30 * 86400 - 2 * kHour, kGuideNow - 30 * 86400 - kHour, "Long gone");
    // Valid text from which nothing is kept still ends as "complete" and not as an error. Flag and
    // source are left to their defaults.
    EXPECT_EQ(test::runTask(client.processEpgInChunks(QString::fromStdString(guide.document()))), status("complete"));
    EXPECT_TRUE(globals.p.epgProgs.empty());
}

// A chunk the window cannot write: the source's other chunks are skipped, every piece from there on and the finish
// end with the error, and the processed guide of before is still there, whole.
TEST_F(EpgTextRequestTest, AFailedChunkWriteKeepsThePreviousGuideAndEndsWithTheError)
{
    test::GuideBuilder before;
    before.schedule(1, 4, kGuideNow);
    EXPECT_EQ(test::runTask(
                  client.processEpgInChunks(QString::fromStdString(before.document()), false, QStringLiteral("src"))),
              status("complete"));

    test::GuideBuilder first;
    first.channel("new0", "New zero");
    // Accepted before the other session begins, so it is the write of the second piece that fails
    // first.
    EXPECT_EQ(piece(first.body), pieceDone());
    // A newer session on the new guide's key refuses the window's own, as when another writer took it over.
    ASSERT_TRUE(test::runTask(chunks.beginIncrementalWrite(key + QStringLiteral("_incoming"), DataType::epg)));

    test::GuideBuilder second;
    second.channel("new1", "New one");
    // Chunks count from 0: the first piece became chunk 0, so the refused one is chunk 1.
    const QString error = QStringLiteral("Failed to write chunk 1 for ") + key;
    // The three lambdas have different types, so std::function gives the list one common type.
    // They are expected to fail with the same text, as the later calls repeat the first failure
    // and do not report a chunk number of their own.
    for (const auto& call : {std::function<glaze::Value()>([&] { return piece(second.body); }),
                             std::function<glaze::Value()>([&] { return piece(first.body); }),
                             std::function<glaze::Value()>([&] { return finish(); })}) {
        try {
            call();
            // Records the failure without leaving the test, so the remaining calls still run. The
            // last of them matters for what follows, since the finish closes the failed guide.
            ADD_FAILURE() << "no error";
        } catch (const EpgProcessingError& e) {
            EXPECT_EQ(QString::fromStdString(e.what()), error);
        }
    }
    const Stored guideOnDisk = stored();
    EXPECT_EQ(guideOnDisk.channels, (std::vector<std::string>{"ch0"}));
    EXPECT_EQ(guideOnDisk.programmes, 4);
    EXPECT_TRUE(test::runTask(chunks.getMetadata(key))->isComplete());

    // The next guide of the source starts afresh.
    EXPECT_EQ(piece(second.body), pieceDone());
    EXPECT_EQ(finish(), status("complete"));
    // Neither "ch0" from the guide before nor "new0" from the failed attempt is left: a finished
    // guide replaces the stored one as a whole.
    EXPECT_EQ(stored().channels, (std::vector<std::string>{"new1"}));
}

}  // namespace
}  // namespace korvid
