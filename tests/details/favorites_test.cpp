// The favourites manager: category order, one channel of one source per favourite, changes stored at once and
// merged with other windows', and the grid's columns.
#include "app/details/favorites.h"
#include "app/foundation/favorite_channels.h"
#include "tests/details/details_fixture.h"
#include "tests/support/case_names.h"

namespace korvid::test {
namespace {

using details::Favorites;
using details::FavoritesHighlight;

struct OrderRow {
    const char* name;
    QStringList names;
    QStringList expected;
};

class CategoryOrder : public testing::TestWithParam<OrderRow> {};

TEST_P(CategoryOrder, SortsByCodeAndSendsAFirstAdultNameLast)
{
    EXPECT_EQ(details::sortedCategoryNames(GetParam().names), GetParam().expected);
}

// Sorting by character code puts capitals before small letters, so Sports precedes news. Then the
// adult name at the front, in whatever case, moves to the end. In the second row the sorted order
// is ADULT, Adult 2, Kids, and only ADULT moves, so Adult 2 stays ahead of Kids.
INSTANTIATE_TEST_SUITE_P(
    Names, CategoryOrder,
    testing::Values(
        OrderRow{"AdultFirstGoesLast",
                 {QStringLiteral("Sports"), QStringLiteral("Adult Movies"), QStringLiteral("news")},
                 {QStringLiteral("Sports"), QStringLiteral("news"), QStringLiteral("Adult Movies")}},
        OrderRow{"OnlyTheFirstMoves",
                 {QStringLiteral("Kids"), QStringLiteral("Adult 2"), QStringLiteral("ADULT")},
                 {QStringLiteral("Adult 2"), QStringLiteral("Kids"), QStringLiteral("ADULT")}},
        OrderRow{"NoAdult", {QStringLiteral("b"), QStringLiteral("A")}, {QStringLiteral("A"), QStringLiteral("b")}}),
    CaseName());

// Source A has channels 1 to 20 and source B has only channel 7. Both use category id 1 with the
// same name, so the ids overlap and only the source name tells the two channels 7 apart.
class FavoritesPage : public testing::Test, public DetailsWindow {
protected:
    FavoritesPage()
    {
        for (const QString& name : {QStringLiteral("A"), QStringLiteral("B")}) {
            Provider provider;
            provider.details.name = name;
            globals.pds.insertOrAssign(name, provider);
            XCategory category;
            category.categoryId = QStringLiteral("1");
            category.storedName = QStringLiteral("News");
            globals.p.cats[name].insertOrAssign(QStringLiteral("1"), category);
        }
        for (qint64 id = 1; id <= 20; ++id)
            globals.p.chans[QStringLiteral("A")][QStringLiteral("1")].push_back(channel(id));
        globals.p.chans[QStringLiteral("B")][QStringLiteral("1")].push_back(channel(7));
    }
    static XChannel channel(qint64 id)
    {
        XChannel c;
        c.streamId = id;
        c.name = QStringLiteral("Channel %1").arg(id);
        return c;
    }
    // The page reads the channels when it is built, so a test must finish changing them before
    // this call. It returns once the grouping has ended; before that the counts and indexes would
    // be incomplete.
    Favorites& open()
    {
        page = new Favorites(services());
        kit->navigator().pushPageRoute(page, QStringLiteral("/favorites"));
        idle(20);
        EXPECT_TRUE(waitUntil([this] { return !page->isLoading(); })) << "the channels were never grouped";
        return *page;
    }
    void tap(Qt::Key key) { KitWindow::key(key); }
    // Reads the preferences instead of the page, so it shows what was really saved. A key that was
    // never written counts as an empty list.
    std::vector<XChannelHistory> stored()
    {
        std::vector<XChannelHistory> result;
        const Json list = Json::parse(prefs.getString(kFavoritesKey, QStringLiteral("[]")).toStdString());
        for (const Json& entry : list)
            result.push_back(XChannelHistory::fromJson(entry));
        return result;
    }

    QPointer<Favorites> page;
};

TEST_F(FavoritesPage, EqualIdsOfTwoSourcesAreListedAndToggledApart)
{
    Favorites& favorites = open();
    EXPECT_EQ(favorites.channelCount(), 21) << "channel 7 of B is a channel of its own";
    tap(Qt::Key_Right);
    ASSERT_EQ(favorites.highlight(), FavoritesHighlight::Grid);
    // The first Right moved from the categories into the grid at index 0. Six more reach index 6,
    // which is A's channel 7.
    for (int n = 0; n < 6; ++n)
        tap(Qt::Key_Right);
    ASSERT_EQ(favorites.channelIndex(), 6);
    tap(Qt::Key_Return);
    const auto& channels = favorites.selectedChannels();
    const auto isB7 = [](const ExtendedChannelInfo& c) {
        return c.providerName == u"B" && c.channel.streamId == 7;
    };
    const auto b7 = std::find_if(channels.begin(), channels.end(), isB7);
    ASSERT_NE(b7, channels.end());
    EXPECT_TRUE(favorites.isFavorite(channels[6]));
    EXPECT_FALSE(favorites.isFavorite(*b7)) << "A's channel 7 was chosen, not B's";
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored()[0].providerName, QStringLiteral("A"));
    // Choosing a favourite also stores the switch that limits the view to favourites.
    EXPECT_TRUE(prefs.getBool(Favorites::kShowFavoritesOnly));
}

TEST_F(FavoritesPage, AToggleInAnotherWindowSurvivesAToggleHere)
{
    Favorites& favorites = open();
    // A second set of preferences over the same store plays the other window. It adds its
    // favourite after the page has opened, so the page must merge with the stored list; writing
    // back only what it knew would lose B's channel.
    glaze::Preferences otherPrefs(store);
    Globals other(clock, otherPrefs);
    addFavorite(other, XChannelHistory{QStringLiteral("B"), QStringLiteral("1"), 0, channel(7)});
    tap(Qt::Key_Right);
    tap(Qt::Key_Return);
    const auto list = stored();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(isFavorite(list, {QStringLiteral("B"), 7}));
    EXPECT_TRUE(isFavorite(list, {QStringLiteral("A"), 1}));
    EXPECT_TRUE(favorites.isFavorite(favorites.selectedChannels()[0]));
}

// Select All covers both sources, 20 + 1 = 21 channels. Pressing it again when everything is
// selected clears the list, and both results are in the store without the page being closed.
TEST_F(FavoritesPage, ABulkActionIsStoredAtOnce)
{
    Favorites& favorites = open();
    tap(Qt::Key_Right);
    tap(Qt::Key_Up);
    ASSERT_EQ(favorites.highlight(), FavoritesHighlight::SelectAll);
    tap(Qt::Key_Return);
    EXPECT_EQ(stored().size(), 21u);
    EXPECT_TRUE(favorites.allSelected());
    tap(Qt::Key_Return);
    EXPECT_TRUE(stored().empty());
}

TEST_F(FavoritesPage, APageClosedWhileItsChannelsAreGroupedGroupsNoMore)
{
    // Enough channels for the grouping to pause between runs.
    for (qint64 id = 100; id < 300'000; ++id)
        globals.p.chans[QStringLiteral("A")][QStringLiteral("1")].push_back(channel(id));
    auto* closing = new Favorites(services());
    // The test means something only if the grouping is still under way when the page is deleted.
    ASSERT_TRUE(closing->isLoading()) << "the grouping did not pause: nothing is left to stop";
    delete closing;
    // Gives a grouping that was wrongly left running the time to resume and touch the deleted
    // page.
    idle(50);
    Favorites& favorites = open();
    // Ids 100 to 299'999 are 299'900 channels; with A's first 20 and B's single one that makes
    // 299'921.
    EXPECT_EQ(favorites.channelCount(), 299'921);
    // The equally named categories of the two sources are joined into one.
    ASSERT_EQ(favorites.categoryNames().size(), 1);
    // A has 299'920 channels, so its last one stands at index 299'919 and B's channel follows it.
    EXPECT_EQ(favorites.selectedChannels()[299'919].channel.streamId, 299'999) << "A's last run is grouped, B's follow";
}

TEST_F(FavoritesPage, NineColumnsAtTheWindowsWidthAndRightStopsAtTheNinth)
{
    Favorites& favorites = open();
    ASSERT_EQ(favorites.width(), 1280);
    EXPECT_EQ(favorites.columns(), 9);
    tap(Qt::Key_Right);
    // Twelve presses are more than the row holds, so the index must stop at 8 and not run on into
    // the next row.
    for (int n = 0; n < 12; ++n)
        tap(Qt::Key_Right);
    EXPECT_EQ(favorites.channelIndex(), 8);
    tap(Qt::Key_Down);
    EXPECT_EQ(favorites.channelIndex(), 17);
    // The 21 channels fill two rows of nine and leave three in the last, indexes 18 to 20. Below
    // index 17 would be 26, which does not exist, so the highlight stays where it is.
    tap(Qt::Key_Down);
    EXPECT_EQ(favorites.channelIndex(), 17) << "no tile below";
}

}  // namespace
}  // namespace korvid::test
