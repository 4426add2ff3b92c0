// The guide driven by keys over a small catalogue with recording services: moving through rows, programmes and
// the toolbar, the modes, playing the current channel, and which keys stay inside the guide.
#include "app/guide/category_hint.h"
#include "app/guide/channel_info_pane.h"
#include "app/guide/guide_rows.h"
#include "app/guide/guide_stream_grid.h"
#include "app/guide/guide_toolbar.h"
#include "app/guide/list_focus_model.h"
#include "tests/guide/guide_fixture.h"

namespace {

using korvid::guide::ChannelInfoPane;
using korvid::guide::GuideMode;
using korvid::guide::test::GuideFixture;

// SetUp makes the common scene and opens the guide, so each test starts on channel 108's 14:00
// programme with the rows, not the toolbar, holding the keys.
class GuideKeys : public GuideFixture {
protected:
    void SetUp() override
    {
        // Ten past two falls inside the first half-hour slot, which is why the tests expect the
        // 14:00 programme to be the one selected on opening.
        clock.setWallMs(at(14, 10));
        addChannels(12);
        addHalfHours(at(14, 0), 6);
        // The guide takes its opening channel from this history, so the entry must be there before
        // open(). The ids run from 101, which makes channels[7] number 108.
        globals->channelHistory.push_back({QStringLiteral("Alpha"), QStringLiteral("1"), 0, channels[7].channel});
        open();
    }

    [[nodiscard]] QString paneTitle() const { return guide->pane().title(); }
    [[nodiscard]] QWidget* focused() const { return QApplication::focusWidget(); }
};

TEST_F(GuideKeys, OpensOnTheLastChannelPlayedWithItsRowsStartingFiveBefore)
{
    EXPECT_EQ(guide->state().currentChannelId, QStringLiteral("108"));
    ASSERT_FALSE(guide->rows().rows().empty());
    // The slice of rows begins five channels before the current one: 108 - 5 = 103, so 108 stands
    // at index 5.
    EXPECT_EQ(guide->rows().rows().front().channel.channel.streamId, 103);
    EXPECT_EQ(guide->rows().currentRow(), 5) << "the current channel is the sixth row";
    EXPECT_EQ(guide->rows().firstShownRow(), 5) << "the list opens with the current row at the top";
    EXPECT_EQ(paneTitle(), QStringLiteral("108 at 14:00"));
    EXPECT_EQ(guide->pane().description(), QStringLiteral("About 108 at 14:00"));
}

TEST_F(GuideKeys, DownThenRightWalksTheNextChannelsSlotsAndThePaneNamesEach)
{
    key(Qt::Key_Down);
    EXPECT_EQ(guide->state().currentChannelId, QStringLiteral("109"));
    // Each move down recentres the slice on the new channel: 109 - 5 = 104. The row index
    // therefore stays 5 although the channel changed, and a test that watched only the index would
    // see no move.
    EXPECT_EQ(guide->rows().rows().front().channel.channel.streamId, 104) << "the slice is taken again";
    EXPECT_EQ(guide->rows().currentRow(), 5);
    // The row starts on its 14:00 slot, index 0, so three steps right end on 15:30 at index 3.
    const QStringList expected{QStringLiteral("109 at 14:30"), QStringLiteral("109 at 15:00"),
                               QStringLiteral("109 at 15:30")};
    for (const QString& title : expected) {
        key(Qt::Key_Right);
        EXPECT_EQ(paneTitle(), title);
    }
    EXPECT_EQ(guide->rows().programIndex(), 3);
    // Index 3 exists on 108 as well, so the 0 expected below shows a reset and not a clamp to a
    // shorter row.
    key(Qt::Key_Up);
    EXPECT_EQ(guide->state().currentChannelId, QStringLiteral("108"));
    EXPECT_EQ(guide->state().programIndex, 0) << "a new row starts at its first programme";
}

TEST_F(GuideKeys, AHeldKeyMovesOnce)
{
    key(Qt::Key_Down);
    // The true marks the press as a repeat of a held key. If repeats counted, these two would
    // carry the guide on to 111.
    key(Qt::Key_Down, true);
    key(Qt::Key_Down, true);
    EXPECT_EQ(guide->state().currentChannelId, QStringLiteral("109"));
}

TEST_F(GuideKeys, LeftAtTheFirstProgrammeReachesSearchAndUpStopsOnTheModeChoice)
{
    key(Qt::Key_Right);
    key(Qt::Key_Left);
    // The first Left only steps from index 1 back to 0. It takes a further Left, pressed when
    // already at 0, to move into the toolbar.
    EXPECT_EQ(guide->state().programIndex, 0);
    EXPECT_FALSE(guide->state().toolbarFocused);
    key(Qt::Key_Left);
    EXPECT_TRUE(guide->state().toolbarFocused);
    EXPECT_EQ(focused(), guide->toolbar().searchEntry());
    EXPECT_EQ(paneTitle(), QStringLiteral("Search Live TV"));
    key(Qt::Key_Up);
    EXPECT_EQ(focused(), guide->toolbar().modeEntry());
    EXPECT_EQ(paneTitle(), QStringLiteral("Live TV Mode"));
    key(Qt::Key_Up);
    EXPECT_EQ(focused(), guide->toolbar().modeEntry()) << "Up on the mode choice stays there";
    // The entries stand in the order mode, search, favourites, so from the mode choice two steps
    // down pass search and reach the last one, where Down stops as Up does at the top.
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    EXPECT_EQ(focused(), guide->toolbar().favoritesEntry());
    EXPECT_EQ(paneTitle(), QStringLiteral("Manage Favorite Channels"));
    key(Qt::Key_Down);
    EXPECT_EQ(focused(), guide->toolbar().favoritesEntry());
}

TEST_F(GuideKeys, RightLeavesTheToolbarForTheProgrammeLeft)
{
    key(Qt::Key_Down);
    key(Qt::Key_Left);
    ASSERT_TRUE(guide->state().toolbarFocused);
    // This Right is used up by leaving the toolbar and does not also step along the row; otherwise
    // the pane would name 14:30.
    key(Qt::Key_Right);
    EXPECT_FALSE(guide->state().toolbarFocused);
    EXPECT_EQ(focused(), guide);
    EXPECT_EQ(guide->state().currentChannelId, QStringLiteral("109"));
    EXPECT_EQ(paneTitle(), QStringLiteral("109 at 14:00"));
    // The focus model keeps a toolbar flag besides the one in the state, and the two must change
    // together.
    EXPECT_FALSE(guide->focusModel().toolbarFocus());
}

TEST_F(GuideKeys, MoviesHidesFavoritesAndShowsTheMovieGrid)
{
    // Left lands on search, Up reaches the mode choice and Return switches to the next mode. The
    // same three keys work from the grid too, because Left there also leads to search.
    key(Qt::Key_Left);
    key(Qt::Key_Up);
    key(Qt::Key_Return);
    EXPECT_EQ(guide->state().mode, GuideMode::Movies);
    EXPECT_EQ(korvid::guide::streamGridType(guide->state().mode), QStringLiteral("vods"));
    EXPECT_FALSE(guide->toolbar().favoritesEntry()->isVisible());
    EXPECT_EQ(guide->toolbar().entries().size(), 2);
    ASSERT_NE(guide->streamGrid(), nullptr);
    EXPECT_TRUE(guide->streamGrid()->isVisible());
    EXPECT_FALSE(guide->rows().isVisible());
    // Two more choices go round to Live TV, and the channel grid and its three entries come back.
    key(Qt::Key_Left);
    key(Qt::Key_Up);
    key(Qt::Key_Return);
    key(Qt::Key_Left);
    key(Qt::Key_Up);
    key(Qt::Key_Return);
    EXPECT_EQ(guide->state().mode, GuideMode::LiveTv);
    EXPECT_TRUE(guide->rows().isVisible());
    EXPECT_EQ(guide->toolbar().entries().size(), 3);
}

TEST_F(GuideKeys, SelectPlaysTheCurrentChannelAndLeavesTheGuide)
{
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    // The order matters as well as the content: playback starts first, then the guide is left,
    // then the video grows. The id is the row moved to, not the 108 from the history.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("launchVideo Alpha/1/109"), QStringLiteral("leaveGuide"),
                                  QStringLiteral("resizeVLCFull")}));
}

TEST_F(GuideKeys, BackLeavesTheGuideAndGivesTheVideoTheWholeWindow)
{
    key(Qt::Key_Escape);
    // With no launchVideo in the list, going back leaves whatever is playing alone.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("leaveGuide"), QStringLiteral("resizeVLCFull")}));
}

TEST_F(GuideKeys, ACoverOverTheGuideKeepsTheVideoInItsHole)
{
    // A page pushed over the main screen hides the guide along with the screen; that is not leaving the guide. The
    // page was opened from the toolbar, where the navigator gives the keys back.
    key(Qt::Key_Left);
    ASSERT_TRUE(guide->state().toolbarFocused);
    QWidget* entry = focused();
    // Hiding the window makes the guide invisible without hiding the guide itself, whereas
    // guide->hide() further down is an explicit hide. Only the second may resize the video.
    window.hide();
    settle();
    window.show();
    entry->setFocus();
    settle();
    EXPECT_FALSE(calls.contains(QStringLiteral("resizeVLCFull"))) << calls.join(u',').toStdString();
    EXPECT_TRUE(guide->state().toolbarFocused) << "the keys stay where they were";
    EXPECT_EQ(window.focusWidget(), entry);
    guide->hide();
    EXPECT_EQ(calls.count(QStringLiteral("resizeVLCFull")), 1) << "leaving the body gives the window back";
}

TEST_F(GuideKeys, AsksOnceWhetherTheDeviceHasAMenuButtonAndAnAnswerAfterItWentIsDropped)
{
    // The recording host keeps the guide's callback instead of answering, so the test decides when
    // the answer arrives.
    ASSERT_EQ(menuButtonAnswers.size(), 1U);
    EXPECT_FALSE(guide->menuButtonUsable()) << "none until the host answered";
    menuButtonAnswers[0](true);
    EXPECT_TRUE(guide->menuButtonUsable());
    // Hiding, showing and rebuilding are the moments when a second question could slip out.
    guide->hide();
    guide->show();
    guide->guideRebuild(true);
    EXPECT_EQ(menuButtonAnswers.size(), 1U) << "asked once per guide";

    // The guide is destroyed while its callback is still stored, and the pointer is cleared so
    // that it does not dangle.
    delete guide;
    guide = nullptr;
    menuButtonAnswers[0](true);  // a late answer finds no guide to touch
}

TEST_F(GuideKeys, KeysTheGuideActsOnGoNoFurther)
{
    int reachedParent = 0;
    // Qt passes a key press on to the parent widget only if the child did not accept it, so a
    // filter on the window counts just the presses that got past the guide.
    struct Counter : QObject {
        int* count;
        explicit Counter(int* c) : count(c) {}
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::KeyPress)
                ++*count;
            // Returning false lets the event carry on, so counting does not change what is being
            // tested.
            return false;
        }
    } counter(&reachedParent);
    window.installEventFilter(&counter);
    // Every key here has something to do: a step right and back, a row down and back, then Left
    // into search, Down to favourites and Right out again. Both the rows and the toolbar are
    // covered.
    for (Qt::Key k : {Qt::Key_Right, Qt::Key_Left, Qt::Key_Down, Qt::Key_Up, Qt::Key_Left, Qt::Key_Down, Qt::Key_Right})
        key(k);
    EXPECT_EQ(reachedParent, 0);
    key(Qt::Key_F5);
    EXPECT_EQ(reachedParent, 1) << "a key the guide does not use goes on";
}

TEST_F(GuideKeys, SearchAndFavoritesOpenTheirScreens)
{
    // Opening search leaves the toolbar focused, so a single Down is enough to reach favourites.
    key(Qt::Key_Left);
    key(Qt::Key_Return);
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("openSearch"), QStringLiteral("openFavorites")}));
}

// Two sources that both number their channels from 1: Down walks from the first source's last channel onto the
// second's first and on, and Select plays the highlighted row's channel of its own source.
class GuideTwoSources : public GuideFixture {};

TEST_F(GuideTwoSources, DownWalksIntoTheSecondSourceAndSelectPlaysItsChannel)
{
    addChannels(3, QStringLiteral("Alpha"), 1);
    addChannels(3, QStringLiteral("Beta"), 1);
    // Index 2 is Alpha's channel 3, its last, so the next Down has to cross into Beta.
    globals->channelHistory.push_back({QStringLiteral("Alpha"), QStringLiteral("1"), 0, channels[2].channel});
    open();
    EXPECT_EQ(guide->state().currentSource, QStringLiteral("Alpha"));
    EXPECT_EQ(guide->state().currentChannelId, QStringLiteral("3"));
    // Names are compared because the ids repeat: id 1 alone could not tell Alpha's first channel
    // from Beta's.
    const QStringList walked{QStringLiteral("Beta 1"), QStringLiteral("Beta 2")};
    for (const QString& name : walked) {
        key(Qt::Key_Down);
        EXPECT_EQ(guide->state().currentSource, QStringLiteral("Beta"));
        const int row = guide->rows().currentRow();
        // A missing current row would be negative and turn into a huge index in the cast below, so
        // the test stops here first.
        ASSERT_GE(row, 0);
        EXPECT_EQ(guide->rows().rows()[static_cast<size_t>(row)].channel.channel.name, name);
    }
    key(Qt::Key_Return);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("launchVideo Beta/1/2"), QStringLiteral("leaveGuide"),
                                  QStringLiteral("resizeVLCFull")}));
}

TEST_F(GuideTwoSources, ADisabledSourcesRowPlaysNothing)
{
    addChannels(2, QStringLiteral("Alpha"), 1);
    addChannels(2, QStringLiteral("Beta"), 1);
    globals->pds.find(QStringLiteral("Beta"))->details.enabled = false;
    // Two Alpha channels come first, so index 2 is Beta's channel 1, whose number Alpha also uses.
    globals->channelHistory.push_back({QStringLiteral("Beta"), QStringLiteral("1"), 0, channels[2].channel});
    open();
    key(Qt::Key_Return);
    // The list must be wholly empty, so the guide is not left either.
    EXPECT_TRUE(calls.isEmpty()) << "Alpha's channel 1 is not played in its place: " << calls.join(u',').toStdString();
}

class GuideFavourites : public GuideFixture {};

TEST_F(GuideFavourites, OnlyFavouritesMakesTheFirstFavouriteCurrentAndCountsThem)
{
    clock.setWallMs(at(14, 10));
    addChannels(340);
    // Twelve ids, all among the 340 channels numbered 101 to 440. The 108 played last is not one
    // of them, so the guide falls back to 104.
    favourites = {104, 110, 120, 130, 140, 150, 160, 170, 180, 190, 200, 210};
    prefs.set(QStringLiteral("show_favorites_only"), true);
    globals->channelHistory.push_back({QStringLiteral("Alpha"), QStringLiteral("1"), 0, channels[7].channel});
    open();
    EXPECT_EQ(guide->state().currentChannelId, QStringLiteral("104"));
    EXPECT_EQ(guide->rows().rows().size(), 12u);
    EXPECT_TRUE(guide->hint().text().startsWith(QStringLiteral("Showing <b>12 of 340</b> channels. ")));
}

TEST_F(GuideFavourites, TheHintCountsAllWithoutFavouritesOnly)
{
    addChannels(3);
    open();
    EXPECT_TRUE(guide->hint().text().startsWith(QStringLiteral("Showing <b>ALL</b> channels. Hit the Favorites")));
}

// With no channels there is no current row, and each key must cope with that; Return neither plays
// nor leaves the guide.
TEST_F(GuideFavourites, WithoutChannelsNothingMovesAndNothingPlays)
{
    open();
    key(Qt::Key_Down);
    key(Qt::Key_Up);
    key(Qt::Key_Return);
    EXPECT_TRUE(guide->state().currentChannelId.isEmpty());
    EXPECT_TRUE(calls.isEmpty());
}

}  // namespace
