// The live-TV sheet's two card rows over a fake playback side, offscreen, in virtual time: the recent channels with
// their pictures and programmes, the Plex chip's label, which action cards a channel gets, and what the cards do
// (favourites by source and channel, the track dialogs, clearing the history, multi-view, settings).
#include "app/foundation/channel_history.h"
#include "app/overlays/bottom_sheet/plex_source_label.h"
#include "app/overlays/bottom_sheet/sheet_card.h"
#include "app/overlays/bottom_sheet/sheet_text.h"
#include "app/overlays/bottom_sheet/live_top_section.h"
#include "app/widgets/get_cached_image.h"
#include "tests/overlays/live_sheet_fixture.h"
#include "tests/support/case_names.h"

#include <QImage>
#include <QLabel>

#include <nlohmann/json.hpp>

namespace korvid::overlays::test {
namespace {

// Seeds a channel history, opens the live sheet on its last entry, presses cards with Return and
// checks what the fake playback side, the toasts, the stored preferences and the host show
// afterwards. The last entry is the channel being played; the earlier ones fill the history row
// from newest to oldest, so three entries give Channel 2 on card 0 and Channel 1 on card 1. Action
// cards are located by label, and the index found in actionCards() is used for the row of widgets
// too.
class LiveCards : public LiveSheetFixture {};

TEST_F(LiveCards, FiftyEntriesGiveFortyNineCardsNewestFirstWithPictureAndProgrammeCutAt60)
{
    // The fake gives this programme for each channel it is asked about. Its 75-character title has
    // to arrive as exactly 60 characters, with no ellipsis.
    fake.programme = EpgProg{QString(75, u'x'), {}, 0, 1};
    LiveTVBottomSheetState* sheet = openChannel(50, 0);
    ASSERT_NE(sheet->historyRow(), nullptr);
    // The fiftieth entry is playing and gets no card. Card i shows Channel 49 - i: card 0 is
    // Channel 49, card 48 is Channel 1. The assert keeps the loop's indexes in range.
    ASSERT_EQ(sheet->historyRow()->count(), 49);
    for (int i = 0; i < 49; ++i) {
        const SheetCard* card = sheet->historyRow()->card(i);
        EXPECT_EQ(card->label(), QStringLiteral("Channel %1").arg(49 - i));
        EXPECT_EQ(card->subtitle(), QString(60, u'x'));
        EXPECT_NE(card->findChild<widgets::MovieIcon*>(), nullptr) << "card " << i << " has no picture";
    }
}

TEST_F(LiveCards, ReturnOnARecentChannelClosesTheSheetAndPlaysIt)
{
    LiveTVBottomSheetState* sheet = openChannel(3, 0);
    sheet->historyRow()->card(1)->setFocus();
    settle();
    window.press(Qt::Key_Return);
    settle();
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(host->isOpen());
    EXPECT_EQ(fake.launched, std::vector<QString>{QStringLiteral("Channel 1")});
}

// Two sources number their channels alike: a recent card plays its own entry's channel of its own source.
TEST_F(LiveCards, ARecentCardLaunchesTheChannelOfItsOwnSource)
{
    seedHistory(3);
    // Entry 1 is card 0, since entry 2 is the one playing. Its provider differs from
    // currentProviderName, so a launch that used the playing source would show up in launchedFrom.
    globals.channelHistory[1].providerName = QStringLiteral("Other");
    globals.channelHistory[1].channel.streamId = 1;
    globals.channelHistory[1].channel.name = QStringLiteral("Other 1");
    globals.currentProviderName = QStringLiteral("Local");
    playLive();
    auto* sheet = qobject_cast<LiveTVBottomSheetState*>(open(true));
    ASSERT_NE(sheet, nullptr);
    sheet->historyRow()->card(0)->setFocus();
    settle();
    window.press(Qt::Key_Return);
    settle();
    EXPECT_EQ(fake.launched, std::vector<QString>{QStringLiteral("Other 1")});
    EXPECT_EQ(fake.launchedFrom, std::vector<QString>{QStringLiteral("Other")});
}

// "Go Live" plays the channel of the source being played again; when that source no longer holds it, leaving
// timeshift plays the live address; with neither it says it failed instead of claiming live TV.
struct GoLiveCase {
    std::string name;
    bool channelFound;
    bool timeshiftLeft;
    // Launches are kept in fake.launched and not in calls, so an empty list means that timeshift
    // was not asked to end.
    QStringList calls;
    QString toast;
};

class GoLive : public LiveSheetFixture, public testing::WithParamInterface<GoLiveCase> {};

TEST_P(GoLive, ConfirmsOnlyWhatPlaysLive)
{
    const GoLiveCase& c = GetParam();
    // Forty-five seconds behind live is enough for the row to have a Go Live card; at twenty
    // seconds it has none, as the ActionRows table shows.
    fake.behindLive(45);
    fake.channelFound = c.channelFound;
    fake.acts = c.timeshiftLeft;
    LiveTVBottomSheetState* sheet = openChannel(2, 1);
    pressAction(*sheet, QStringLiteral("Go Live"));
    EXPECT_EQ(fake.launchedFrom, std::vector<QString>{QStringLiteral("Local")});
    EXPECT_EQ(fake.calls, c.calls);
    ASSERT_FALSE(toasts.isEmpty());
    EXPECT_EQ(toasts.back(), c.toast);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GoLive,
    testing::Values(GoLiveCase{"ChannelPlaysAgain", true, true, {}, QStringLiteral("Returned to live TV")},
                    GoLiveCase{"GoneChannelLeavesForTheLiveAddress",
                               false,
                               true,
                               {QStringLiteral("exitTimeshift")},
                               QStringLiteral("Returned to live TV")},
                    GoLiveCase{"NeitherSaysItFailed",
                               false,
                               false,
                               {QStringLiteral("exitTimeshift")},
                               QStringLiteral("Go live failed: the channel could not be started again")}),
    korvid::test::CaseName());

struct PlexLabelCase {
    std::string name;
    QString source;
    QString label;
};

class PlexLabels : public testing::TestWithParam<PlexLabelCase> {};

TEST_P(PlexLabels, Format)
{
    EXPECT_EQ(formatPlexProviderLabel(GetParam().source), GetParam().label);
}

// The two names that already say Plex stay as they are; the others get the prefix. The limit of 22
// counts the name without the prefix: 30 characters become 22 plus an ellipsis, exactly 22 stay
// whole. Markup is neither escaped nor removed.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlexLabels,
    testing::Values(
        PlexLabelCase{"EmptyIsPlex", QStringLiteral("Plex"), QStringLiteral("Plex")},
        PlexLabelCase{"PlexNamesStay", QStringLiteral("plex media server"), QStringLiteral("plex media server")},
        PlexLabelCase{"OthersGetThePrefix", QStringLiteral("living room"), QStringLiteral("Plex • living room")},
        PlexLabelCase{"ThirtyCharactersAreCutTo22", QString(30, u'a'),
                      QStringLiteral("Plex • ") + QString(22, u'a') + u'…'},
        PlexLabelCase{"TwentyTwoCharactersStay", QString(22, u'a'), QStringLiteral("Plex • ") + QString(22, u'a')},
        PlexLabelCase{"MarkupIsText", QStringLiteral("<b>B</b>"), QStringLiteral("Plex • <b>B</b>")}),
    korvid::test::CaseName());

TEST_F(LiveCards, APlexChannelsCardCarriesItsSourceChip)
{
    seedHistory(3);
    // With the provider name empty, the chip has to come from the category id set next. Entry 1 is
    // card 0; card 1 is left as seeded and shows that an ordinary channel gets no chip.
    globals.channelHistory[1].providerName.clear();
    globals.channelHistory[1].channel.categoryId = QStringLiteral("plex_live_s1_d2");
    playLive();
    auto* sheet = qobject_cast<LiveTVBottomSheetState*>(open(true));
    EXPECT_NE(sheet->historyRow()->card(0)->findChild<QWidget*>(QStringLiteral("PlexSourceChip")), nullptr);
    EXPECT_EQ(sheet->historyRow()->card(1)->findChild<QWidget*>(QStringLiteral("PlexSourceChip")), nullptr);
}

struct CardsCase {
    std::string name;
    int historyEntries;  // 0: no channel
    qint64 archiveDays;
    std::optional<qint64> secondsBehindLive;  // in timeshift
    QStringList labels;
};

class ActionRows : public LiveSheetFixture, public testing::WithParamInterface<CardsCase> {
public:
    // googletest sets the parameter before it constructs the fixture, so GetParam() can be used
    // here, and timeshift is in place before the sheet is built.
    ActionRows()
    {
        if (GetParam().secondsBehindLive)
            fake.behindLive(*GetParam().secondsBehindLive);
        live = fake.services();
    }
};

TEST_P(ActionRows, FollowTheChannelAndTimeshift)
{
    const CardsCase& c = GetParam();
    LiveTVBottomSheetState* sheet = nullptr;
    // openChannel() writes to the last history entry, which does not exist in an empty history, so
    // this case opens the sheet without it.
    if (c.historyEntries == 0) {
        playLive();
        sheet = qobject_cast<LiveTVBottomSheetState*>(open(true));
    } else {
        sheet = openChannel(c.historyEntries, c.archiveDays);
    }
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(actionLabels(*sheet), c.labels);
    EXPECT_EQ(sheet->actionRow()->count(), c.labels.size());

    // Each card draws its action's picture over its label (a long label wraps under it), each a picture of its own.
    std::vector<QImage> icons;
    for (int i = 0; i < sheet->actionRow()->count(); ++i) {
        SheetCard* card = sheet->actionRow()->card(i);
        // The copied area is 36 by 24, or 864 pixels, and more than 20 of them must be lighter
        // than gray 200 to count as a picture. The fixed rectangle ties the test to the card's
        // layout.
        const QImage icon = card->grab().toImage().copy(QRect(24, 5, 36, 24));
        int drawn = 0;
        for (int y = 0; y < icon.height(); ++y)
            for (int x = 0; x < icon.width(); ++x)
                drawn += qGray(icon.pixel(x, y)) > 200 ? 1 : 0;
        EXPECT_GT(drawn, 20) << card->label().toStdString() << " has no icon";
        for (const QImage& other : icons)
            EXPECT_NE(other, icon) << card->label().toStdString() << " draws another card's icon";
        icons.push_back(icon);
    }
}

// These five end each expected row, so the number in a case name is its own labels plus five:
// Search alone gives 6, the nine labels at 45 seconds behind give 14.
const QStringList kTail{QStringLiteral("Audio"), QStringLiteral("CC"), QStringLiteral("Multi-View"),
                        QStringLiteral("Clear History"), QStringLiteral("Settings")};

QStringList cards(QStringList head)
{
    return head + kTail;
}

// An archive brings the rewinds and the two show jumps. In timeshift the show jumps give way to
// forward and percentage jumps, and Go Live with the offset label appears at 45 seconds but not
// yet at 20.
INSTANTIATE_TEST_SUITE_P(
    Cases, ActionRows,
    testing::Values(
        CardsCase{"NoChannelHasSix", 0, 0, std::nullopt, cards({QStringLiteral("Search")})},
        CardsCase{"NoArchiveHasSeven", 2, 0, std::nullopt,
                  cards({QStringLiteral("Search"), QStringLiteral("Favorite")})},
        CardsCase{
            "ArchiveHasEleven", 2, 1, std::nullopt,
            cards({QStringLiteral("Search"), QStringLiteral("Rewind 30s"), QStringLiteral("Rewind 2m"),
                   QStringLiteral("Start of Show"), QStringLiteral("Previous Show"), QStringLiteral("Favorite")})},
        CardsCase{"FortyFiveSecondsBehindHasFourteen", 2, 1, 45,
                  cards({QStringLiteral("Search"), QStringLiteral("Rewind 30s"), QStringLiteral("Rewind 2m"),
                         QStringLiteral("Forward 30s"), QStringLiteral("Jump -25%"), QStringLiteral("Jump -75%"),
                         QStringLiteral("Go Live"), QStringLiteral("-45s"), QStringLiteral("Favorite")})},
        CardsCase{"TwentySecondsBehindHasTwelve", 2, 1, 20,
                  cards({QStringLiteral("Search"), QStringLiteral("Rewind 30s"), QStringLiteral("Rewind 2m"),
                         QStringLiteral("Forward 30s"), QStringLiteral("Jump -25%"), QStringLiteral("Jump -75%"),
                         QStringLiteral("Favorite")})}),
    korvid::test::CaseName());

nlohmann::ordered_json storedFavorites(glaze::Preferences& prefs)
{
    // An empty text is read as an empty list, because parse() would throw on it.
    const QString stored = prefs.getString(kFavoritesKey);
    return nlohmann::ordered_json::parse(stored.isEmpty() ? std::string("[]") : stored.toStdString());
}

TEST_F(LiveCards, FavoriteStoresTheChannelOfItsSourceAndReopensAsUnfavorite)
{
    // The same stream id is a favourite of another source already.
    XChannelHistory other;
    other.providerName = QStringLiteral("Other");
    other.channel.streamId = 2;
    other.channel.name = QStringLiteral("Elsewhere");
    addFavorite(globals, other);

    LiveTVBottomSheetState* sheet = openChannel(2, 0);
    pressAction(*sheet, QStringLiteral("Favorite"));
    EXPECT_FALSE(host->isOpen());
    EXPECT_EQ(toasts.back(), QStringLiteral("Added Channel 2 to favorites."));
    const nlohmann::ordered_json stored = storedFavorites(prefs);
    ASSERT_EQ(stored.size(), 2U);
    std::vector<std::string> keys;
    // Key order is part of the check. ordered_json keeps the order in which the keys were stored,
    // where plain json would sort them to c, p, t, x.
    for (const auto& item : stored[1].items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"p", "c", "t", "x"}));
    EXPECT_EQ(stored[1]["p"], "Local");
    EXPECT_EQ(stored[1]["c"], "7");
    EXPECT_EQ(stored[1]["t"], window.clock.nowMs());
    EXPECT_EQ(stored[1]["x"]["name"], "Channel 2");

    sheet = qobject_cast<LiveTVBottomSheetState*>(open(true));
    ASSERT_TRUE(actionLabels(*sheet).contains(QStringLiteral("Unfavorite")));
    pressAction(*sheet, QStringLiteral("Unfavorite"));
    EXPECT_FALSE(host->isOpen());
    // Both favourites have stream id 2, so removing by id alone would leave an empty list.
    const nlohmann::ordered_json after = storedFavorites(prefs);
    ASSERT_EQ(after.size(), 1U) << "the other source's favourite stays";
    EXPECT_EQ(after[0]["p"], "Other");
}

TEST_F(LiveCards, FavoriteKeepsWhatAnotherWindowStoredMeanwhile)
{
    LiveTVBottomSheetState* sheet = openChannel(2, 0);
    // Another window stores a favourite after this one read the list.
    XChannelHistory stranger;
    stranger.providerName = QStringLiteral("Other");
    stranger.channel.streamId = 9;
    // Written straight to the preferences after the sheet was opened, so globals does not know of
    // it. Saving just the list held in memory would overwrite it and leave 1 entry instead of 2.
    prefs.setString(kFavoritesKey, QString::fromStdString(nlohmann::ordered_json::array({stranger.toJson()}).dump()));
    pressAction(*sheet, QStringLiteral("Favorite"));
    EXPECT_EQ(storedFavorites(prefs).size(), 2U);
}

TEST_F(LiveCards, FavoriteWithoutASourceStoresNothing)
{
    LiveTVBottomSheetState* sheet = openChannel(2, 0);
    // Cleared after opening, so the source is looked up when the card is pressed. The sheet closes
    // even though nothing is stored.
    globals.currentProviderName.clear();
    pressAction(*sheet, QStringLiteral("Favorite"));
    EXPECT_EQ(toasts.back(), QStringLiteral("Cannot favorite: Missing provider context."));
    EXPECT_TRUE(storedFavorites(prefs).empty());
    EXPECT_FALSE(host->isOpen());
}

glaze::Value track(qint64 id, const QString& type, bool channelsNumber = false)
{
    glaze::ValueMap map;
    map.insert(QStringLiteral("id"), glaze::Value(id));
    // A null type leaves the key out altogether; an empty but non-null string would still add it.
    if (!type.isNull())
        map.insert(QStringLiteral("type"), glaze::Value(type));
    if (channelsNumber)
        map.insert(QStringLiteral("channelsNumber"), glaze::Value(qint64{2}));
    return glaze::Value(map);
}

TEST_F(LiveCards, TrackCardsShowTheirCountsAndOpenTheDialogsOverTheSheet)
{
    // Audio counts ids 0, 1 and 2: the type is compared without regard to case, and the typeless
    // track 2 has a channel count. CC counts ids 2 and 3, so four tracks give badges of 3 and 2.
    fake.tracks = {track(0, QStringLiteral("audio")), track(1, QStringLiteral("Audio")), track(2, QString(), true),
                   track(3, QStringLiteral("text"))};
    LiveTVBottomSheetState* sheet = openChannel(2, 0);
    const auto badgeOf = [&](const QString& label) {
        return sheet->actionRow()->card(static_cast<int>(actionLabels(*sheet).indexOf(label)))->badge();
    };
    EXPECT_EQ(badgeOf(QStringLiteral("Audio")), 3);
    EXPECT_EQ(badgeOf(QStringLiteral("CC")), 2) << "the typeless track counts as a subtitle too";
    pressAction(*sheet, QStringLiteral("Audio"));
    EXPECT_EQ(audioDialogs, 1);
    EXPECT_TRUE(host->isOpen());
    pressAction(*sheet, QStringLiteral("CC"));
    EXPECT_EQ(subtitleDialogs, 1);
    EXPECT_TRUE(host->isOpen());
}

TEST_F(LiveCards, SettingsClosesThenOpensTheMenuWithoutFocus)
{
    LiveTVBottomSheetState* sheet = openChannel(2, 0);
    pressAction(*sheet, QStringLiteral("Settings"));
    EXPECT_FALSE(host->isOpen());
    // pressAction() has already settled the events, so 0 here shows that the menu waits for the
    // clock and not just for the next event.
    EXPECT_EQ(rightArrows, 0);
    window.advance(100);
    settle();
    EXPECT_EQ(rightArrows, 1);
    EXPECT_FALSE(focusWhenDrawerOpened);
}

TEST_F(LiveCards, ClearHistoryLeavesAnEmptyStoredList)
{
    LiveTVBottomSheetState* sheet = openChannel(3, 0);
    // The stored text differs from the seeded history, so finding [] afterwards shows that the
    // store was written and not just the list in memory cleared.
    prefs.setString(kChannelHistoryKey, QStringLiteral("[{\"p\":\"x\"}]"));
    pressAction(*sheet, QStringLiteral("Clear History"));
    EXPECT_FALSE(host->isOpen());
    EXPECT_EQ(prefs.getString(kChannelHistoryKey), QStringLiteral("[]"));
    EXPECT_TRUE(globals.channelHistory.empty());
}

TEST_F(LiveCards, MultiViewClosesTheSheetFirst)
{
    LiveTVBottomSheetState* sheet = openChannel(2, 0);
    const QString label = QStringLiteral("Multi-View");
    // Pressed by hand because pressAction() settles after Return, which would already have run
    // multi-view and hidden the order being checked.
    sheet->actionRow()->card(static_cast<int>(actionLabels(*sheet).indexOf(label)))->setFocus();
    settle();
    window.press(Qt::Key_Return);
    EXPECT_FALSE(host->isOpen());
    EXPECT_EQ(multiViews, 0) << "multi-view comes after the sheet has gone";
    settle();
    EXPECT_EQ(multiViews, 1);
}

TEST_F(LiveCards, AChannelNameWithMarkupIsDrawnAsText)
{
    seedHistory(2);
    globals.channelHistory.back().channel.name = QStringLiteral("<img src=x.png><b>B</b>");
    playLive();
    auto* sheet = qobject_cast<LiveTVBottomSheetState*>(open(true));
    ASSERT_NE(sheet->topSection(), nullptr);
    // A QLabel with default settings guesses the format and would render this name as rich text;
    // SheetText has to return it unchanged.
    EXPECT_TRUE(sheet->topSection()->findChildren<QLabel*>().isEmpty()) << "the band paints its texts";
    const auto* name = sheet->topSection()->findChild<SheetText*>(QStringLiteral("LiveTVChannelName"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), QStringLiteral("<img src=x.png><b>B</b>"));
}

}  // namespace
}  // namespace korvid::overlays::test
