// The coverage tracker of a whole guide pipeline against a local guide host: the first snapshot follows the first
// guide pass, reloads never lose a guide a server cannot replace, a forced reload downloads a fresh guide, and a
// window closed during an update goes cleanly.
#include "tests/epg/guide_pass_fixture.h"
#include "tests/foundation/stdout_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace korvid {
namespace {

class CoverageAgainstGuideHost : public test::GuidePassFixture {
protected:
    CoverageAgainstGuideHost() : GuidePassFixture(true) {}

    EpgCoverageTracker& tracker() { return pipeline.coverage; }
    void check()
    {
        glaze::startGuarded(tracker().checkCurrentCoverage(true), {});
        ASSERT_TRUE(runUntil([&] { return !tracker().isChecking(); }));
    }
    void forceUpdate()
    {
        glaze::startGuarded(tracker().forceEpgUpdate(), {});
        ASSERT_TRUE(runUntil([&] { return !tracker().isUpdating(); }, 30'000, 50));
    }
    // What the guide in the catalogue has on air now (the current-programme index rebuilt from it first).
    [[nodiscard]] QString onAir(const QString& channelId)
    {
        pipeline.cache.refreshCache();
        const std::optional<EpgProg> programme = pipeline.cache.getCurrentProgram(channelId);
        return programme ? programme->title : QString();
    }
    // Whether the catalogue's guide of the channel holds a programme whose title starts so.
    [[nodiscard]] bool holds(const QString& channelId, const QString& titleStart)
    {
        const std::vector<EpgProg>* programmes = globals.p.epgProgs.find(channelId);
        return programmes && std::any_of(programmes->begin(), programmes->end(), [&](const EpgProg& programme) {
                   return programme.title.startsWith(titleStart);
               });
    }
    // When the source's processed guide was written.
    [[nodiscard]] QDateTime writtenAt(const QString& source)
    {
        const std::optional<ChunkMetadata> metadata =
            test::runTask(pipeline.chunks.getMetadata(getEpgCacheKey(source)));
        return metadata ? metadata->lastUpdated : QDateTime();
    }
    [[nodiscard]] bool onDisk(const QString& source)
    {
        return test::runTask(pipeline.chunks.hasChunkedData(getEpgCacheKey(source)));
    }
    void failGuide(const std::string& path)
    {
        peers::PeerFaults failing;
        failing.failTimes = 1000;
        host.setFaults(path, failing);
    }
};

TEST_F(CoverageAgainstGuideHost, TheEndOfTheFirstGuidePassTakesTheSnapshotAtOnce)
{
    test::StdoutCapture output;
    test::runTask(tracker().initialize());
    ASSERT_TRUE(tracker().awaitingInitialSnapshot()) << "no channels yet";
    addSource(QStringLiteral("a"), "/g1.xml");
    glaze::startGuarded(pipeline.background.loadEpgInBackground(), {});
    // Virtual time moves a millisecond a turn, so the 20 s fallback stays far off however slow the machine is.
    ASSERT_TRUE(runUntil([&] { return tracker().figures().total == 3 && !tracker().isChecking(); }, 60'000, 1));
    EXPECT_EQ(tracker().figures().withEpg, 3);
    EXPECT_FALSE(tracker().awaitingInitialSnapshot());
    const QString log = output.take();
    EXPECT_TRUE(log.contains(QStringLiteral("Initial EPG load completed - performing coverage snapshot")));
    EXPECT_FALSE(log.contains(QStringLiteral("Fallback initial coverage check triggered")));
}

TEST_F(CoverageAgainstGuideHost, WithTheServerDownNeitherADropNorAForcedUpdateLosesAGuide)
{
    const QString name = addSource(QStringLiteral("a"), "/g1.xml");
    runPass();
    check();
    ASSERT_DOUBLE_EQ(tracker().figures().coverage, 100.0);
    const QString shown = onAir(QStringLiteral("ch1.tv"));
    ASSERT_FALSE(shown.isEmpty());
    failGuide("/g1.xml");

    const std::size_t asked = host.countRequests("/g1.xml");
    forceUpdate();
    EXPECT_GT(host.countRequests("/g1.xml"), asked) << "the forced update asked the server";
    EXPECT_EQ(onAir(QStringLiteral("ch1.tv")), shown);
    EXPECT_TRUE(onDisk(name));

    // The guide vanishes from memory after the start-up wait: the drop brings it back from the disk.
    window.advance(4 * 60 * 1000);
    globals.p.epgChans.clear();
    globals.p.epgProgs.clear();
    pipeline.cache.refreshCache();
    check();
    ASSERT_TRUE(runUntil([&] { return !tracker().isUpdating() && !onAir(QStringLiteral("ch1.tv")).isEmpty(); }));
    EXPECT_EQ(onAir(QStringLiteral("ch1.tv")), shown);
    EXPECT_TRUE(onDisk(name));
}

TEST_F(CoverageAgainstGuideHost, AForcedUpdateReplacesTheGuidesItGetsAndKeepsTheOneThatFails)
{
    std::string other = peers::xmltvGuide(3, 8, test::kGuideHostNow - 3600);
    for (std::size_t at = other.find("\"ch"); at != std::string::npos; at = other.find("\"ch", at))
        other.replace(at, 3, "\"xh");
    host.setDocument("/g2.xml", other, "application/xml");
    const QString replaced = addSource(QStringLiteral("a"), "/g1.xml");
    const QString kept = addSource(QStringLiteral("b"), "/g2.xml", QStringLiteral("xh"));
    runPass();
    pipeline.cache.refreshCache();
    check();
    const QString keptTitle = onAir(QStringLiteral("xh1.tv"));
    ASSERT_FALSE(keptTitle.isEmpty());

    std::string renamed = peers::xmltvGuide(3, 8, test::kGuideHostNow - 3600);
    for (std::size_t at = renamed.find(">Show "); at != std::string::npos; at = renamed.find(">Show ", at))
        renamed.replace(at, 6, ">News ");
    host.setDocument("/g1.xml", renamed, "application/xml");
    failGuide("/g2.xml");
    const QDateTime replacedWritten = writtenAt(replaced);
    const QDateTime keptWritten = writtenAt(kept);
    ASSERT_TRUE(keptWritten.isValid());
    window.advance(60'000);
    forceUpdate();
    EXPECT_TRUE(holds(QStringLiteral("ch1.tv"), QStringLiteral("News "))) << "the new guide reached the catalogue";
    EXPECT_GT(writtenAt(replaced), replacedWritten) << "the new guide replaced the processed one";
    EXPECT_EQ(onAir(QStringLiteral("xh1.tv")), keptTitle);
    EXPECT_EQ(writtenAt(kept), keptWritten) << "the failing source keeps its processed guide";
    EXPECT_EQ(host.countRequests("/g1.xml"), 2u) << "a forced update downloads a guide that was still fresh";

    // A source deleted since: its baseline goes at the next check.
    ASSERT_TRUE(tracker().figures().baselines.contains(kept));
    globals.pds.remove(kept);
    check();
    EXPECT_FALSE(tracker().figures().baselines.contains(kept));
    EXPECT_TRUE(tracker().figures().baselines.contains(replaced));
}

TEST_F(CoverageAgainstGuideHost, AWindowClosedDuringAnUpdateGoesCleanly)
{
    addSource(QStringLiteral("a"), "/g1.xml");
    failGuide("/g1.xml");
    auto closing =
        std::make_unique<EpgPipeline>(globals, uiProgress, window.clock.now(), [](const QString&, int, bool) {});
    auto output = std::make_unique<test::StdoutCapture>();
    glaze::startGuarded(closing->coverage.forceEpgUpdate(), {});
    ASSERT_TRUE(runUntil([&] { return host.countRequests("/g1.xml") > 0; }));
    // Without moving the clock: the failed attempt ends, and the update waits for the next one.
    const bool failed = test::waitUntil([&] {
        const bool seen = output->take().contains(QStringLiteral("Guide download failed"));
        output = std::make_unique<test::StdoutCapture>();
        return seen;
    });
    output.reset();
    ASSERT_TRUE(failed);
    ASSERT_TRUE(closing->coverage.isUpdating());
    // The window's close: its clock stops (every wait ends), then its parts go.
    window.clock.stop();
    closing.reset();
    QCoreApplication::processEvents();
}

}  // namespace
}  // namespace korvid
