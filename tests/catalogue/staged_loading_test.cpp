// The staged reload of a few sources, on the window's virtual clock, against local stand-ins.
#include "app/catalogue/staged_loader.h"
#include "tests/catalogue/streaming_drive.h"
#include "tests/catalogue/window_fixture.h"

#include "tests/peers/playlist_host.h"
#include "tests/peers/xtream_panel.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

namespace korvid {
namespace {

using Window = test::CatalogueWindow<glaze::VirtualClock>;

// Pairs a report with the time it arrived, so that one test can compare the bare sequence of
// reports and another the pauses between them.
struct Event {
    LoadProgress progress;
    std::int64_t atMs = 0;  // virtual time since the load began
};

Provider xtream(const QString& name, const peers::XtreamPanel& panel, bool vod)
{
    Provider p;
    p.details.name = name;
    p.details.url = QString::fromStdString(panel.baseUrl());
    p.details.username = QStringLiteral("user");
    p.details.password = QStringLiteral("pass");
    p.details.vodEnabled = vod;
    p.details.adultFilter = false;
    return p;
}

// A source of no kind: every stage counts it without fetching anything.
Provider plain(const QString& name)
{
    Provider p;
    p.details.name = name;
    p.details.vodEnabled = false;
    return p;
}

// Owns the window and records the progress reports its pipeline sends. The listener captures
// `this`, so a Load has to stay where it was built. It may run several times: `startUs` is set
// anew by each run, while `events` keeps growing.
struct Load {
    explicit Load(CategoryDataProcessorOptions options = {}) : window(std::move(options))
    {
        // Listening starts in the constructor, before a run can begin, so the opening report of
        // the first stage is caught as well. The division turns microseconds into whole
        // milliseconds.
        window.pipeline->updates.onLoadProgress().listen(window.pipeline.get(), [this](const LoadProgress& p) {
            events.push_back({p, (window.clock.monotonicUs() - startUs) / 1000});
        });
    }
    void run(ProviderRegistry providers)
    {
        // Taken before the sources are registered, so `atMs` counts from the call of run and not
        // from the window's creation.
        startUs = window.clock.monotonicUs();
        // Has to come before the coroutine below is started, because `providers` is moved into it.
        window.registerSources(providers);
        bool done = false;
        // The lambda captures nothing and gets what it needs as arguments. The closure is a
        // temporary that is gone after this statement, so captures would dangle once the coroutine
        // suspends; by-value parameters such as `p` live in the coroutine's own frame.
        auto task = [](StagedLoader& loader, ProviderRegistry p, bool& flag) -> QCoro::Task<> {
            co_await loader.processRemainingDataInStages(std::move(p));
            flag = true;
        }(window.pipeline->staged, std::move(providers), done);
        // The coroutine goes on only while the event loop runs and the virtual clock moves, so the
        // wait has to drive both. ASSERT_TRUE returns from the enclosing function on failure,
        // which is why run returns void.
        ASSERT_TRUE(test::driveUntil(window.clock, [&] { return done; }));
        // Events are delivered after the step that adds them.
        test::driveUntil(
            window.clock, [] { return false; }, 50);
    }
    // Drops the times, so that a whole load can be compared with a plain list of expected reports.
    std::vector<LoadProgress> progress() const
    {
        std::vector<LoadProgress> out;
        for (const Event& e : events)
            out.push_back(e.progress);
        return out;
    }

    Window window;
    // Virtual microseconds at the start of the latest run; the listener subtracts it from the
    // present time.
    std::int64_t startUs = 0;
    // Reports in the order they were delivered, over as many runs as the object has made.
    std::vector<Event> events;
};

// Builds an expected report. The name is a source's name, or "all" for the stage as a whole.
// `complete` is left false for a source's own report even at 100 percent, since just the closing
// "all" report of a stage sets it.
LoadProgress lp(DataType type, const char* name, int percent, bool complete = false)
{
    return {type, QString::fromLatin1(name), percent, complete};
}

// With a single source the percentages are simple: one of one source done is 100. The comparison
// covers order and number, so a repeated, missing or additional report fails the test.
TEST(StagedLoading, OneXtreamSourceWithMoviesReportsEachStageOnceAndLoadsItsCatalogue)
{
    peers::XtreamPanelOptions options;
    options.sizes.channels = 30;
    options.sizes.categories = 3;
    options.sizes.movies = 20;
    options.sizes.series = 10;
    peers::XtreamPanel panel(options);
    panel.start();
    Load load;
    ProviderRegistry providers;
    providers.insertOrAssign(QStringLiteral("Home"), xtream(QStringLiteral("Home"), panel, true));
    load.run(providers);

    // Three reports for each of the three stages: "all" at 0 opens it, the source's own report
    // follows, and "all" at 100 with the complete flag closes it. The stages run in the order
    // channels, vod, series.
    const std::vector<LoadProgress> expected{
        lp(DataType::channels, "all", 0), lp(DataType::channels, "Home", 100), lp(DataType::channels, "all", 100, true),
        lp(DataType::vod, "all", 0),      lp(DataType::vod, "Home", 100),      lp(DataType::vod, "all", 100, true),
        lp(DataType::series, "all", 0),   lp(DataType::series, "Home", 100),   lp(DataType::series, "all", 100, true)};
    EXPECT_EQ(load.progress(), expected);
    EXPECT_EQ(load.window.globals->p.vodCats.find(QStringLiteral("Home"))->size(), 3);
    // The size counts category lists, not channels: 30 channels spread over 3 categories give 3.
    EXPECT_EQ(load.window.globals->p.chans.find(QStringLiteral("Home"))->size(), 3);
}

// A source without movies still belongs to the total that the percentage is taken from, although
// it sends no vod report of its own.
TEST(StagedLoading, TheVodStageCountsEverySourceOfTheLoad)
{
    peers::XtreamPanel panel;
    panel.start();
    Load load;
    ProviderRegistry providers;
    // Both sources point to the same panel and differ in name and in the vod flag, so a difference
    // in their reports comes from the flag.
    providers.insertOrAssign(QStringLiteral("Films"), xtream(QStringLiteral("Films"), panel, true));
    providers.insertOrAssign(QStringLiteral("Live"), xtream(QStringLiteral("Live"), panel, false));
    load.run(providers);
    std::vector<LoadProgress> vod;
    for (const LoadProgress& p : load.progress())
        if (p.dataType == DataType::vod)
            vod.push_back(p);
    // Two sources are in the load, so finishing "Films" gives 1 of 2, which is 50 percent. "Live"
    // adds no line, and the closing report brings the stage to 100.
    EXPECT_EQ(vod, (std::vector<LoadProgress>{lp(DataType::vod, "all", 0), lp(DataType::vod, "Films", 50),
                                              lp(DataType::vod, "all", 100, true)}));
    // Movies and series off: the source's channels still come, in the channels stage.
    EXPECT_TRUE(load.window.globals->p.chans.find(QStringLiteral("Live")));
}

// The sources need no fetching, so the virtual time that passes comes from the loader's own
// pauses. The batches are A and B, then C and D, then E: if the first reports at t, the others
// follow at t + 100 and t + 200 ms. driveUntil moves the clock in steps of 10 ms, and both
// expected pauses are multiples of that, so exact comparison works.
TEST(StagedLoading, FiveSourcesLoadTwoAtATimeWithPausesBetweenBatchesAndStages)
{
    Load load;
    ProviderRegistry providers;
    for (const char* name : {"A", "B", "C", "D", "E"})
        providers.insertOrAssign(QString::fromLatin1(name), plain(QString::fromLatin1(name)));
    load.run(providers);

    std::map<QString, std::int64_t> channelsAt;
    // Both times start at -1. If neither report came, their difference would be 0 and the check
    // for 250 would fail.
    std::int64_t channelsDone = -1;
    std::int64_t vodStart = -1;
    for (const Event& e : load.events) {
        // Leaves out the stage's own "all" reports, which would otherwise add a sixth entry to the
        // map.
        if (e.progress.dataType == DataType::channels && e.progress.providerName != QStringLiteral("all"))
            channelsAt[e.progress.providerName] = e.atMs;
        if (e.progress == lp(DataType::channels, "all", 100, true))
            channelsDone = e.atMs;
        if (e.progress == lp(DataType::vod, "all", 0))
            vodStart = e.atMs;
    }
    // Checked first because operator[] below would quietly insert a zero time for a source that
    // had not reported.
    ASSERT_EQ(channelsAt.size(), 5u);
    EXPECT_EQ(channelsAt[QStringLiteral("A")], channelsAt[QStringLiteral("B")]);
    EXPECT_EQ(channelsAt[QStringLiteral("C")] - channelsAt[QStringLiteral("A")], 100);
    EXPECT_EQ(channelsAt[QStringLiteral("D")], channelsAt[QStringLiteral("C")]);
    EXPECT_EQ(channelsAt[QStringLiteral("E")] - channelsAt[QStringLiteral("C")], 100);
    // The pause between two stages is longer than the one between batches, and runs from the
    // closing report of channels to the opening one of vod.
    EXPECT_EQ(vodStart - channelsDone, 250);
    // Sources that have nothing to load still take the run through its last stage.
    EXPECT_EQ(load.events.back().progress, lp(DataType::series, "all", 100, true));
}

// One row of the table: the category's id, its name and the expected answer. `name` labels the
// row.
struct NameCase {
    const char* name;
    const char* id;
    const char* category;
    bool meaningful;
};

class MeaningfulNames : public testing::TestWithParam<NameCase> {};

TEST_P(MeaningfulNames, SayWhetherACategoryNameTellsAnything)
{
    const NameCase& row = GetParam();
    EXPECT_EQ(StagedLoader::isMeaningfulCategoryName(QString::fromUtf8(row.id), QString::fromUtf8(row.category)),
              row.meaningful);
}

// A name tells nothing when it is empty, repeats the id, is the word "Category" followed by the id
// in either letter case, or is the fixed unknown text. The last row marks the border:
// "Categoryless" starts with the same word but is a name of its own.
INSTANTIATE_TEST_SUITE_P(StagedLoading, MeaningfulNames,
                         testing::Values(NameCase{"Sport", "4", "Sport", true},
                                         NameCase{"Country", "9", "Deutschland", true},
                                         NameCase{"Empty", "4", "", false}, NameCase{"EqualToId", "12", "12", false},
                                         NameCase{"CategoryNumber", "12", "Category 12", false},
                                         NameCase{"CategoryUpper", "12", "CATEGORY 12", false},
                                         NameCase{"UnknownId", "12", "Unknown Category ID", false},
                                         NameCase{"CategoryWithoutBlank", "12", "Categoryless", true}),
                         test::CaseName());

// Keys each category by its own id, so key and record agree. An id given twice would keep the
// later entry, because insertOrAssign replaces.
CategoryMap<XCategory> categoryTable(std::initializer_list<std::pair<const char*, const char*>> entries)
{
    CategoryMap<XCategory> out;
    for (const auto& [id, name] : entries)
        out.insertOrAssign(QString::fromLatin1(id),
                           XCategory{QString::fromLatin1(id), QString::fromLatin1(name), 0, QStringLiteral("Home")});
    return out;
}

// Recovery is wanted when more than half of a source's category names are placeholders, or when
// there are no categories. Three of four is enough; two of four is not.
TEST(StagedLoading, CategoriesMostlyWithPlaceholderNamesAreFetchedOnceMoreAndRenamed)
{
    peers::XtreamPanelOptions options;
    // Gives the panel ids 1 to 4, the same ids as in the tables below, so that its reply can
    // rename the stored categories.
    options.sizes.categories = 4;
    peers::XtreamPanel panel(options);
    panel.start();
    Load load;
    StagedLoader& loader = load.window.pipeline->staged;
    Globals& globals = *load.window.globals;

    // "News" is the one real name. The other three show the placeholder forms: the word with the
    // id, the id alone and the unknown text.
    globals.p.cats.insertOrAssign(
        QStringLiteral("Home"),
        categoryTable({{"1", "News"}, {"2", "Category 2"}, {"3", "3"}, {"4", "Unknown Category ID"}}));
    EXPECT_TRUE(loader.needsLiveCategoryRecovery(QStringLiteral("Home")));
    globals.p.vodCats.insertOrAssign(QStringLiteral("Home"),
                                     categoryTable({{"1", "Drama"}, {"2", "Comedy"}, {"3", "3"}, {"4", "Category 4"}}));
    // Exactly half are placeholders here, ids 3 and 4, and half does not count as mostly.
    EXPECT_FALSE(loader.needsVodCategoryRecovery(QStringLiteral("Home")));
    EXPECT_TRUE(loader.needsSeriesCategoryRecovery(QStringLiteral("Home")));  // none at all

    bool done = false;
    // The details are taken by value because the argument below is a member of a temporary, which
    // is gone once this statement ends, while the coroutine still needs it across its wait.
    auto task = [](StagedLoader& l, ProviderDetails d, bool& flag) -> QCoro::Task<> {
        co_await l.recoverLiveCategories(QStringLiteral("Home"), d);
        flag = true;
    }(loader, xtream(QStringLiteral("Home"), panel, true).details, done);
    ASSERT_TRUE(test::driveUntil(load.window.clock, [&] { return done; }));
    EXPECT_EQ(panel.countRequests("get_live_categories"), 1u);
    // Looked up after the recovery, so the reference is to the table as it stands then.
    const CategoryMap<XCategory>& renamed = *globals.p.cats.find(QStringLiteral("Home"));
    EXPECT_EQ(renamed.find(QStringLiteral("2"))->storedName, QStringLiteral("Live 2"));
    EXPECT_EQ(renamed.find(QStringLiteral("4"))->storedName, QStringLiteral("Live 4"));
    // The fetched names count as meaningful, so the same check now declines another recovery.
    EXPECT_FALSE(loader.needsLiveCategoryRecovery(QStringLiteral("Home")));
}

class TunerAndPlaylistStages : public testing::Test {
protected:
    TunerAndPlaylistStages() : load(options()) {}
    // Starts the host first, because the port it listens on goes into the options. It is called
    // while the fixture's members are still being built and may touch `host` but not `load`.
    CategoryDataProcessorOptions options()
    {
        host.start();
        CategoryDataProcessorOptions o;
        // The tuner's web server answers on port 80 of its address; the seam maps loopback's to the stand-in.
        o.worker.tunerEndpoints.mapLoopback(QHostAddress(QStringLiteral("127.0.0.1")), 80,
                                            static_cast<quint16>(host.port()));
        // Nothing answers HTTPS there: the cloud list cannot name the device.
        o.worker.hdhomerunDiscoveryUrl = QStringLiteral("https://127.0.0.1:%1/discover").arg(host.port());
        return o;
    }
    // Sets no address or playlist, so the device id is what makes this source a tuner.
    static Provider tuner(const char* device)
    {
        Provider p;
        p.details.name = QStringLiteral("Tuner");
        p.details.hdhomerunId = QString::fromLatin1(device);
        return p;
    }
    // Must be declared before `load`: members are built in this order, and the initializer of
    // `load` calls options(), which starts the host.
    peers::PlaylistHost host;
    Load load;
};

// Two loads run on one window: a device that the map knows, then one that neither the map nor the
// cloud list can place.
TEST_F(TunerAndPlaylistStages, ALineupBecomesChannelsNumberedFrom1001AndAnUnknownDeviceOneEmptyCategory)
{
    // The middle entry has no URL and is dropped without using up a number, so the two that remain
    // are 1001 and 1002 with no gap.
    host.setDocument("/lineup.json",
                     R"([{"GuideNumber":"2.1","GuideName":"KTWO","URL":"http://x/2"},{"GuideName":"NoUrl"},
                        {"GuideNumber":"4.1","GuideName":"KFOUR","URL":"http://x/4"}])",
                     "application/json");
    load.window.globals->hdhomerunMap = Json::parse(R"({"1050ABCD":{"LocalIP":"127.0.0.1"}})");
    ProviderRegistry known;
    known.insertOrAssign(QStringLiteral("Tuner"), tuner("1050ABCD"));
    load.run(known);
    const auto& lists = *load.window.globals->p.chans.find(QStringLiteral("Tuner"));
    const std::vector<XChannel>& channels = *lists.find(QStringLiteral("1"));
    ASSERT_EQ(channels.size(), 2u);
    EXPECT_EQ(channels[0].streamId, 1001);
    EXPECT_EQ(channels[1].streamId, 1002);

    // A fresh registry with a new source name, so the second load's result stands beside the first
    // one's under "Other".
    ProviderRegistry unknown;
    Provider other = tuner("FFFF0000");
    other.details.name = QStringLiteral("Other");
    unknown.insertOrAssign(QStringLiteral("Other"), other);
    load.run(unknown);
    const CategoryMap<XCategory>& cats = *load.window.globals->p.cats.find(QStringLiteral("Other"));
    ASSERT_EQ(cats.size(), 1);
    EXPECT_EQ(cats.find(QStringLiteral("1"))->storedName, QStringLiteral("HDHomeRun Channels"));
    // Still one request after both loads: the known device's. The unknown device has no address to
    // ask.
    EXPECT_EQ(host.countRequests("/lineup.json"), 1u);
}

// Three loads of the same source: one good, one answered with 404, one good again. The stored
// lists and the remembered error are checked separately, because after a failure the lists alone
// look like a success.
TEST_F(TunerAndPlaylistStages, APlaylistThatFailsChangesNothingAndItsFailureIsKnownUntilALoadSucceeds)
{
    host.setDocument("/list.m3u", "#EXTM3U\n#EXTINF:-1 group-title=\"News\",Alpha\nhttp://h/a\n");
    ProviderRegistry providers;
    Provider list;
    list.details.name = QStringLiteral("List");
    list.details.m3uUrl = QString::fromStdString(host.baseUrl() + "/list.m3u");
    providers.insertOrAssign(QStringLiteral("List"), list);
    load.run(providers);
    ASSERT_TRUE(load.window.globals->p.chans.find(QStringLiteral("List")));
    // A snapshot of the whole stored catalogue as JSON, so that a change to a part nobody thought
    // of would show as well.
    const Json before = load.window.globals->p.toJson();
    const CategoryDataProcessor& processor = load.window.pipeline->processor;
    EXPECT_FALSE(processor.lastFetchError(QStringLiteral("List")));

    peers::PeerFaults missing;
    missing.status = 404;
    // The fault takes the place of the document set for this path. The document itself stays, so
    // that lifting the fault is enough to bring the playlist back.
    host.setFaults("/list.m3u", missing);
    load.run(providers);
    EXPECT_EQ(load.window.globals->p.toJson(), before);
    // A refresh that kept the old lists must still be told as failed.
    EXPECT_TRUE(processor.lastFetchError(QStringLiteral("List")));

    // Default faults restore the normal answer, and the successful load that follows clears the
    // remembered error.
    host.setFaults("/list.m3u", peers::PeerFaults{});
    load.run(providers);
    EXPECT_FALSE(processor.lastFetchError(QStringLiteral("List")));
}

}  // namespace
}  // namespace korvid
