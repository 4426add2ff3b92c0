// The live-TV sheet driven by keys, offscreen, in virtual time: the first focus, the
// held arrow's accelerating repeat (which the desktop's own repeat pairs never stop), moving between the rows,
// play/pause, Back, keys passed on to the main screen and the reconnect strip.
#include "app/overlays/bottom_sheet/card_row.h"
#include "app/overlays/bottom_sheet/reconnect_strip.h"
#include "app/overlays/bottom_sheet/sheet_card.h"
#include "tests/foundation/stdout_capture.h"
#include "tests/overlays/sheet_fixture.h"
#include "tests/support/case_names.h"

#include <QPushButton>
#include <QScrollBar>

#include <string>

namespace korvid::overlays::test {
namespace {

// Opens the sheet on a seeded history and reads focus back as short text, so one string comparison
// covers both the row and the card index. Key presses and time go through the fixture's window,
// which lets the tests stop one millisecond before or on a timer's edge.
class LiveSheet : public SheetFixture {
protected:
    // Seeds the history and starts playback before opening, so the sheet finds both when it is
    // built. With n entries the recent row holds n - 1 cards, because the channel now playing is
    // the newest entry and is left out.
    LiveTVBottomSheetState* openLive(int historyEntries, bool fullSize = true, bool openedDueToPause = false)
    {
        seedHistory(historyEntries);
        playLive();
        auto* sheet =
            qobject_cast<LiveTVBottomSheetState*>(open(fullSize, -1, -1, SheetSection::Unset, openedDueToPause));
        // EXPECT rather than ASSERT, because a fatal assertion can only return from a void
        // function. A failed cast is therefore reported here, but the null pointer still goes back
        // to the caller.
        EXPECT_NE(sheet, nullptr);
        return sheet;
    }

    // Null both when nothing has focus and when the focused widget is no card, so callers must
    // check before using it.
    [[nodiscard]] const SheetCard* focusedCard() const { return qobject_cast<const SheetCard*>(window.focused()); }

    // "history 3", "actions 0", or the focused widget's name when it is no card.
    [[nodiscard]] std::string focusText() const
    {
        if (const SheetCard* card = focusedCard())
            return (card->row() == SheetSection::History ? "history " : "actions ") + std::to_string(card->index());
        return window.focused() ? window.focused()->objectName().toStdString() : std::string("nothing");
    }
};

TEST_F(LiveSheet, TheNewestOlderChannelIsFocusedAfterTheFirstFrame)
{
    LiveTVBottomSheetState* sheet = openLive(3);
    ASSERT_NE(sheet->historyRow(), nullptr);
    // Three entries give two cards, newest first: Channel 3 is playing, so card 0 is Channel 2 and
    // card 1 is Channel 1.
    ASSERT_EQ(sheet->historyRow()->count(), 2);
    EXPECT_EQ(sheet->historyRow()->card(0)->label(), u"Channel 2");
    EXPECT_EQ(sheet->historyRow()->card(1)->label(), u"Channel 1");
    EXPECT_EQ(focusText(), "history 0");
    EXPECT_EQ(sheet->selection().section(), SheetSection::History);
    EXPECT_EQ(sheet->selection().historyIndex(), 0);
    EXPECT_TRUE(sheet->historyRow()->card(0)->isDrawnSelected());
    ASSERT_TRUE(sheet->channel().has_value());
    EXPECT_EQ(sheet->channel()->name, u"Channel 3") << "the channel is the newest history entry";
}

TEST_F(LiveSheet, OneChannelOrANormalSizeSheetHasNoRecentRow)
{
    // A single entry is the playing channel itself, which leaves nothing older to list.
    EXPECT_EQ(openLive(1)->historyRow(), nullptr);
    closeSheet();
    // Four entries would fill three cards, so here it is the normal size alone that removes the
    // row.
    EXPECT_EQ(openLive(4, false)->historyRow(), nullptr);
}

TEST_F(LiveSheet, HoldingRightAcceleratesAndStopsAtTheLastCard)
{
    LiveTVBottomSheetState* sheet = openLive(50);
    // 49 cards means the last index is 48, the bound used in the rest of the test.
    ASSERT_EQ(sheet->historyRow()->count(), 49);
    ASSERT_EQ(focusText(), "history 0");

    window.keyDown(Qt::Key_Right);
    EXPECT_EQ(focusText(), "history 1") << "one card at once";
    // Stops one millisecond short of the delay. The next millisecond runs the first timed step, so
    // the press and the timed steps are checked apart.
    window.advance(LiveTVBottomSheetState::kRepeatDelayMs - 1);
    EXPECT_EQ(focusText(), "history 1") << "nothing during the delay";
    window.advance(1);

    // 16 steps of one card, 15 of two, then three at a time, stopping at the last card.
    std::vector<int> expected;
    // Starts from 1 because the press itself has already moved one card. The list holds only the
    // timed steps.
    int at = 1;
    for (int step = 0; at < 48; ++step) {
        at = std::min(48, at + (step <= 15 ? 1 : step <= 30 ? 2 : 3));
        expected.push_back(at);
    }
    // Pins the hand-made list at both changes of speed: 1 + 16 x 1 = 17 after step 15, then 17 +
    // 15 x 2 = 47 after step 30. Step 31 would reach 50 and is cut to 48, so the list has 32
    // entries.
    ASSERT_EQ(expected[15], 17);
    ASSERT_EQ(expected[30], 47);
    // The first timed step has already run, so this sample pairs with expected[0], which is 2, and
    // the loop starts at 1. A -1 stands for focus that left the cards and shows up as a mismatch
    // instead of a null dereference.
    std::vector<int> seen{focusedCard() ? focusedCard()->index() : -1};
    for (size_t i = 1; i < expected.size() + 5; ++i) {
        window.advance(LiveTVBottomSheetState::kRepeatIntervalMs);
        seen.push_back(focusedCard() ? focusedCard()->index() : -1);
    }
    std::vector<int> wanted = expected;
    // Five further intervals must all read 48, which rules out wrapping round or leaving the row
    // at the end.
    wanted.resize(expected.size() + 5, 48);
    EXPECT_EQ(seen, wanted);
    EXPECT_EQ(sheet->selection().historyIndex(), 48);
    // Reaching the last card does not end the repeat. Only the key-up below does.
    EXPECT_TRUE(sheet->isKeyRepeating());
    window.keyUp(Qt::Key_Right);
    EXPECT_FALSE(sheet->isKeyRepeating());
    EXPECT_EQ(sheet->historyRow()->offset(), sheet->historyRow()->horizontalScrollBar()->maximum())
        << "the last card is scrolled into view";
}

// Tells a flagged repeat from a real key event. Taking the flagged release as a key-up would end
// the hold after 33 ms, and taking each flagged press as a new one would add a card for each of
// the 11 pairs.
TEST_F(LiveSheet, TheDesktopsRepeatPairsNeverStopTheRepeatOnlyTheKeyUpDoes)
{
    LiveTVBottomSheetState* sheet = openLive(50);
    window.keyDown(Qt::Key_Right);
    // X11 sends a release and a press, both flagged as repeats, every ~33 ms while the key is down.
    for (int elapsed = 33; elapsed <= 380; elapsed += 33) {
        window.advance(33);
        autoRepeatPair(Qt::Key_Right);
    }
    // The loop's last pair comes at 11 x 33 = 363 ms, so this brings the hold to 400 ms. The 13
    // timed steps are fewer than the 16 that move a single card, so the count of steps is also the
    // count of cards.
    window.advance(400 - 363);
    // Steps at 0 ms, then at 300, 308, ..., 400 ms: 1 + 13 cards.
    EXPECT_EQ(focusText(), "history 14");
    EXPECT_TRUE(sheet->isKeyRepeating());
    window.keyUp(Qt::Key_Right);
    window.advance(500);
    EXPECT_EQ(focusText(), "history 14") << "the real key-up stops it";
}

TEST_F(LiveSheet, ANormalSizeSheetMovesOncePerPress)
{
    // One entry and normal size leave no recent row, so the test focuses an action card itself.
    LiveTVBottomSheetState* sheet = openLive(1, false);
    sheet->actionRow()->card(0)->setFocus();
    settle();
    window.keyDown(Qt::Key_Right);
    // Far longer than the repeat delay, so a repeat would have carried focus past card 1.
    window.advance(1000);
    EXPECT_EQ(focusText(), "actions 1");
    window.keyUp(Qt::Key_Right);
}

struct RowMoveCase {
    std::string name;
    int historyEntries;  // one more than the history cards
    SheetSection startRow;
    // Must be an existing card of the start row, as the test uses the card without a null check.
    // With 11 entries the history indexes run from 0 to 9.
    int startIndex;
    Qt::Key key;
    std::string focus;  // the focused card afterwards
};

class RowMoves : public LiveSheet, public testing::WithParamInterface<RowMoveCase> {};

// A vertical move keeps the index if the other row has that card and otherwise goes to card 0.
// With seven actions, indexes 0 to 6, history 3 leads to action 3 but history 7 leads to action 0.
TEST_P(RowMoves, Move)
{
    const RowMoveCase& c = GetParam();
    LiveTVBottomSheetState* sheet = openLive(c.historyEntries);
    CardRow* row = c.startRow == SheetSection::History ? sheet->historyRow() : sheet->actionRow();
    ASSERT_NE(row, nullptr);
    row->card(c.startIndex)->setFocus();
    settle();
    // Drops whatever the page recorded during the setup, so the last check speaks only of the key
    // under test.
    page->unhandledKeys.clear();
    window.press(c.key);
    settle();
    EXPECT_EQ(focusText(), c.focus);
    // Skipped when focus ends on the menu button, which is no card. For cards, focus, selection
    // and drawing must all agree.
    if (const SheetCard* card = focusedCard()) {
        EXPECT_EQ(sheet->selection().section(), card->row());
        EXPECT_TRUE(card->isDrawnSelected());
    }
    EXPECT_TRUE(page->unhandledKeys.empty()) << "the sheet took the key";
}

// Seven action cards of a channel without archive (Search, Favorite, Audio, CC, Multi-View, Clear History, Settings).
INSTANTIATE_TEST_SUITE_P(
    Cases, RowMoves,
    testing::Values(
        RowMoveCase{"DownFromAHistoryCardPastTheActionsLandsOnAction0", 11, SheetSection::History, 9, Qt::Key_Down,
                    "actions 0"},
        RowMoveCase{"DownFromHistory7WithSevenActionsLandsOnAction0", 11, SheetSection::History, 7, Qt::Key_Down,
                    "actions 0"},
        RowMoveCase{"DownKeepsTheIndexWhenTheActionExists", 11, SheetSection::History, 3, Qt::Key_Down, "actions 3"},
        RowMoveCase{"UpFromAction2LandsOnHistory2", 11, SheetSection::Actions, 2, Qt::Key_Up, "history 2"},
        RowMoveCase{"UpPastTheHistoryLandsOnHistory0", 3, SheetSection::Actions, 4, Qt::Key_Up, "history 0"},
        RowMoveCase{"UpFromHistoryGoesToTheMenuButton", 3, SheetSection::History, 1, Qt::Key_Up, "LiveTV_MenuButton"},
        RowMoveCase{"LeftAtTheFirstCardStays", 3, SheetSection::Actions, 0, Qt::Key_Left, "actions 0"},
        RowMoveCase{"RightAtTheLastCardStays", 3, SheetSection::Actions, 6, Qt::Key_Right, "actions 6"}),
    korvid::test::CaseName());

TEST_F(LiveSheet, UpFromHistoryClearsTheSelection)
{
    LiveTVBottomSheetState* sheet = openLive(3);
    window.press(Qt::Key_Up);
    EXPECT_EQ(sheet->selection().section(), SheetSection::NoCard);
    EXPECT_EQ(sheet->selection().historyIndex(), -1);
    // Listeners are told of the loss as well, with the same -1 and NoCard that the selection now
    // holds.
    EXPECT_EQ(focusChanges.back(), (std::pair<int, SheetSection>{-1, SheetSection::NoCard}));
}

// With one entry there is no recent row above the actions, so the sheet lets Up through and the
// page records it exactly once.
TEST_F(LiveSheet, UpFromAnActionWithoutHistoryGoesOnToTheMainScreen)
{
    LiveTVBottomSheetState* sheet = openLive(1);
    sheet->actionRow()->card(2)->setFocus();
    settle();
    window.press(Qt::Key_Up);
    EXPECT_EQ(page->unhandledKeys, std::vector<int>{Qt::Key_Up});
}

struct PlayKeyCase {
    std::string name;
    bool playing;  // before the key
    Qt::Key key;
    // Space counts one call whether it pauses or resumes. Back leaves the count at 0, so closing
    // never changes the playback state in these cases.
    int playPauses;  // afterwards
    bool closed;
};

class PlayKeys : public LiveSheet, public testing::WithParamInterface<PlayKeyCase> {};

TEST_P(PlayKeys, ToggleOrClose)
{
    const PlayKeyCase& c = GetParam();
    openLive(3);
    // Set after the sheet is open, so the differing results for Space can only come from the state
    // as it is when the key arrives.
    playing = c.playing;
    window.press(c.key);
    EXPECT_EQ(playPauses, c.playPauses);
    EXPECT_EQ(closes, c.closed ? 1 : 0);
    EXPECT_EQ(host->isOpen(), !c.closed);
    EXPECT_TRUE(page->unhandledKeys.empty()) << "the sheet took the key";
}

INSTANTIATE_TEST_SUITE_P(Cases, PlayKeys,
                         testing::Values(PlayKeyCase{"SpaceWhilePlayingPausesAndKeepsTheSheet", true, Qt::Key_Space, 1,
                                                     false},
                                         PlayKeyCase{"SpaceWhilePausedResumesAndCloses", false, Qt::Key_Space, 1, true},
                                         PlayKeyCase{"BackWhilePlayingCloses", true, Qt::Key_Escape, 0, true},
                                         PlayKeyCase{"BackWhilePausedCloses", false, Qt::Key_Escape, 0, true}),
                         korvid::test::CaseName());

TEST_F(LiveSheet, OpenedBecauseOfAPauseFocusesPlayPause)
{
    // Must exist before the sheet opens, or the line printed while focus is being placed would be
    // missed.
    korvid::test::StdoutCapture capture;
    LiveTVBottomSheetState* sheet = openLive(3, true, true);
    settle();
    EXPECT_EQ(focusText(), "LiveTV_PlayPauseButton");
    EXPECT_EQ(sheet->selection().section(), SheetSection::NoCard);
    EXPECT_EQ(sheet->selection().historyIndex(), -1);
    EXPECT_EQ(sheet->selection().actionIndex(), -1);
    EXPECT_TRUE(capture.take().contains(u"[LiveTV BottomSheet] Focused on play/pause button due to pause action"));
    window.press(Qt::Key_Space);
    // Exactly one also rules out the control and the sheet both acting on the same key.
    EXPECT_EQ(playPauses, 1) << "Space on the play/pause control reaches the sheet";
}

TEST_F(LiveSheet, RepeatStepsReArmTheIdleClose)
{
    openLive(50);
    window.advance(10'000);
    window.keyDown(Qt::Key_Right);
    window.advance(500);
    window.keyUp(Qt::Key_Right);
    // The last step ran at 10 500 ms, as the key went up.
    window.advance(MyBottomSheet::kCloseAfterIdleMs - 1);
    // This is 25 499 ms after the opening. The press at 10 000 ms alone would have let the sheet
    // close at 25 000 ms, so being open here shows that the timed steps count as activity too.
    // They end at card 37 of 48, so each one really moved.
    EXPECT_TRUE(host->isOpen()) << "15 s after the build would have closed it";
    window.advance(1);
    EXPECT_FALSE(host->isOpen());
    EXPECT_EQ(closes, 1);
}

TEST_F(LiveSheet, TheReconnectStripShowsOnlyWhileRetrying)
{
    LiveTVBottomSheetState* sheet = openLive(3);
    ReconnectStrip* strip = sheet->reconnectStrip();
    // The strip exists from the start and is only hidden, so the same pointer serves through all
    // the states below.
    ASSERT_NE(strip, nullptr);
    EXPECT_FALSE(strip->isVisible());
    indicator.startBuffering();
    settle();
    EXPECT_FALSE(strip->isVisible()) << "buffering is not retrying";
    // The first argument is the attempt shown before the slash in the text, and the second is the
    // error code.
    indicator.showRetry(3, QStringLiteral("404"), QStringLiteral("Not found"));
    settle();
    EXPECT_TRUE(strip->isVisible());
    EXPECT_TRUE(strip->text().startsWith(u"Retrying (3/7) - Error 404")) << strip->text().toStdString();
    auto* retry = strip->findChild<QPushButton*>(QStringLiteral("RetryNowButton"));
    ASSERT_NE(retry, nullptr);
    retry->click();
    EXPECT_EQ(retries, 1);
    // Ends the retrying state, and the strip must hide without the sheet being opened again.
    indicator.forceReset();
    settle();
    EXPECT_FALSE(strip->isVisible());
}

}  // namespace
}  // namespace korvid::overlays::test
