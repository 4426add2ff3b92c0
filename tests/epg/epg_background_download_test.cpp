// The background guide download of one window against a local guide host: which addresses are fetched, the
// progress it reports, the processed guide standing in for a download, serialised passes and failed downloads
// that keep the guide already shown.
#include "tests/epg/guide_pass_fixture.h"
#include "tests/peers/xtream_panel.h"

#include <gtest/gtest.h>

namespace korvid {
namespace {

using EpgBackgroundDownloadTest = test::GuidePassFixture;
using Event = test::GuideEvent;
// Tests here register sources, run one or more passes and judge the result by the request counts
// of the host or panel, the recorded progress events, and what the guide cache or the in-memory
// guide then holds. State carries over between the passes of one test: the processed guide on
// disk, the in-memory guide and the window's clock. The order of passes and clock moves therefore
// decides whether a pass downloads or reads from disk.
constexpr qint64 kNow = test::kGuideHostNow;

// Progress counts addresses, not sources. Two sources with one address make a single step from 0
// to 100; counted by source there would be a step at 50 first.
TEST_F(EpgBackgroundDownloadTest, SharedAddressIsFetchedOnceAndNamedAfterTheLaterSource)
{
    addSource(QStringLiteral("a"), "/g1.xml");
    const QString later = addSource(QStringLiteral("b"), "/g1.xml");
    runPass();
    EXPECT_EQ(host.countRequests("/g1.xml"), 1u);
    EXPECT_EQ(events, (std::vector<Event>{
                          {QStringLiteral("all"), 0, false}, {later, 100, true}, {QStringLiteral("all"), 100, true}}));
    ASSERT_TRUE(pipeline.cache.getCurrentProgram(QStringLiteral("ch2.tv")).has_value());
}

// With three addresses a finished guide is worth a third, cut to whole percents: 1/3 gives 33 and
// 2/3 gives 66. The failed guide has no event of its own, and the third source reports 66 rather
// than 100 because the failure is not counted as done.
TEST_F(EpgBackgroundDownloadTest, AnAddressThatFailsThreeTimesIsGivenUpAndThePassStillEnds)
{
    const QString first = addSource(QStringLiteral("a"), "/g1.xml");
    const QString second = addSource(QStringLiteral("b"), "/g2.xml");
    const QString third = addSource(QStringLiteral("c"), "/g3.xml");
    peers::PeerFaults failing;
    // Far more failures than the three attempts a pass makes, so no retry can succeed.
    failing.failTimes = 100;
    host.setFaults("/g2.xml", failing);
    runPass();
    EXPECT_EQ(host.countRequests("/g2.xml"), 3u);
    EXPECT_EQ(events, (std::vector<Event>{{QStringLiteral("all"), 0, false},
                                          {first, 33, false},
                                          {third, 66, false},
                                          {QStringLiteral("all"), 100, true}}))
        << "the pass ends with its overall event also when a guide failed";
}

TEST_F(EpgBackgroundDownloadTest, AFreshFinishedGuideStandsInForTheDownload)
{
    const QString name = addSource(QStringLiteral("a"), "/g1.xml");
    runPass();
    ASSERT_EQ(host.countRequests("/g1.xml"), 1u);
    // The next window's start: an empty in-memory guide, the processed guide on disk.
    globals.p.epgChans = {};
    globals.p.epgProgs = {};
    // The cache answers from its last refresh, so emptying the lists alone would leave the old
    // programmes visible and the check after the second pass would prove nothing.
    pipeline.cache.refreshCache();
    ASSERT_FALSE(pipeline.cache.getCurrentProgram(QStringLiteral("ch1.tv")).has_value());
    // One hour is well inside the six hours for which a processed guide counts as fresh.
    window.advance(3600 * 1000);
    // Cleared so that the comparison below covers the second pass alone; a guide read from disk
    // reports the same steps as a downloaded one.
    events.clear();
    runPass();
    EXPECT_EQ(host.countRequests("/g1.xml"), 1u) << "no download while the processed guide is fresh";
    EXPECT_EQ(events, (std::vector<Event>{
                          {QStringLiteral("all"), 0, false}, {name, 100, true}, {QStringLiteral("all"), 100, true}}));
    EXPECT_TRUE(pipeline.cache.getCurrentProgram(QStringLiteral("ch1.tv")).has_value());
}

// The fresh guide is the guide of its address: the same name with another address downloads that one at once,
// though the window loaded the first address's guide and it is still fresh on disk.
TEST_F(EpgBackgroundDownloadTest, AnotherGuideAddressUnderTheSameNameDownloadsAtOnce)
{
    const QString name = addSource(QStringLiteral("a"), "/g1.xml");
    runPass();
    ASSERT_EQ(host.countRequests("/g1.xml"), 1u);
    window.advance(3600 * 1000);
    runPass();
    ASSERT_EQ(host.countRequests("/g1.xml"), 1u) << "fresh while the address stays";

    // Changing the address in place keeps the source's name, and with it the cache key made from
    // that name. Just the address recorded with the processed guide can tell that it no longer
    // fits.
    globals.pds.find(name)->details.epgUrl = QString::fromStdString(host.baseUrl() + "/g2.xml");
    runPass();
    EXPECT_EQ(host.countRequests("/g2.xml"), 1u);
    // The clock has not moved since the last pass, so a second request could come only from the
    // new address not having been recorded.
    runPass();
    EXPECT_EQ(host.countRequests("/g2.xml"), 1u) << "the new address's guide is fresh in its turn";
}

// The first call starts a pass; the second and third arrive while it runs and merge into one
// follow-up, so three calls give two passes.
TEST_F(EpgBackgroundDownloadTest, PassesAskedForDuringOneRunOnceAfterIt)
{
    addSource(QStringLiteral("a"), "/g1.xml");
    glaze::startGuarded(pipeline.background.loadEpgInBackground(), {});
    glaze::startGuarded(pipeline.background.loadEpgInBackground(), {});
    glaze::startGuarded(pipeline.background.loadEpgInBackground(), {});
    // Both conditions are needed: the count shows that the follow-up took place, and running()
    // that nothing is still in progress when the counts are read.
    ASSERT_TRUE(runUntil([&] { return pipeline.background.passesRun() == 2 && !pipeline.background.running(); }));
    EXPECT_EQ(pipeline.background.passesRun(), 2);
    // The second pass found the first one's finished guide.
    EXPECT_EQ(host.countRequests("/g1.xml"), 1u);
}

TEST_F(EpgBackgroundDownloadTest, AStaleGuideIsAskedOfTheServerAndAFailedDownloadKeepsIt)
{
    const QString name = addSource(QStringLiteral("a"), "/g1.xml");
    runPass();
    ASSERT_EQ(host.countRequests("/g1.xml"), 1u);
    // Seven hours pass the six-hour limit, so the guide on disk no longer stands in.
    window.advance(7 * 3600 * 1000);
    runPass();
    ASSERT_EQ(host.countRequests("/g1.xml"), 2u) << "a stale guide goes back to the server";
    const auto requests = host.requests();
    bool conditional = false;
    for (const peers::PeerRequest& request : requests)
        conditional = conditional || request.headers.count("If-None-Match") > 0;
    EXPECT_TRUE(conditional) << "the second request asks whether the guide changed";

    // Another seven hours make the guide stale again, whatever the second pass did to its age.
    window.advance(7 * 3600 * 1000);
    peers::PeerFaults failing;
    failing.failTimes = 100;
    host.setFaults("/g1.xml", failing);
    const auto programmesBefore = globals.p.epgProgs.size();
    runPass();
    // Two requests from the earlier passes plus three failed attempts make five.
    EXPECT_EQ(host.countRequests("/g1.xml"), 5u);
    EXPECT_EQ(globals.p.epgProgs.size(), programmesBefore);
    // The guide must survive on disk as well as in memory, or the next window would start without
    // one.
    EXPECT_TRUE(test::runTask(pipeline.chunks.hasChunkedData(getEpgCacheKey(name))));
}

TEST_F(EpgBackgroundDownloadTest, TheGeneratedXtreamAddressIsUsedButNeverStored)
{
    peers::XtreamPanelOptions options;
    options.sizes.channels = 3;
    // The guide starts an hour before the window's time so that the lookup of a current programme
    // at the end can find one.
    options.guideStartUnix = kNow - 3600;
    options.guideProgrammes = 8;
    peers::XtreamPanel panel{options};
    panel.start();
    const QString name = addSource(QStringLiteral("x"), "");
    ProviderDetails& details = globals.pds.find(name)->details;
    // With no guide path and no playlist address, the panel's address and login are what is left
    // to build a guide address from.
    details.m3uUrl.clear();
    details.url = QString::fromStdString(panel.baseUrl());
    details.username = QStringLiteral("user");
    details.password = QStringLiteral("pass");
    runPass();
    EXPECT_EQ(panel.countRequests("xmltv"), 1u);
    EXPECT_TRUE(globals.pds.find(name)->details.epgUrl.isEmpty());
    EXPECT_TRUE(pipeline.cache.getCurrentProgram(QStringLiteral("ch1.tv")).has_value());
}

}  // namespace
}  // namespace korvid
