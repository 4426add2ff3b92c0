// The VOD sheet's keys and pointer against a FakeHost in virtual time, as scripts of (input, expected state): the
// held scrub and its acceleration, the one seek after the last step, clicks and taps, Back, Space, a stopped
// player; then the badges, the track dialogs and the next-episode prompt.
#include "tests/overlays/vod_sheet_fixture.h"
#include "tests/support/case_names.h"

#include <QMouseEvent>
#include <QStringList>

#include <algorithm>
#include <string>

namespace korvid::overlays::test {
namespace {

// Drives the VOD sheet through whole scripts and checks sheet and host after each step. A script
// opens a movie through the fixture, reports its player states, then feeds its steps one at a time
// to run(), which turns each into input or virtual time and settles. The Script test then compares
// the fields that step set. Expectations on the host are cumulative since the start of the test,
// so a script reads as one timeline and its steps cannot be reordered. The plain tests after the
// scripts use the same fixture for badges, dialogs and prompts.
constexpr qint64 kTwoHoursMs = 7'200'000;
// The longest stretch of virtual time between two settles in an Advance step. A remainder is
// advanced as it is: 349 ms runs as 34 slices of 10 and one of 9, so scripts can stop one
// millisecond short of a deadline.
constexpr qint64 kSliceMs = 10;

enum class Do {
    Key,         // a press and release
    KeyDown,     // a real press
    KeyUp,       // a real release
    AutoRepeat,  // the desktop's auto-repeat pair (release, press) of a held key
    Click,       // a mouse click on a control
    Tap,         // a click on the bar at a fraction of its width
    Advance,     // virtual time
};

// Scripts fill this with designated initializers, which C++ accepts in declaration order alone, so
// moving a field breaks the scripts that set it together with one it passes. An expectation left
// out is not checked, which is different from one set to zero, false or an empty list.
struct Step {
    Do what;
    // Control indices and Qt keys share this field, so its meaning depends on what; a Click step
    // with a key code would ask the row for a control at that index.
    int key = 0;    // Key/KeyDown/KeyUp/AutoRepeat: the key; Click: the control's index
    qint64 ms = 0;  // Advance
    double at = 0;  // Tap
    // What must hold after the step; unset: not checked.
    std::optional<int> focused = std::nullopt;
    std::optional<qint64> shown = std::nullopt;               // the position the bar shows
    // Turns false when the sheet commits the target, which can be before the host has the call.
    // Scripts therefore advance another 200 ms before they look at seeks.
    std::optional<bool> pending = std::nullopt;               // a scrub target waits for its seek
    // The full list since the test began, not what this step added. Seeks{} demands that no seek
    // has arrived yet, while leaving it unset demands nothing.
    std::optional<std::vector<qint64>> seeks = std::nullopt;  // what the host received
    std::optional<bool> open = std::nullopt;
    // Counts the host's "play" calls, apart from the "playPause" calls below: Space on a stopped
    // player must send the first, Space on a playing or paused one the second.
    std::optional<int> plays = std::nullopt;
    std::optional<int> playPauses = std::nullopt;
    std::optional<bool> stopShown = std::nullopt;
};

// One row of the parameter table. The movie lasts two hours in each script, so positionMs is the
// part of the starting point that varies; playerStates are sent after the sheet is open and before
// the first step.
struct KeyScript {
    std::string name;
    qint64 positionMs;
    QStringList playerStates;  // as the host reports them, in order
    std::vector<Step> steps;
};

class VodSheetKeys : public VodSheetFixture, public testing::WithParamInterface<KeyScript> {
public:
    // Performs one step and settles, so that calls and answers it set off have arrived before the
    // caller checks anything. The sheet may be null once an earlier step has closed it: key and
    // Advance steps do not touch it, but Click and Tap dereference it and so belong before the
    // close.
    void run(VODBottomSheetState* sheet, const Step& step)
    {
        const auto key = static_cast<Qt::Key>(step.key);
        switch (step.what) {
            case Do::Key:
                window.press(key);
                break;
            case Do::KeyDown:
                window.keyDown(key);
                break;
            case Do::KeyUp:
                window.keyUp(key);
                break;
            case Do::AutoRepeat:
                autoRepeatPair(key);
                break;
            case Do::Click:
                QTest::mouseClick(sheet->controlRow()->button(step.key), Qt::LeftButton);
                break;
            // The events are built by hand because QTest::mouseClick takes whole pixels, while the
            // target here is a fraction of the bar's width. The point is relative to barRect(),
            // not to the widget, so any margin around the drawn bar does not shift the fraction.
            case Do::Tap: {
                VodProgressBar* bar = sheet->progressBar();
                const QRect r = bar->barRect();
                // With at = 0.5 on a bar 400 wide this is 200 past its left edge. With at = 1.0 it
                // is left + width, one past QRect::right(), which makes the fraction exactly 1 and
                // lets a script expect the full duration.
                const QPointF point(r.left() + step.at * r.width(), r.center().y());
                // A release carries no held buttons, so the buttons argument differs between the
                // two events while the button that changed is the left one in both.
                for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                    QMouseEvent event(type, point, bar->mapToGlobal(point), Qt::LeftButton,
                                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
                    QApplication::sendEvent(bar, &event);
                }
                break;
            }
            case Do::Advance:
                // In slices, so that the channel client's own short waits run as they would in real time.
                for (qint64 left = step.ms; left > 0; left -= kSliceMs) {
                    window.advance(std::min(left, kSliceMs));
                    settle();
                }
                break;
        }
        settle();
    }
};

TEST_P(VodSheetKeys, Script)
{
    const KeyScript& script = GetParam();
    VODBottomSheetState* sheet = openMovie(kTwoHoursMs, script.positionMs);
    ASSERT_NE(sheet, nullptr);
    // Each report is settled before the next goes out, so a script with "Playing" and then
    // "Paused" takes the sheet through both states in order.
    for (const QString& state : script.playerStates)
        playerState(state);
    // Steps can close the sheet and have it deleted, so from here on it is reached through a
    // QPointer, which turns null at that moment instead of dangling.
    QPointer<VODBottomSheetState> alive = sheet;
    for (size_t i = 0; i < script.steps.size(); ++i) {
        const Step& step = script.steps[i];
        // Each script fails on the same EXPECT lines, so the trace adds the index of the step,
        // counted from 0. The checks are EXPECTs, so the steps after a failure still run.
        SCOPED_TRACE(testing::Message() << "step " << i);
        run(alive, step);
        // The checks on the host and on open come before the test for a living sheet, because they
        // must also hold after a step that closed it, such as "no seek in the second after Back".
        if (step.open) {
            EXPECT_EQ(host->isOpen(), *step.open);
        }
        if (step.seeks) {
            EXPECT_EQ(hostSeeks(), *step.seeks);
        }
        if (step.plays) {
            EXPECT_EQ(hostCalls(QStringLiteral("play")), *step.plays);
        }
        if (step.playPauses) {
            EXPECT_EQ(hostCalls(QStringLiteral("playPause")), *step.playPauses);
        }
        // Without a sheet the remaining expectations have nothing to read. They are passed over,
        // not failed, so setting them on a step after the close checks nothing.
        if (!alive)
            continue;
        if (step.focused) {
            EXPECT_EQ(alive->focusedIndex(), *step.focused);
        }
        if (step.shown) {
            EXPECT_EQ(alive->progressBar()->state().shownMs, *step.shown);
        }
        if (step.pending) {
            EXPECT_EQ(alive->isSeekPending(), *step.pending);
        }
        if (step.stopShown) {
            // isVisibleTo asks whether the control would show if the sheet does, so the result
            // depends on the control being hidden within the sheet and not on the state of the
            // window.
            EXPECT_EQ(alive->controlRow()->button(VodControlRow::Stop)->isVisibleTo(alive), *step.stopShown);
        }
    }
}

using Seeks = std::vector<qint64>;

// Ticks of a held step fall at 350 ms and every 80 ms after; those before 3 s go 10 s, to 7 s 20 s, then 40 s. By
// 3000 ms: the press and 34 ticks; by 8000 ms: 50 ticks more at 20 s and 12 at 40 s.
constexpr qint64 kHeldStart = 1'000'000;
// Ticks at 350, 430 and so on to 2990 ms make 34; with the press that is 35 steps of 10 s, so the
// bar shows 1'350'000.
constexpr qint64 kAfter3s = kHeldStart + 35 * 10'000;
// Ticks from 3070 to 6990 ms are 50 steps of 20 s, those from 7070 to 7950 ms 12 steps of 40 s:
// 1'350'000 + 1'000'000 + 480'000 = 2'830'000. That stays far below the two hours of the movie, so
// its end does not cut the sum short.
constexpr qint64 kAfter8s = kAfter3s + 50 * 20'000 + 12 * 40'000;

// A commit comes 400 ms after the last key release or click: the second fast-forward click at 200
// ms restarts the wait, and as the host still reports the old position both clicks aim at the same
// target. In the held script the auto-repeat pairs must neither add a step nor end the hold. Seeks
// do not move hostPositionMs, so that script also shows how long the bar keeps the target: still
// there 6899 ms after the commit, back at the host's position by 7099 ms.
INSTANTIATE_TEST_SUITE_P(
    Cases, VodSheetKeys,
    testing::Values(
        KeyScript{"HeldRightOnTheBarAcceleratesAndSeeksOnceAfterTheRelease",
                  kHeldStart,
                  {QStringLiteral("Playing")},
                  {
                      {.what = Do::Key, .key = Qt::Key_Up, .focused = -1},
                      {.what = Do::KeyDown, .key = Qt::Key_Right, .shown = kHeldStart + 10'000, .pending = true},
                      {.what = Do::Advance, .ms = 349, .shown = kHeldStart + 10'000},
                      {.what = Do::Advance, .ms = 1, .shown = kHeldStart + 20'000},
                      {.what = Do::Advance, .ms = 80, .shown = kHeldStart + 30'000},
                      {.what = Do::Advance, .ms = 2570, .shown = kAfter3s},
                      {.what = Do::AutoRepeat, .key = Qt::Key_Right, .shown = kAfter3s},
                      {.what = Do::Advance, .ms = 70, .shown = kAfter3s + 20'000},
                      {.what = Do::AutoRepeat, .key = Qt::Key_Right},
                      {.what = Do::Advance, .ms = 4930, .shown = kAfter8s, .seeks = Seeks{}},
                      {.what = Do::KeyUp, .key = Qt::Key_Right, .shown = kAfter8s, .pending = true},
                      {.what = Do::Advance, .ms = 399, .pending = true, .seeks = Seeks{}},
                      {.what = Do::Advance, .ms = 1, .shown = kAfter8s, .pending = false},
                      {.what = Do::Advance, .ms = 200, .seeks = Seeks{kAfter8s}},
                      {.what = Do::Advance, .ms = 6699, .shown = kAfter8s},
                      {.what = Do::Advance, .ms = 200, .shown = kHeldStart, .seeks = Seeks{kAfter8s}},
                  }},
        KeyScript{"TwoFastForwardClicksWithin400MsSeekOnce",
                  kHeldStart,
                  {QStringLiteral("Playing")},
                  {
                      {.what = Do::Click, .key = VodControlRow::FastForward, .shown = kHeldStart + 30'000},
                      {.what = Do::Advance, .ms = 200},
                      {.what = Do::Click, .key = VodControlRow::FastForward, .shown = kHeldStart + 30'000},
                      {.what = Do::Advance, .ms = 399, .pending = true},
                      {.what = Do::Advance, .ms = 201, .pending = false, .seeks = Seeks{kHeldStart + 30'000}},
                      {.what = Do::Advance, .ms = 1000, .seeks = Seeks{kHeldStart + 30'000}},
                  }},
        KeyScript{"ASeekWhilePausedIsFollowedByPlay",
                  kHeldStart,
                  {QStringLiteral("Playing"), QStringLiteral("Paused")},
                  {
                      {.what = Do::Key, .key = Qt::Key_Up},
                      {.what = Do::Key, .key = Qt::Key_Left, .shown = kHeldStart - 10'000, .plays = 0},
                      {.what = Do::Advance, .ms = 400, .pending = false, .plays = 1},
                      {.what = Do::Advance, .ms = 200, .seeks = Seeks{kHeldStart - 10'000}},
                  }},
        KeyScript{"ATapSeeksAtOnceOnTheBarsOwnWidth",
                  0,
                  {QStringLiteral("Playing")},
                  {
                      {.what = Do::Tap, .at = 0.5, .shown = kTwoHoursMs / 2, .pending = false},
                      {.what = Do::Advance, .ms = 200, .seeks = Seeks{kTwoHoursMs / 2}},
                      {.what = Do::Tap, .at = 1.0, .shown = kTwoHoursMs},
                      {.what = Do::Advance, .ms = 200, .seeks = Seeks{kTwoHoursMs / 2, kTwoHoursMs}},
                  }},
        KeyScript{"BackWithAPendingPreviewSendsNothing",
                  kHeldStart,
                  {QStringLiteral("Playing")},
                  {
                      {.what = Do::Key, .key = Qt::Key_Up},
                      {.what = Do::Key, .key = Qt::Key_Right, .pending = true},
                      {.what = Do::Key, .key = Qt::Key_Escape, .open = false},
                      {.what = Do::Advance, .ms = 1000, .seeks = Seeks{}},
                  }},
        KeyScript{"DownOnTheBarCommitsThePreviewAtOnce",
                  kHeldStart,
                  {QStringLiteral("Playing")},
                  {
                      {.what = Do::Key, .key = Qt::Key_Up},
                      {.what = Do::Key, .key = Qt::Key_Right, .pending = true},
                      {.what = Do::Key, .key = Qt::Key_Down, .focused = 3, .pending = false},
                      {.what = Do::Advance, .ms = 200, .seeks = Seeks{kHeldStart + 10'000}},
                  }},
        KeyScript{"StoppedHasNoStopAndLeftOnFastForwardReachesPlay",
                  0,
                  {QStringLiteral("Playing"), QStringLiteral("Stopped")},
                  {
                      {.what = Do::Advance, .ms = 0, .focused = 3, .stopShown = false},
                      {.what = Do::Key, .key = Qt::Key_Right, .focused = 5},
                      {.what = Do::Key, .key = Qt::Key_Left, .focused = 3},
                      {.what = Do::Key, .key = Qt::Key_Space, .open = false, .plays = 1, .playPauses = 0},
                  }},
        KeyScript{"SpaceWhilePlayingPausesAndKeepsTheSheet",
                  kHeldStart,
                  {QStringLiteral("Playing")},
                  {
                      {.what = Do::Advance, .ms = 0, .stopShown = true},
                      {.what = Do::Key, .key = Qt::Key_Space, .open = true, .playPauses = 1},
                  }},
        KeyScript{"SpaceWhilePausedPlaysAndClosesTheSheet",
                  kHeldStart,
                  {QStringLiteral("Playing"), QStringLiteral("Paused")},
                  {
                      {.what = Do::Key, .key = Qt::Key_Space, .open = false, .playPauses = 1},
                  }},
        KeyScript{"TheRowEndsKeepTheirKeys",
                  kHeldStart,
                  {QStringLiteral("Playing")},
                  {
                      {.what = Do::Key, .key = Qt::Key_Left},
                      {.what = Do::Key, .key = Qt::Key_Left},
                      {.what = Do::Key, .key = Qt::Key_Left, .focused = 0},
                      {.what = Do::Key, .key = Qt::Key_Left, .focused = 0, .open = true},
                  }}),
    korvid::test::CaseName());

using VodSheetControls = VodSheetFixture;

// Ids 1, 2 and 3 give the audio count of 3: the type is matched whatever its case, and an entry
// without a type counts through its channels. Id 3 is also the one subtitle, so the two badges
// overlap, and the video track is in neither.
TEST_F(VodSheetControls, BadgesCountTheTracksTheDialogsList)
{
    auto track = [](int id, const QString& type, bool channels) {
        glaze::ValueMap map{{QStringLiteral("id"), id}};
        // A null type leaves the key out of the map altogether, so id 3 tests a missing type and
        // not an empty string.
        if (!type.isNull())
            map.insert(QStringLiteral("type"), type);
        if (channels)
            map.insert(QStringLiteral("channelsNumber"), 2);
        return glaze::Value(map);
    };
    player.tracksInfo = {track(1, QStringLiteral("audio"), false), track(2, QStringLiteral("Audio"), false),
                         track(3, QString(), true), track(4, QStringLiteral("video"), false)};
    VODBottomSheetState* sheet = openMovie(kTwoHoursMs, 0);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->controlRow()->button(VodControlRow::Audio)->count(), 3);
    EXPECT_EQ(sheet->controlRow()->button(VodControlRow::Subtitles)->count(), 1)
        << "the empty-type entry counts as a subtitle too";

    // Clearing the list tells the sheet nothing; the signal does. There is no settle before the
    // count is read, so it must be right by the time the emit returns.
    player.tracksInfo.clear();
    Q_EMIT comm->changed();
    EXPECT_EQ(sheet->controlRow()->button(VodControlRow::Audio)->count(), 0) << "a new track list redraws the badges";
}

TEST_F(VodSheetControls, AudioAndSubtitlesOpenTheirDialogsOverTheSheet)
{
    VODBottomSheetState* sheet = openMovie(kTwoHoursMs, 0);
    ASSERT_NE(sheet, nullptr);
    // The focus path depends on this: while playing, the stop control is shown and takes one of
    // the three presses from PlayPause to Audio. On a stopped player Right skips it.
    playerState(QStringLiteral("Playing"));
    for (int i = 0; i < 3; ++i)
        window.press(Qt::Key_Right);
    ASSERT_EQ(sheet->focusedIndex(), VodControlRow::Audio);
    window.press(Qt::Key_Return);
    // The first dialog request must leave the focus on the sheet's row, otherwise this Right and
    // the next Return would not reach the subtitle control.
    window.press(Qt::Key_Right);
    window.press(Qt::Key_Return);
    EXPECT_EQ(audioDialogs, 1);
    EXPECT_EQ(subtitleDialogs, 1);
    EXPECT_TRUE(host->isOpen());
}

struct PromptCase {
    std::string name;
    bool plexItem;
    // A decoy: the choice of prompt must follow plexItem, so the Plex items have names without
    // "Plex" and the other item has a name with it.
    QString providerName;
    bool byClick;
    bool plexPrompt;
};

class VodNextEpisode : public VodSheetFixture, public testing::WithParamInterface<PromptCase> {};

TEST_P(VodNextEpisode, ThePromptFollowsTheItem)
{
    const PromptCase& c = GetParam();
    plexItem = c.plexItem;
    globals.currentProviderName = c.providerName;
    VODBottomSheetState* sheet = openMovie(kTwoHoursMs, 0);
    ASSERT_NE(sheet, nullptr);
    if (c.byClick) {
        QTest::mouseClick(sheet->controlRow()->button(VodControlRow::NextEpisode), Qt::LeftButton);
    } else {
        // openMovie leaves the focus on PlayPause, and six presses bring it to the next-episode
        // control. A new control in between changes this number.
        for (int i = 0; i < 6; ++i)
            window.press(Qt::Key_Right);
        window.press(Qt::Key_Return);
    }
    settle();
    EXPECT_FALSE(host->isOpen());
    // The braces make a list with one element, false: one prompt, called with note = false.
    // Together with the next check this also fails if both prompts appear.
    EXPECT_EQ(plexPrompts, c.plexPrompt ? std::vector<bool>{false} : std::vector<bool>{});
    EXPECT_EQ(seriesPrompts, c.plexPrompt ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, VodNextEpisode,
                         testing::Values(PromptCase{"APlexItemBySelect", true, QStringLiteral("living room"), false,
                                                    true},
                                         PromptCase{"APlexItemByClick", true, QStringLiteral("Den"), true, true},
                                         PromptCase{"ASourceNamedPlexPlayingAnXtreamEpisode", false,
                                                    QStringLiteral("Plex Fans IPTV"), false, false}),
                         korvid::test::CaseName());

}  // namespace
}  // namespace korvid::overlays::test
