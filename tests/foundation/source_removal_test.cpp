// Deleting a source over seeded stores: what goes and what another source keeps, and a window that closes while its
// files go.
#include "app/caches/file_cache_manager.h"
#include "app/caches/json_metadata_cache.h"
#include "app/caches/source_cache_removal.h"
#include "app/caches/unified_chunk_cache.h"
#include "app/catalogue/load_progress.h"
#include "app/foundation/provider_removal.h"
#include "glaze/directories.h"
#include "glaze/guarded_task.h"
#include "glaze/scope.h"
#include "tests/foundation/prefs_window.h"
#include "tests/foundation/stdout_capture.h"

#include <QNetworkAccessManager>
#include <QThreadPool>

namespace korvid {
namespace {

using json_metadata_cache::JsonMetadataCache;

// The guide id is what ties a channel to its guide entries, and so what decides which of them a
// deletion may take.
XChannel channel(const char* name, const char* guideId)
{
    XChannel c;
    c.name = QString::fromUtf8(name);
    c.epgChannelId = QString::fromUtf8(guideId);
    return c;
}

// Joins the window of PrefsWindowTest with caches and a progress notifier of its own, so a
// deletion can be followed through memory, preferences, files and progress.
class SourceRemovalTest : public test::PrefsWindowTest {
protected:
    // Files left in the temporary folder by an earlier test are gone before seed writes its own.
    // The body runs after the members are built, so the caches already exist at this point.
    SourceRemovalTest() { QDir(glaze::StandardDirectories().temporary()).removeRecursively(); }

    // A source with one live category whose channels carry the given guide ids, its guide channels, a chunked
    // guide, a one-piece channel list and a progress report.
    void seed(const char* name, std::initializer_list<const char*> guideIds)
    {
        const QString source = QString::fromUtf8(name);
        ProviderDetails details;
        details.name = source;
        details.url = QStringLiteral("http://panel.example");
        putProvider(globals->pds, details);
        globals->p.cats[source].insertOrAssign(QStringLiteral("1"), XCategory{QStringLiteral("1")});
        // Guide data is keyed by guide id and not by source. Seeding A and B with "shared" leaves
        // one guide channel for that id but two programmes under it.
        for (const char* id : guideIds) {
            globals->p.chans[source][QStringLiteral("1")].push_back(channel(id, id));
            globals->p.epgChans.insertOrAssign(QString::fromUtf8(id), EpgChan{});
            globals->p.epgProgs[QString::fromUtf8(id)].push_back(EpgProg{});
        }
        const QString guideKey = QStringLiteral("processed-epg-fixed-") + source;
        // A chunked write takes three steps in this order: begin hands out a session, the chunk is
        // written under it and finalize closes it. The session is dereferenced below, so it is
        // checked first; the ASSERT macros are also why seed returns void.
        const auto session = test::runTask(chunks.beginIncrementalWrite(guideKey, DataType::epg));
        ASSERT_TRUE(session.has_value());
        ASSERT_TRUE(
            test::runTask(chunks.writeIncrementalChunk(guideKey, Json{{"epg_progs", Json::object()}}, 0, 1, *session)));
        ASSERT_TRUE(test::runTask(chunks.finalizeIncrementalWrite(guideKey, *session)));
        ASSERT_TRUE(
            test::runTask(metadata.writeJsonMetadata(QStringLiteral("processed-channels-") + source, Json{{"a", 1}})));
        // The report makes the source appear in providerStates, which gives the deletion something
        // to remove there.
        progress.reportProgress(1, DataType::channels, QStringLiteral("complete"), source, 1);
    }

    // Wires the deletion to this fixture's caches and notifier; the second service is left empty.
    // The callables hold this, so they must not be used after the fixture is gone. The scope goes
    // along with the file removal, so that ending it can stop the work.
    SourceRemovalServices services()
    {
        return SourceRemovalServices{[this](RemovedSource source) {
                                         return removeProcessedSourceData(scope, files, chunks, metadata,
                                                                          globals->logger(), std::move(source.name));
                                     },
                                     {},
                                     [this](const QString& source) {
                                         progress.removeProvider(source);
                                     }};
    }

    bool hasMetadata(const QString& key) { return test::runTask(metadata.readJsonMetadata(key)).has_value(); }
    bool hasChunks(const QString& key) { return test::runTask(chunks.hasChunkedData(key)); }

    // Stands for the life of the window in the file removal. It is shared with that work, and a
    // test ends it by hand to act out a close.
    std::shared_ptr<glaze::Scope> scope = std::make_shared<glaze::Scope>(clock);
    QNetworkAccessManager network;
    CCacheManager files{globals->logger(), clock, network};
    UnifiedChunkCache chunks{globals->logger(), clock};
    JsonMetadataCache metadata{globals->logger()};
    ProgressiveUINotifier progress{clock, globals->logger()};
};

// A uses the guide ids shared and a.only, B uses shared and b.only. Only a.only loses its last
// user when A goes, so the guide maps must end as [shared, b.only].
TEST_F(SourceRemovalTest, DeletingOneSourceKeepsTheOtherAndTheSharedGuide)
{
    seed("A", {"shared", "a.only"});
    seed("B", {"shared", "b.only"});
    test::StdoutCapture quiet;
    ASSERT_TRUE(globals->saveProviderDetails());

    EXPECT_TRUE(test::runTask(deleteProvider(*globals, QStringLiteral("A"), services())));

    EXPECT_EQ(globals->pds.keys(), std::vector<QString>{QStringLiteral("B")});
    // The registry in memory was checked just above; this one is decoded from the preferences, so
    // a deletion that was not saved would show here.
    EXPECT_EQ(decodeProviderRegistry(prefs.getString(QStringLiteral("providerDetails"))).keys(),
              std::vector<QString>{QStringLiteral("B")});
    for (const auto* maps : {&globals->p.cats})
        EXPECT_FALSE(maps->contains(QStringLiteral("A")));
    EXPECT_FALSE(globals->p.chans.contains(QStringLiteral("A")));
    EXPECT_TRUE(globals->p.chans.contains(QStringLiteral("B")));
    EXPECT_EQ(globals->p.epgChans.keys(), (std::vector<QString>{QStringLiteral("shared"), QStringLiteral("b.only")}));
    EXPECT_EQ(globals->p.epgProgs.keys(), (std::vector<QString>{QStringLiteral("shared"), QStringLiteral("b.only")}));

    // The cache keys of A and B differ only in the source name at the end, so a removal by prefix
    // alone would take B's files as well.
    EXPECT_FALSE(hasChunks(QStringLiteral("processed-epg-fixed-A")));
    EXPECT_FALSE(hasMetadata(QStringLiteral("processed-channels-A")));
    EXPECT_TRUE(hasChunks(QStringLiteral("processed-epg-fixed-B")));
    EXPECT_TRUE(hasMetadata(QStringLiteral("processed-channels-B")));
    EXPECT_FALSE(progress.providerStates().contains(QStringLiteral("A")));
    EXPECT_TRUE(progress.providerStates().contains(QStringLiteral("B")));
}

// A name that is not in the registry is not an error: the deletion runs through its steps, finds
// nothing to remove and still reports success.
TEST_F(SourceRemovalTest, UnknownNameRemovesNothingAndStillSaves)
{
    seed("B", {"b.only"});
    {
        // This capture ends with the block, before the next one starts, so the output of the first
        // save does not mix with that of the deletion.
        test::StdoutCapture quiet;
        ASSERT_TRUE(globals->saveProviderDetails());
    }
    // With the key gone, finding it again after the deletion proves that the deletion itself wrote
    // the registry.
    prefs.remove(QStringLiteral("providerDetails"));
    test::StdoutCapture out;
    EXPECT_TRUE(test::runTask(deleteProvider(*globals, QStringLiteral("Nope"), services())));
    const QString printed = out.take();
    // Five lines report zero removed entries, although B has files whose keys begin with
    // "processed-" too.
    EXPECT_EQ(printed.count(QStringLiteral("deleteProvider: Removed 0 duplicate entries + chunks for: processed-")), 5);
    EXPECT_TRUE(printed.contains(QStringLiteral("deleteProvider: Successfully deleted provider: Nope")));
    EXPECT_TRUE(prefs.contains(QStringLiteral("providerDetails"))) << "the registry is saved anyway";
    EXPECT_EQ(globals->p.epgChans.size(), 1);
    EXPECT_TRUE(hasChunks(QStringLiteral("processed-epg-fixed-B")));
}

// Starts a deletion, ends the scope while it waits and then gives it time to go on. It must
// neither finish, nor fail, nor print anything of its own.
TEST_F(SourceRemovalTest, AWindowClosingWhileTheFilesGoEndsTheDeletionThereWithoutALine)
{
    seed("A", {"a.only"});
    {
        test::StdoutCapture quiet;
        ASSERT_TRUE(globals->saveProviderDetails());
    }
    bool finished = false;
    bool failed = false;
    // The lambda is a coroutine and captures nothing: captures live in the lambda object and not
    // in the coroutine frame, so what is needed after a suspension is passed as parameters. The
    // flag turns true only if deleteProvider returns normally.
    auto deleting = [](Globals& window, SourceRemovalServices removal, bool& done) -> QCoro::Task<> {
        co_await deleteProvider(window, QStringLiteral("A"), std::move(removal));
        done = true;
    };
    {
        test::StdoutCapture untilClose;
        // The call comes back at the first suspension, with the deletion still pending. An
        // exception would reach the handler and set failed, which keeps an error apart from a
        // quiet stop.
        glaze::startGuarded(deleting(*globals, services(), finished),
                            [&failed](const QString&, std::exception_ptr) { failed = true; });
        // The deletion now waits for its first file to go on the thread pool.
        ASSERT_FALSE(finished);
        scope->end();
    }
    // Opened after the first capture has closed, so it holds only what is printed once the scope
    // has ended.
    test::StdoutCapture afterClose;
    // File work already on the pool runs on after the close. Waiting for the threads to go idle
    // gives its result the chance to come back and wrongly resume the deletion.
    ASSERT_TRUE(test::waitUntil([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }));
    // The result is ignored because running out of time is the expected outcome here; the checks
    // below decide.
    test::waitUntil([&] { return finished; }, 500);
    // The store may still report the file it was removing (the program gives the clean-up stores of its own); the
    // deletion itself says nothing more.
    EXPECT_FALSE(afterClose.take().contains(QStringLiteral("deleteProvider"))) << "a line after the close";
    // Both flags stay false: the deletion stopped at the point where it was waiting, without
    // returning to its caller and without throwing.
    EXPECT_FALSE(finished);
    EXPECT_FALSE(failed);
}

}  // namespace
}  // namespace korvid
