// The cache-first start against the worker: both read the same stored replies with the same readers and rules, so a
// start from the replies a network load left gives that load's records, whatever shape the replies have.
#include "app/catalogue/fast_startup.h"
#include "tests/catalogue/window_fixture.h"
#include "tests/peers/playlist_host.h"
#include "tests/peers/xtream_panel.h"
#include "tests/support/case_names.h"

#include "glaze/guarded_task.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace korvid {
namespace {

using Window = test::CatalogueWindow<glaze::SystemClock>;

// One form the stored replies can take. The network load and the cached start both read it, so a
// case needs no expected records of its own.
struct StoredReplies {
    const char* name;
    bool adultFilter;
    std::set<int> refused;  // positions in each item list written so that the readers refuse them
    peers::SeriesShape seriesShape;
};

class CachedStart : public testing::TestWithParam<StoredReplies> {
protected:
    void SetUp() override
    {
        peers::XtreamPanelOptions options;
        options.sizes.channels = 40;
        options.sizes.categories = 4;
        options.sizes.movies = 30;
        options.sizes.series = 12;
        // The same positions are spoilt in all three lists, so they must lie within the shortest,
        // which has 12 series.
        options.sizes.malformedChannels = GetParam().refused;
        options.sizes.malformedMovies = GetParam().refused;
        options.sizes.malformedSeries = GetParam().refused;
        options.sizes.seriesShape = GetParam().seriesShape;
        panel = std::make_unique<peers::XtreamPanel>(options);
        panel->start();
        peers::PlaylistHostOptions playlistOptions;
        playlistOptions.entries = 25;
        playlistOptions.groups = 3;
        host = std::make_unique<peers::PlaylistHost>(playlistOptions);
        host->start();

        Provider xtream;
        xtream.details.name = QStringLiteral("Panel");
        xtream.details.url = QString::fromStdString(panel->baseUrl());
        xtream.details.username = QStringLiteral("user");
        xtream.details.password = QStringLiteral("pass");
        // Only the panel source has this switched on here, which is why the test loads films and
        // series for it alone.
        xtream.details.vodEnabled = true;
        xtream.details.adultFilter = GetParam().adultFilter;
        Provider playlist;
        playlist.details.name = QStringLiteral("List");
        playlist.details.m3uUrl = QString::fromStdString(host->playlistUrl());
        registry.insertOrAssign(xtream.details.name, xtream);
        registry.insertOrAssign(playlist.details.name, playlist);
    }

    // The catalogue's parts by source ("cats/Panel", ...), each part's records in order.
    static std::map<std::string, Json> partsBySource(const Globals& globals)
    {
        std::map<std::string, Json> parts;
        const Json catalogue = globals.p.toJson();
        for (const auto& [field, sources] : catalogue.items()) {
            // Fields that are not objects have no sources to split by and are left out of the
            // comparison.
            if (!sources.is_object())
                continue;
            // Splitting by source gives keys such as "cats/Panel", so a failed comparison points
            // to the part that differs. It also leaves the order in which sources were loaded out
            // of account, while the order of records within a part still counts.
            for (const auto& [name, part] : sources.items())
                parts[field + "/" + name] = part;
        }
        return parts;
    }

    std::unique_ptr<peers::XtreamPanel> panel;
    std::unique_ptr<peers::PlaylistHost> host;
    ProviderRegistry registry;
};

TEST_P(CachedStart, ReadsTheStoredRepliesIntoTheRecordsTheWorkerMadeOfThem)
{
    // This load goes first because it fills the store that the second window reads from.
    Window fetched;
    fetched.registerSources(registry);
    test::runTask(fetched.pipeline->processor.processCategories(registry), 60'000);
    // Taken after the network load, as the mark against which the cached start is measured.
    const std::size_t requests = panel->requests().size() + host->requests().size();

    // A window with records of its own, so whatever it holds at the end was put there by the
    // cached start.
    Window cached;
    cached.registerSources(registry);
    // Declared after the window whose parts it is given, and therefore destroyed before it.
    FastStartup start(*cached.globals, nullptr, *cached.pipeline,
                      [](QCoro::Task<> task) { glaze::startGuarded(std::move(task), {}); }, {});
    for (const auto& [name, provider] : registry)
        EXPECT_TRUE(test::runTask(start.loadCachedCategoriesAndChannels(name, provider.details))) << name.toStdString();
    EXPECT_TRUE(test::runTask(
        start.loadCachedVodAndSeries(QStringLiteral("Panel"), registry.find(QStringLiteral("Panel"))->details)));

    // Without this check a start that quietly fetched everything again would also produce equal
    // records.
    EXPECT_EQ(panel->requests().size() + host->requests().size(), requests) << "read from the stored replies only";
    const std::map<std::string, Json> expected = partsBySource(*fetched.globals);
    // Two empty catalogues would compare equal, so the comparison below proves something only once
    // the first is known to hold parts.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(partsBySource(*cached.globals), expected);
}

// With positions 2 and 7 refused, both paths must skip the same items and keep the rest in the
// same order. The two last shapes wrap or group the series, which both must unpack alike.
INSTANTIATE_TEST_SUITE_P(
    Replies, CachedStart,
    testing::Values(StoredReplies{"Plain", false, {}, peers::SeriesShape::List},
                    StoredReplies{"AdultFilterOn", true, {}, peers::SeriesShape::List},
                    StoredReplies{"RefusedItems", false, {2, 7}, peers::SeriesShape::List},
                    StoredReplies{"SeriesWrappedInData", false, {}, peers::SeriesShape::WrappedData},
                    StoredReplies{"SeriesGroupedByCategory", false, {}, peers::SeriesShape::Grouped}),
    test::CaseName());

}  // namespace
}  // namespace korvid
