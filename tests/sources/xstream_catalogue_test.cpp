// The catalogue of an Xtream source, downloaded from the stand-in panel and read into records.
#include "tests/sources/sources_test_support.h"

#include "tests/support/test_environment.h"

#include <gtest/gtest.h>

#include <set>

namespace korvid {
namespace {

using test::runTask;

// Downloads lists and details from one local panel and checks the records parsed from them. Each
// fetch is a task that runTask drives to its end; the path of the file it yields then goes to the
// matching parser. The panel is started once and shared by the suite, while the harness with its
// fetch and parse contexts is new for each test. The sizes below fix the expected ids, categories
// and counts, so the checks are computed from them.
constexpr int kChannels = 50'000;
// Divides the item counts evenly: 250 channels, 250 movies and 25 series per category before
// broken items are taken out.
constexpr int kCategories = 200;
constexpr int kMovies = 50'000;
constexpr int kSeries = 5'000;
// Ids count from 1, so this channel falls in category (777 - 1) % 200 + 1 = 177.
constexpr int kBrokenChannel = 777;
constexpr int kBrokenMovie = 1'234;

// One big panel for the whole suite: generating its replies is the expensive part.
class XStreamCatalogueTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        peers::XtreamPanelOptions options;
        options.sizes.channels = kChannels;
        options.sizes.categories = kCategories;
        options.sizes.movies = kMovies;
        options.sizes.series = kSeries;
        options.sizes.malformedChannels = {kBrokenChannel};
        options.sizes.malformedMovies = {kBrokenMovie};
        panel = new peers::XtreamPanel(options);
        // The address is known only once the panel has started, and source() needs it, so this
        // must happen before the first test runs.
        baseUrl = panel->start();
    }
    static void TearDownTestSuite()
    {
        // The static pointer owns the panel, which therefore lives until the last test of the
        // suite has finished.
        delete panel;
        panel = nullptr;
    }

    ProviderDetails source() const { return test::panelSource(*panel, baseUrl); }

    static peers::XtreamPanel* panel;
    static std::string baseUrl;
    test::SourcesHarness h;
};

peers::XtreamPanel* XStreamCatalogueTest::panel = nullptr;
std::string XStreamCatalogueTest::baseUrl;

// Items are dealt to categories in turn, so each category's list must hold ids c, c + 200, c + 400, ...
template <typename Lists, typename IdOf>
void expectReplyOrder(const Lists& lists, int total, int skipped, IdOf idOf)
{
    ASSERT_EQ(lists.size(), kCategories);
    qsizetype count = 0;
    // Items 1 to 200 open the categories in turn, so in reply order the lists come out keyed 1, 2,
    // 3 and so on.
    int expectedCategory = 1;
    for (const auto& [categoryId, items] : lists) {
        EXPECT_EQ(categoryId, QString::number(expectedCategory));
        qint64 previous = 0;
        for (const auto& item : items) {
            const qint64 id = idOf(item);
            // Strictly rising ids rule out both a changed order and a repeated item; starting from
            // 0 lets id 1 pass.
            EXPECT_GT(id, previous);
            // For example, id 203 gives (203 - 1) % 200 + 1 = 3, so it belongs in the third list.
            EXPECT_EQ((id - 1) % kCategories + 1, expectedCategory);
            previous = id;
        }
        count += static_cast<qsizetype>(items.size());
        ++expectedCategory;
    }
    // An item lost beyond the skipped ones shows up here: 50,000 channels with one broken must
    // leave 49,999.
    EXPECT_EQ(count, total - skipped);
}

TEST_F(XStreamCatalogueTest, LiveChannelsInReplyOrderSkippingTheBrokenOne)
{
    const auto file = runTask(XStreamUtils::getLiveChannelsFile(h.fetch, source()));
    // Capturing starts after the download, so the log holds what was written from the parse
    // onwards.
    test::CapturedOutput output;
    const auto lists = XStreamUtils::parseLiveChannelsFromFile(h.parse, file.path);
    const QString log = output.take();
    expectReplyOrder(lists, kChannels, 1, [](const XChannel& c) { return c.streamId; });
    // find() leads straight to the list of category 177, the one the broken channel would have
    // joined.
    const auto& holder = *lists.find(QString::number((kBrokenChannel - 1) % kCategories + 1));
    for (const XChannel& channel : holder) {
        EXPECT_NE(channel.streamId, kBrokenChannel);
    }
    // The log line quotes the rejected item from its first character, which identifies it by its
    // num.
    EXPECT_TRUE(log.contains(QStringLiteral(R"(Error parsing channel item: {"num":%1,)").arg(kBrokenChannel)))
        << log.toStdString();
    const XChannel& first = lists.begin()->second.front();
    EXPECT_EQ(first.name, QStringLiteral("Channel 1"));
    EXPECT_EQ(first.epgChannelId, QStringLiteral("ch1.tv"));
    EXPECT_EQ(first.tvArchive, 1);
    EXPECT_EQ(first.tvArchiveDuration, 7);
}

TEST_F(XStreamCatalogueTest, MoviesInReplyOrderSkippingTheBrokenOne)
{
    const auto file = runTask(XStreamUtils::getVodStreamsFile(h.fetch, source()));
    const auto lists = XStreamUtils::parseVodStreamsFromFile(h.parse, file.path);
    // Movie ids are text and start at 100001, so taking off 100000 brings them back to the 1-based
    // numbers that expectReplyOrder works with.
    expectReplyOrder(lists, kMovies, 1, [](const XStream& m) { return m.streamId.toLongLong() - 100000; });
    const XStream& first = lists.begin()->second.front();
    EXPECT_EQ(first.containerExtension, QStringLiteral("mp4"));
    EXPECT_DOUBLE_EQ(first.rating, 7.5);
    EXPECT_EQ(first.added, 1700000001);
}

TEST_F(XStreamCatalogueTest, SeriesInReplyOrder)
{
    const auto file = runTask(XStreamUtils::getSeriesStreamsFile(h.fetch, source()));
    const auto lists = XStreamUtils::parseSeriesStreamsFromFile(h.parse, {file.path, QStringLiteral("Panel")});
    // Series ids start at 200001. None is malformed, so nothing may be skipped.
    expectReplyOrder(lists, kSeries, 0, [](const XSeriesInfo& s) { return s.seriesId.toLongLong() - 200000; });
    const XSeriesInfo& first = lists.begin()->second.front();
    EXPECT_EQ(first.backdropPath, QStringList{QStringLiteral("http://127.0.0.1/backdrop/1.jpg")});
    EXPECT_EQ(first.lastModified, 1700000000);
}

TEST_F(XStreamCatalogueTest, CategoriesOfEveryKindFeedTheNameCache)
{
    const struct {
        // The details are passed by value, so the coroutine keeps its own copy even though
        // source() returns a temporary.
        QCoro::Task<simple_http_cache::CachedFileInfo> (*fetch)(XtreamFetchContext&, ProviderDetails);
        const char* prefix;
    } kinds[] = {{&XStreamUtils::getLiveCategoriesFile, "Live"},
                 {&XStreamUtils::getVodCategoriesFile, "Movies"},
                 {&XStreamUtils::getSeriesCategoriesFile, "Series"}};
    for (const auto& kind : kinds) {
        // The three kinds use the same ids 1 to 200 and the parser is not told the kind here. A
        // shared name cache could hand the name Live 1 to movie category 1, so each kind starts
        // with a new harness.
        test::SourcesHarness fresh;
        const auto file = runTask(kind.fetch(fresh.fetch, source()));
        const auto cats = XStreamUtils::parseCategoriesFromFile(fresh.parse, {file.path, QStringLiteral("Panel")});
        ASSERT_EQ(cats.size(), kCategories) << kind.prefix;
        const XCategory& last = *cats.find(QString::number(kCategories));
        EXPECT_EQ(last.storedName, QStringLiteral("%1 %2").arg(QLatin1String(kind.prefix)).arg(kCategories));
        EXPECT_EQ(last.providerName, QStringLiteral("Panel"));
        EXPECT_EQ(fresh.names.getCachedCategoryName(QStringLiteral("1"), QStringLiteral("Panel")),
                  QStringLiteral("%1 1").arg(QLatin1String(kind.prefix)));
    }
}

TEST_F(XStreamCatalogueTest, DetailsDownloadAndParse)
{
    const auto seriesFile = runTask(XStreamUtils::getSeriesInfoFile(h.fetch, source(), QStringLiteral("200007")));
    const std::optional<XSeries> series = XStreamUtils::parseSeriesInfoFromFile(h.parse, seriesFile.path);
    ASSERT_TRUE(series.has_value());
    EXPECT_EQ(series->seasons.size(), 2u);
    EXPECT_EQ(series->episodes.size(), 2);
    EXPECT_EQ(series->info.seriesId, QStringLiteral("200007"));

    const auto vodFile = runTask(XStreamUtils::getVodInfoFile(h.fetch, source(), QStringLiteral("100003")));
    const std::optional<XVodInfo> movie = XStreamUtils::parseVodInfoFromFile(h.parse, vodFile.path);
    ASSERT_TRUE(movie.has_value());
    // The id is a number here, while the request took it as text.
    EXPECT_EQ(movie->movieData.streamId, 100003);
}

TEST_F(XStreamCatalogueTest, DownloadLogLinesHideTheCredentials)
{
    ProviderDetails s = source();
    test::CapturedOutput output;
    runTask(XStreamUtils::getLiveCategoriesFile(h.fetch, s));
    // The & in the id must be encoded, or the server would read b as a separate parameter.
    runTask(XStreamUtils::getSeriesInfoFile(h.fetch, s, QStringLiteral("a&b")));
    const QString log = output.take();
    EXPECT_TRUE(log.contains(QStringLiteral("Fetching XStream live categories (URL: ")));
    EXPECT_TRUE(log.contains(QStringLiteral("Fetching XStream series info (URL: ")));
    EXPECT_TRUE(log.contains(QStringLiteral("username=****&password=****")));
    // The closing bracket shows that the id ends the address; it stays readable while user and
    // password are masked.
    EXPECT_TRUE(log.contains(QStringLiteral("series_id=a%26b)")));
    EXPECT_FALSE(log.contains(QStringLiteral("password=") + s.password));
    // The panel saw the id encoded.
    const auto requests = panel->requests();
    // The panel is shared with the other tests, so the request is searched for instead of being
    // expected at a fixed place.
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [](const peers::PeerRequest& r) {
        return r.target.find("series_id=a%26b") != std::string::npos;
    }));
}

TEST_F(XStreamCatalogueTest, FailedDownloadThrows)
{
    ProviderDetails wrong = source();
    // Requests now go to /missing/player_api.php, below a path the panel does not serve.
    wrong.url = QString::fromStdString(baseUrl) + QStringLiteral("/missing");
    EXPECT_ANY_THROW(runTask(XStreamUtils::getLiveChannelsFile(h.fetch, wrong)));
}

}  // namespace
}  // namespace korvid
