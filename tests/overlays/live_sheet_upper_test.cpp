// The live-TV sheet's upper band over a fake playback side, offscreen, in virtual time: the archive scrubber (a
// release, a held arrow that previews at once and plays once), the transport controls' keys in each player state,
// the programme bar's label, the timeshift badge and the toasts that only follow what acted.
#include "app/overlays/bottom_sheet/live_top_section.h"
#include "app/overlays/bottom_sheet/programme_bar.h"
#include "app/overlays/bottom_sheet/sheet_text.h"
#include "app/overlays/bottom_sheet/timeshift_scrubber.h"
#include "app/overlays/bottom_sheet/transport_button.h"
#include "tests/overlays/live_sheet_fixture.h"
#include "tests/support/case_names.h"

namespace korvid::overlays::test {
namespace {

// The length of a one-day archive, used as the furthest point a held Left can reach.
constexpr qint64 kDaySeconds = 86'400;

// Addresses the upper band's controls by LiveControl and reads focus back by object name. The
// tests set up the fake player, act through a key or a signal, and then compare the calls it
// recorded with the toasts shown.
class LiveUpper : public LiveSheetFixture {
protected:
    // Null when the channel has no such control, as with Rewind without an archive. A control that
    // is only hidden, such as Stop on a stopped player, still has its node.
    QWidget* node(LiveTVBottomSheetState& sheet, LiveControl control) { return sheet.controlFocusNode(control); }

    void focusControl(LiveTVBottomSheetState& sheet, LiveControl control)
    {
        // A fatal failure here returns from this helper only. The calling test runs on with focus
        // where it was, so later failures in that test may just follow from this one.
        ASSERT_NE(node(sheet, control), nullptr);
        node(sheet, control)->setFocus();
        settle();
    }

    [[nodiscard]] QString focusName() const
    {
        return window.focused() ? window.focused()->objectName() : QStringLiteral("nothing");
    }
};

struct ReleaseCase {
    std::string name;
    // Position along the scrubber, where 0 is the archive's start and 1 is live.
    double fraction;
    // The part of the archive to the right of the thumb: (1 - fraction) x 604 800 s for seven
    // days. At 0.94 that is 36 288 s, or 10 h 4 min 48 s, and the toast drops the seconds.
    qint64 secondsBack;
    QString toast;
};

class ScrubberReleases : public LiveUpper, public testing::WithParamInterface<ReleaseCase> {};

// Only the toast changes its wording from 0.95 on. The seek target keeps following the fraction,
// so that case still expects a seek 30 240 s back.
TEST_P(ScrubberReleases, SeekTheArchiveAndSayWhere)
{
    LiveTVBottomSheetState* sheet = openChannel(2, 7);
    // Emits the signal directly, so the test covers what the sheet does with a release and not how
    // the mouse produces one.
    Q_EMIT sheet->topSection()->scrubber()->released(GetParam().fraction);
    settle();
    ASSERT_EQ(fake.seekTargets.size(), 1U);
    // Targets are in milliseconds. The exact match relies on no virtual time passing between the
    // release and this reading of the clock.
    EXPECT_EQ(fake.seekTargets.front(), window.clock.nowMs() - GetParam().secondsBack * 1000);
    EXPECT_EQ(toasts, QStringList{GetParam().toast});
    EXPECT_TRUE(host->isOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScrubberReleases,
    testing::Values(ReleaseCase{"HalfOfSevenDays", 0.5, 302'400, QStringLiteral("Scrubbed to -3d 12h")},
                    ReleaseCase{"NinetyFourHundredthsIsNotLive", 0.94, 36'288, QStringLiteral("Scrubbed to -10h 4m")},
                    ReleaseCase{"NinetyFiveHundredthsIsLive", 0.95, 30'240, QStringLiteral("Jumped to live TV")}),
    korvid::test::CaseName());

// Follows one scrub through its three phases: steps that only move the preview, a key-up that
// starts the wait, and a single seek when the wait runs out.
TEST_F(LiveUpper, HoldingLeftPreviewsEachStepAndPlaysOnce300MsAfterKeyUp)
{
    LiveTVBottomSheetState* sheet = openChannel(1, 1);
    focusControl(*sheet, LiveControl::Scrubber);
    // Distance of the previewed target from now, with the milliseconds dropped by the integer
    // division. It needs a target to exist, which the assertion after the key press makes sure of.
    const auto behind = [&] {
        return (window.clock.nowMs() - *sheet->scrubTarget()) / 1000;
    };
    window.keyDown(Qt::Key_Left);
    ASSERT_TRUE(sheet->scrubTarget());
    // One step is 0.01 of the one-day archive: 86 400 / 100 = 864 s, which the badge shows as 14m
    // 24s.
    EXPECT_EQ(behind(), 864);
    EXPECT_TRUE(sheet->topSection()->badge()->isVisible()) << "the badge moves with the thumb";
    EXPECT_EQ(sheet->topSection()->badge()->text(), QStringLiteral("TIMESHIFT: -14m 24s"));
    EXPECT_NEAR(sheet->topSection()->scrubber()->value(), 0.99, 0.001);
    // Runs the first timed step, so the loop's first check already expects two steps.
    window.advance(LiveTVBottomSheetState::kRepeatDelayMs);
    // The press and the first 16 timed steps move 864 s each.
    for (int step = 2; step <= 17; ++step) {
        // Checks first and advances afterwards, so the pass for step 17 ends by running the 18th
        // step, the first of double size.
        EXPECT_EQ(behind(), 864 * step) << "step " << step;
        window.advance(LiveTVBottomSheetState::kRepeatIntervalMs);
    }
    // 14 688 + 1 728 = 16 416 s, or 0.19 of the archive.
    EXPECT_EQ(behind(), 864 * 17 + 1728) << "then steps of 0.02";
    EXPECT_TRUE(fake.seekTargets.empty()) << "nothing plays while the key is held";
    // The loop used 16 intervals and 17 are taken off here, so the hold ends one interval short of
    // 2 s. That is ample: even at 0.02 a step, the remaining 0.81 takes only 41 more intervals,
    // and the target then stays at the archive's start.
    window.advance(2000 - LiveTVBottomSheetState::kRepeatDelayMs - 17 * LiveTVBottomSheetState::kRepeatIntervalMs);
    EXPECT_TRUE(fake.seekTargets.empty());
    window.keyUp(Qt::Key_Left);
    // A release and a press of the desktop's own repeat, not marked as such, go on with the same scrub.
    window.advance(50);
    // This pair must restart the wait without starting a new scrub. One begun afresh from live
    // would end up only 864 s back instead of a whole day.
    window.keyDown(Qt::Key_Left);
    window.keyUp(Qt::Key_Left);
    // Counted from the second key-up. Had the wait begun at the first one, the seek would have
    // come 50 ms earlier and the next check would find it.
    window.advance(LiveTVBottomSheetState::kScrubSeekDelayMs - 1);
    EXPECT_TRUE(fake.seekTargets.empty());
    window.advance(1);
    settle();
    ASSERT_EQ(fake.seekTargets.size(), 1U);
    EXPECT_EQ((window.clock.nowMs() - fake.seekTargets.front()) / 1000, kDaySeconds)
        << "the held key reached the archive's start";
    EXPECT_EQ(toasts, QStringList{QStringLiteral("Scrubbed to -1d 0h")});
    // Leaves time for a second seek to show itself, in case one of the two key-ups had left its
    // own timer running.
    window.advance(1000);
    EXPECT_EQ(fake.seekTargets.size(), 1U);
    EXPECT_EQ(focusName(), QStringLiteral("LiveTV_TimeshiftScrubber")) << "focus stays on the scrubber";
}

// Without a repeat there is no reason to wait for the key-up, so the wait starts at the step
// itself. The key-up must then not seek again.
TEST_F(LiveUpper, AStepThatDoesNotRepeatPlays300MsLaterWithTheKeyStillDown)
{
    // The last argument opens a sheet whose arrows step once per press.
    LiveTVBottomSheetState* sheet = openChannel(1, 1, false);
    focusControl(*sheet, LiveControl::Scrubber);
    window.keyDown(Qt::Key_Left);
    window.advance(LiveTVBottomSheetState::kScrubSeekDelayMs - 1);
    EXPECT_TRUE(fake.seekTargets.empty());
    // Completes the wait while the key is still down, which is what differs from the held case
    // above.
    window.advance(1);
    settle();
    EXPECT_EQ(fake.seekTargets.size(), 1U);
    window.keyUp(Qt::Key_Left);
    settle();
    EXPECT_EQ(fake.seekTargets.size(), 1U) << "the key-up finds nothing left to play";
    EXPECT_EQ(toasts.size(), 1);
}

// Paused is the case where playing and stopped are both false. Enter then resumes through
// playPause, while on a stopped player it launches the channel again and leaves playPause
// uncalled.
struct TransportCase {
    std::string name;
    bool playing;
    bool stopped;
    // Has to be a control that exists and is not hidden in the given state, or it cannot take the
    // focus.
    LiveControl start;
    Qt::Key key;
    QString focus;     // afterwards
    int playPauses;    // calls of playPause
    QString launched;  // channel started again, or empty
};

class TransportKeys : public LiveUpper, public testing::WithParamInterface<TransportCase> {};

TEST_P(TransportKeys, Move)
{
    const TransportCase& c = GetParam();
    // Both states are set before the sheet opens, so it is built with the right controls. On a
    // stopped player Stop is hidden, and Right from play must skip to fast forward.
    playing = c.playing;
    fake.stopped = c.stopped;
    LiveTVBottomSheetState* sheet = openChannel(1, 1);
    focusControl(*sheet, c.start);
    window.press(c.key);
    settle();
    EXPECT_EQ(focusName(), c.focus);
    EXPECT_EQ(playPauses, c.playPauses);
    // Compares the whole list, so an unexpected launch fails just like a missing or repeated one.
    EXPECT_EQ(fake.launched, c.launched.isEmpty() ? std::vector<QString>{} : std::vector<QString>{c.launched});
}

INSTANTIATE_TEST_SUITE_P(Cases, TransportKeys,
                         testing::Values(TransportCase{"PlayingEnterPauses",
                                                       true,
                                                       false,
                                                       LiveControl::PlayPause,
                                                       Qt::Key_Return,
                                                       QStringLiteral("LiveTV_PlayPauseButton"),
                                                       1,
                                                       {}},
                                         TransportCase{"PausedEnterResumesWhereItStands",
                                                       false,
                                                       false,
                                                       LiveControl::PlayPause,
                                                       Qt::Key_Return,
                                                       QStringLiteral("LiveTV_PlayPauseButton"),
                                                       1,
                                                       {}},
                                         TransportCase{"StoppedEnterStartsTheChannelLive", false, true,
                                                       LiveControl::PlayPause, Qt::Key_Return,
                                                       QStringLiteral("LiveTV_PlayPauseButton"), 0,
                                                       QStringLiteral("Channel 1")},
                                         TransportCase{"PlayingRightGoesToStop",
                                                       true,
                                                       false,
                                                       LiveControl::PlayPause,
                                                       Qt::Key_Right,
                                                       QStringLiteral("LiveTV_StopButton"),
                                                       0,
                                                       {}},
                                         TransportCase{"StoppedRightSkipsTheHiddenStop",
                                                       false,
                                                       true,
                                                       LiveControl::PlayPause,
                                                       Qt::Key_Right,
                                                       QStringLiteral("LiveTV_FastForwardButton"),
                                                       0,
                                                       {}},
                                         TransportCase{"StoppedLeftFromForwardReachesPlay",
                                                       false,
                                                       true,
                                                       LiveControl::FastForward,
                                                       Qt::Key_Left,
                                                       QStringLiteral("LiveTV_PlayPauseButton"),
                                                       0,
                                                       {}},
                                         TransportCase{"LeftFromRewindReachesMenu",
                                                       true,
                                                       false,
                                                       LiveControl::Rewind,
                                                       Qt::Key_Left,
                                                       QStringLiteral("LiveTV_MenuButton"),
                                                       0,
                                                       {}},
                                         TransportCase{"RightOnHistoryStays",
                                                       true,
                                                       false,
                                                       LiveControl::HistoryIcon,
                                                       Qt::Key_Right,
                                                       QStringLiteral("LiveTV_HistoryIcon"),
                                                       0,
                                                       {}},
                                         TransportCase{"UpOnHistoryReachesTheScrubber",
                                                       true,
                                                       false,
                                                       LiveControl::HistoryIcon,
                                                       Qt::Key_Up,
                                                       QStringLiteral("LiveTV_TimeshiftScrubber"),
                                                       0,
                                                       {}},
                                         TransportCase{"UpOnPlayStays",
                                                       true,
                                                       false,
                                                       LiveControl::PlayPause,
                                                       Qt::Key_Up,
                                                       QStringLiteral("LiveTV_PlayPauseButton"),
                                                       0,
                                                       {}}),
                         korvid::test::CaseName());

TEST_F(LiveUpper, StopHidesItselfAndTheChannelWithoutArchiveHasThreeControls)
{
    // Zero days of archive: the rewind control and the scrubber are not there at all, while Stop
    // remains.
    LiveTVBottomSheetState* sheet = openChannel(1, 0);
    EXPECT_EQ(node(*sheet, LiveControl::Rewind), nullptr);
    EXPECT_EQ(node(*sheet, LiveControl::Scrubber), nullptr);
    focusControl(*sheet, LiveControl::Stop);
    window.press(Qt::Key_Return);
    EXPECT_EQ(fake.calls, QStringList{QStringLiteral("stop")});
    // Makes the band read the player's state again at once, so the test need not wait for an
    // update.
    sheet->topSection()->refreshPlayer();
    // Hidden but not null, unlike the two controls above, so the node can be used without a check.
    EXPECT_TRUE(node(*sheet, LiveControl::Stop)->isHidden());
}

struct LabelCase {
    std::string name;
    // Seconds before now. A negative value puts the start in the future.
    qint64 startedAgo;
    // Seconds after now. A negative value means the programme has already ended.
    qint64 endsIn;
    QString label;
    bool shown;
};

class ProgrammeLabels : public testing::TestWithParam<LabelCase> {};

// Needs no sheet or window, because the label is worked out from the programme's times and the
// given moment alone.
TEST_P(ProgrammeLabels, CountTheMinutesLeft)
{
    // Any value would do, since only the distances from it matter.
    const qint64 now = 1'000'000;
    const ProgrammeProgress progress = ProgrammeProgress::of(
        EpgProg{QStringLiteral("News"), {}, now - GetParam().startedAgo, now + GetParam().endsIn}, now);
    // The minutes run from now to the end, not from start to end. The programme that starts in 60
    // s and ends in 600 s lasts nine minutes but reads "10 minutes left".
    EXPECT_EQ(progress.label, GetParam().label);
    // Kept apart from the label: 180 s past the end the label is empty, yet the bar is still
    // shown.
    EXPECT_EQ(progress.shown, GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgrammeLabels,
                         testing::Values(LabelCase{"OneMinuteLeft", 600, 60, QStringLiteral("1 minute left"), true},
                                         LabelCase{"TenMinutesLeft", 600, 600, QStringLiteral("10 minutes left"), true},
                                         LabelCase{"NoLabelPastTheEnd", 600, -180, QString(), true},
                                         LabelCase{"NotStartedYet", -60, 600, QStringLiteral("10 minutes left"), true}),
                         korvid::test::CaseName());

TEST_F(LiveUpper, TheBadgeShowsFrom30SecondsBehindLive)
{
    // Set before the opening, so the sheet's first reading of the player already has this
    // distance.
    fake.behindLive(20);
    LiveTVBottomSheetState* sheet = openChannel(1, 1);
    // isVisibleTo asks about the badge relative to the sheet, so the answer does not depend on
    // whether the sheet itself is on screen.
    EXPECT_FALSE(sheet->topSection()->badge()->isVisibleTo(sheet));
    closeSheet();
    fake.behindLive(30);
    // The pointer has to be replaced, because the first sheet was closed and this is a new one.
    // Exactly 30 s already counts as behind.
    sheet = qobject_cast<LiveTVBottomSheetState*>(open(true));
    EXPECT_TRUE(sheet->topSection()->badge()->isVisibleTo(sheet));
    EXPECT_EQ(sheet->topSection()->badge()->text(), QStringLiteral("TIMESHIFT: -30s"));
}

TEST_F(LiveUpper, ForwardAtLiveSaysNothing)
{
    fake.behindLive(45);
    // The fake still records the call but reports that nothing happened, so the toast has to
    // depend on the result and not on the key press.
    fake.acts = false;
    LiveTVBottomSheetState* sheet = openChannel(1, 1);
    focusControl(*sheet, LiveControl::FastForward);
    window.press(Qt::Key_Return);
    settle();
    EXPECT_EQ(fake.calls, QStringList{QStringLiteral("fastForward")});
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(LiveUpper, AFailingRewindSaysSoWithoutThePassword)
{
    // The failure text carries a stream URL with credentials in its path, as a player's error
    // message may.
    fake.failure = QStringLiteral("setMedia refused http://panel.test/timeshift/someone/s3cret/60/x/1.ts");
    LiveTVBottomSheetState* sheet = openChannel(1, 1);
    focusControl(*sheet, LiveControl::Rewind);
    window.press(Qt::Key_Return);
    settle();
    ASSERT_EQ(toasts.size(), 1);
    // Both checks are needed: the reason must survive so the user learns what failed, while the
    // password part must be gone. Dropping the whole message would pass the second check alone.
    EXPECT_TRUE(toasts.front().startsWith(u"Rewind failed: setMedia refused")) << toasts.front().toStdString();
    EXPECT_FALSE(toasts.front().contains(u"s3cret"));
    EXPECT_TRUE(host->isOpen());
}

// Starts at live, so a single rewind changes three things together: the toast, the badge and the
// set of action cards.
TEST_F(LiveUpper, ARewindThatActsSaysWhereItIsAndTheRowFollowsWithFocusKept)
{
    LiveTVBottomSheetState* sheet = openChannel(1, 1);
    pressAction(*sheet, QStringLiteral("Rewind 30s"));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("Rewound 30s (-30s)")});
    // Forward is offered once there is something to skip over, so the row has changed while one of
    // its cards had focus.
    EXPECT_TRUE(actionLabels(*sheet).contains(QStringLiteral("Forward 30s")));
    const auto* focused = qobject_cast<const SheetCard*>(window.focused());
    ASSERT_NE(focused, nullptr);
    // Compares the label and not the index, because a card's place can shift when the row changes.
    EXPECT_EQ(focused->label(), QStringLiteral("Rewind 30s"));
    // 30 s is just enough for the badge, so one rewind from live brings it up.
    EXPECT_EQ(sheet->topSection()->badge()->text(), QStringLiteral("TIMESHIFT: -30s"));
}

}  // namespace
}  // namespace korvid::overlays::test
