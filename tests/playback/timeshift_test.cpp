// Timeshift and catch-up through playback's window whose host end is a FakeHost, on a fixed virtual clock in a zone
// of UTC+2: the archive address each operation sends, the debounce of rewinds, the position texts, and leaving
// the archive (Go live, a channel launch, a vanished category), which always plays the live address.
#include "app/epg/epg_cache.h"
#include "app/playback/player_globals.h"
#include "app/playback/position_tracking.h"
#include "app/playback/timeshift.h"
#include "tests/peers/xtream_panel.h"
#include "tests/playback/playing_window.h"
#include "tests/support/case_names.h"
#include "tests/support/local_zone.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace korvid::test {
namespace {

// 2026-06-01 19:09:15 UTC, 21:09:15 in the zone the tests use.
const qint64 kNowMs = QDateTime(QDate(2026, 6, 1), QTime(19, 9, 15), QTimeZone::utc()).toMSecsSinceEpoch();
constexpr qint64 kDayMs = 86'400'000;

// "<minutes>/<YYYY-MM-DD:HH-MM>" of an archive address.
QString archivePart(const QString& url)
{
    // The parts are counted from the end, so the shape of the base address does not matter:
    // ".../pass/61/2026-06-01:19-07/77.ts" gives "61/2026-06-01:19-07". A text with fewer than
    // three parts gives an empty string, so a comparison fails instead of an index running out of
    // range.
    const QStringList parts = url.split(u'/');
    return parts.size() < 3 ? QString() : parts[parts.size() - 3] + u'/' + parts[parts.size() - 2];
}

// The panel runs before the window is made, so that the source can carry its address.
struct RunningPanel {
    // Must stay declared before baseUrl: members are initialised in the order of declaration, and
    // start() needs a constructed panel.
    peers::XtreamPanel panel;
    QString baseUrl = QString::fromStdString(panel.start());
};

// RunningPanel has to remain the first base. Bases are built from left to right, so baseUrl is set
// by the time PlayingWindow receives it, and the panel outlives the window at destruction.
class CatchUp : public RunningPanel, public PlayingWindow {
public:
    CatchUp() : PlayingWindow(baseUrl)
    {
        // Set before the channel plays. The lambda reads the guide member, which is already built
        // when the constructor's body runs.
        services.currentProgram = [this](const QString& epgChannelId) {
            return guide.getCurrentProgram(epgChannelId);
        };
        // playChannel also clears the host's record, so each test starts on a playing live channel
        // with no calls counted.
        playChannel();
    }

    playback::TimeshiftState& state() { return player.timeshift; }

    // A programme of the channel's guide that started `startedSecondsAgo` before now and lasts `lengthSeconds`.
    // The programme on air reaches the address through the guide cache, which is refreshed for it.
    void addProgramme(const QString& title, qint64 startedSecondsAgo, qint64 lengthSeconds)
    {
        // The start is derived from the clock at the time of the call, so a test that sets the
        // wall time must do so before adding a programme.
        const qint64 start = clock.nowMs() / 1000 - startedSecondsAgo;
        globals.p.epgProgs[channel.epgChannelId].push_back(EpgProg{title, {}, start, start + lengthSeconds});
        // The comparison is strict: a programme that started 3600 s ago and lasts 3600 s ends
        // exactly now, counts as over and causes no refresh.
        if (start + lengthSeconds > clock.nowMs() / 1000)
            guide.refreshCache();
    }

    // Passes 0 ms instead of the default 200, so that the helper's wait does not use up the
    // debounce, which the callers step through themselves.
    void rewind(int seconds) { run(playback::rewindTimeshift(services, seconds, channel, source()), 0); }

    // Rewinds a minute and lets the seek go out and play.
    void enterTimeshift()
    {
        // The order matters: the extra 100 ms cover the 50 ms pause before a switch, reportPlaying
        // ends that switch, and clearing last leaves only the calls that the test itself causes.
        rewind(60);
        settle(clock, playback::kTimeshiftSeekDebounceMs + 100);
        reportPlaying();
        host.clear();
    }

    // The sign in a POSIX zone text counts westwards, so "-2" means two hours ahead of UTC.
    LocalZone zone{"KVT-2"};
    EpgCache guide{globals};
};

// Guards the address tests: if the zone were not in effect, local and UTC time could coincide, and
// an address built from local time would go unnoticed.
TEST(CatchUpZone, LocalMinutesAreUtcPlusTwo)
{
    LocalZone zone("KVT-2");
    EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(kNowMs).time(), QTime(21, 9, 15));
}

class CatchUpTest : public testing::Test, public CatchUp {};

// The offsets add up, 30 + 30 + 30 = 90 s, and 19:09:15 less 90 s is 19:07:45, hence the minute
// 19-07 in the address.
TEST_F(CatchUpTest, ThreeRewindsWithinTheDebounceSendOneSeekForTheUtcMinute90SecondsBack)
{
    clock.setWallMs(kNowMs);
    rewind(30);
    settle(clock, 100);
    rewind(30);
    settle(clock, 100);
    rewind(30);
    // Stops 1 ms short of the debounce counted from the third rewind. A timer still running from
    // the first one, 200 ms earlier, would have sent its seek by now.
    settle(clock, playback::kTimeshiftSeekDebounceMs - 1);
    EXPECT_TRUE(sentUrls().isEmpty()) << "a seek before the debounce ended";
    // Covers the last millisecond of the debounce and the 50 ms pause before the switch.
    settle(clock, 100);

    // 21:07:45 local is 19:07:45 UTC; the guide has no programme, so the archive is asked for 61 minutes.
    EXPECT_EQ(sentUrls(), QStringList{baseUrl + QStringLiteral("/timeshift/user/pass/61/2026-06-01:19-07/77.ts")});
    // Three rewinds enter timeshift once, so the host is told once.
    EXPECT_EQ(host.callsOf(QStringLiteral("updateTimeshiftState")).size(), 1U);
    EXPECT_TRUE(player.isInTimeshiftMode);
    EXPECT_EQ(state().timeshiftOffsetSeconds, 90);
}

TEST_F(CatchUpTest, AChannelWithoutArchiveGetsNoTimeshift)
{
    // Only the fixture's copy changes, and tvArchive stays 1: a duration of zero days in the
    // channel passed in is enough to refuse. The host must then get no call at all, not even a
    // state update.
    channel.tvArchiveDuration = 0;
    rewind(30);
    settle(clock, 1000);
    EXPECT_FALSE(state().timeshiftModeActive);
    EXPECT_TRUE(host.calls().empty());
}

// Unlike a rewind, this seek goes out within run's own wait. One day is 1440 minutes and the
// address asks for 1441, one more than the way to live. The offset is kept in seconds, the
// position in milliseconds since the epoch.
TEST_F(CatchUpTest, ASeekToATimePlaysItOnceAndKeepsItsDistanceBehindLive)
{
    clock.setWallMs(kNowMs);
    run(playback::seekTimeshiftTo(services, kNowMs - 86'400'000, channel, source()));
    EXPECT_EQ(acted, true);
    ASSERT_EQ(sentUrls().size(), 1);
    EXPECT_EQ(archivePart(sentUrls().front()), QStringLiteral("1441/2026-05-31:19-09"));
    EXPECT_EQ(state().timeshiftOffsetSeconds, 86'400);
    EXPECT_EQ(state().timeshiftPosition, kNowMs - 86'400'000);
    // Ten days back exceeds the three-day archive, so the offset stops at 3 * 86,400 = 259,200 s.
    // The player has not reported the first switch as playing, and the offset moves all the same.
    run(playback::seekTimeshiftTo(services, kNowMs - 10 * kDayMs, channel, source()));
    EXPECT_EQ(state().timeshiftOffsetSeconds, 3 * 86'400) << "clamped to the archive's start";
}

// Whether each operation says it acted: the sheet confirms only what happened.
struct ActedRow {
    const char* name;
    bool inTimeshift;  // a minute behind live first
    bool atLive;       // then forward to live
    // A function of the window rather than a ready task, because the rows are built before any
    // fixture exists.
    std::function<QCoro::Task<bool>(CatchUp&)> operation;
    bool acted;
};

class OperationAnswers : public testing::TestWithParam<ActedRow>, public CatchUp {};

// Brings the window into the row's starting state, then runs the operation and compares its
// answer. atLive only makes sense together with inTimeshift, since a fast-forward outside
// timeshift does nothing.
TEST_P(OperationAnswers, SayWhetherTheyActed)
{
    if (GetParam().inTimeshift)
        enterTimeshift();
    if (GetParam().atLive) {
        // Two steps take the position from a minute behind up to live. The debounce is then waited
        // out, so no seek from the setup is pending when the operation runs.
        run(playback::fastForwardTimeshift(services, channel, source()));
        run(playback::fastForwardTimeshift(services, channel, source()));
        settle(clock, playback::kTimeshiftSeekDebounceMs + 100);
    }
    run(GetParam().operation(*this));
    // keepAnswer empties acted before each operation, so an answer left by the setup cannot count.
    // An operation that has not finished leaves it empty, which equals neither true nor false and
    // fails the row.
    EXPECT_EQ(acted, GetParam().acted);
}

INSTANTIATE_TEST_SUITE_P(
    CatchUp, OperationAnswers,
    testing::Values(
        ActedRow{"RewindActs", false, false,
                 [](CatchUp& w) { return playback::rewindTimeshift(w.services, 30, w.channel, w.source()); }, true},
        ActedRow{"FastForwardOutsideTimeshiftDoesNothing", false, false,
                 [](CatchUp& w) { return playback::fastForwardTimeshift(w.services, w.channel, w.source()); }, false},
        ActedRow{"FastForwardBehindLiveActs", true, false,
                 [](CatchUp& w) { return playback::fastForwardTimeshift(w.services, w.channel, w.source()); }, true},
        ActedRow{"FastForwardAtLiveDoesNothing", true, true,
                 [](CatchUp& w) { return playback::fastForwardTimeshift(w.services, w.channel, w.source()); }, false},
        ActedRow{"LeavingWhileLiveDoesNothing", false, false,
                 [](CatchUp& w) { return playback::exitTimeshiftMode(w.services); }, false},
        ActedRow{"LeavingTimeshiftActs", true, false,
                 [](CatchUp& w) { return playback::exitTimeshiftMode(w.services); }, true},
        ActedRow{"NoArchiveNoRewind", false, false,
                 [](CatchUp& w) {
                     // Takes the archive away only now, after the fixture has already played the
                     // channel with one.
                     w.channel.tvArchiveDuration = 0;
                     return playback::rewindTimeshift(w.services, 30, w.channel, w.source());
                 },
                 false}),
    CaseName());

enum class Operation { seek, jump, rewind };

struct ArchiveRow {
    const char* name;
    Operation operation;
    // A double because a jump needs fractions; the millisecond values are whole numbers it holds
    // exactly, so casting them back loses nothing.
    double value;  // seek: ms before now; jump: the fraction; rewind: seconds
    bool guide;    // a 90 min 30 s programme on air
    QString expected;
};

class ArchiveAddresses : public testing::TestWithParam<ArchiveRow>, public CatchUp {};

// Sends one operation from a fixed time and checks the length and start minute in the address. The
// wall time is set first because addProgramme reads it: the programme runs from 18:39:15 to
// 20:09:45 UTC.
TEST_P(ArchiveAddresses, ClampTheTargetAndCoverTheWayToLive)
{
    const ArchiveRow& row = GetParam();
    clock.setWallMs(kNowMs);
    if (row.guide)
        addProgramme(QStringLiteral("Match"), 1800, 90 * 60 + 30);
    switch (row.operation) {
        case Operation::seek:
            run(playback::seekToTimeshiftTime(services, kNowMs - static_cast<qint64>(row.value), channel, source()));
            break;
        case Operation::jump:
            run(playback::jumpToTimeshiftPosition(services, channel, source(), row.value));
            break;
        case Operation::rewind:
            rewind(static_cast<int>(row.value));
            // Only the rewind is debounced; the seek and the jump go out within run's own wait.
            settle(clock, playback::kTimeshiftSeekDebounceMs + 100);
            break;
    }
    // Stops the test here if nothing was sent, since front() needs a non-empty list.
    ASSERT_EQ(sentUrls().size(), 1);
    EXPECT_EQ(archivePart(sentUrls().front()), row.expected);
}

// Targets are clamped to between the archive's start and now: three days are 3 * 1440 = 4320
// minutes. A programme of 90 min 30 s asks for 91, and without a guide the length is 61. The
// three-hour rewind reaches 16:09:15, 180 minutes behind live, so 181 is asked for because the
// programme's 91 would stop short of live.
INSTANTIATE_TEST_SUITE_P(CatchUp, ArchiveAddresses,
                         testing::Values(ArchiveRow{"TargetBeforeArchiveStartGetsEarliestMinute", Operation::seek,
                                                    10.0 * kDayMs, false, QStringLiteral("4320/2026-05-29:19-09")},
                                         ArchiveRow{"FractionAboveOneIsNow", Operation::jump, 1.5, false,
                                                    QStringLiteral("61/2026-06-01:19-09")},
                                         ArchiveRow{"FractionBelowZeroIsArchiveStart", Operation::jump, -0.2, false,
                                                    QStringLiteral("4320/2026-05-29:19-09")},
                                         ArchiveRow{"ProgrammeOf90Min30sGives91", Operation::seek, 60'000, true,
                                                    QStringLiteral("91/2026-06-01:19-08")},
                                         ArchiveRow{"NoGuideGives61", Operation::seek, 60'000, false,
                                                    QStringLiteral("61/2026-06-01:19-08")},
                                         ArchiveRow{"ThreeHourRewindAsksAtLeastThreeHours", Operation::rewind, 3 * 3600,
                                                    true, QStringLiteral("181/2026-06-01:16-09")}),
                         CaseName());

struct TextRow {
    const char* name;
    int behindSeconds;
    QString text;
};

class PositionTexts : public testing::TestWithParam<TextRow>, public CatchUp {};

// The text is read straight after the rewind, with no debounce waited out: the position moves at
// once and only the seek is delayed. At 29 s the text still says LIVE while the seconds already
// give 29.
TEST_P(PositionTexts, SayHowFarBehindLive)
{
    EXPECT_EQ(playback::getCurrentTimeshiftPositionString(services), QStringLiteral("LIVE"));
    rewind(GetParam().behindSeconds);
    EXPECT_EQ(playback::getCurrentTimeshiftPositionString(services), GetParam().text);
    EXPECT_EQ(playback::getCurrentTimeshiftPositionSeconds(services), GetParam().behindSeconds);
}

// 200 s is 3 * 60 + 20, so "-3m 20s". Whole minutes drop the seconds, but whole hours keep "0m".
// 28 hours are one day and 4 hours, and still lie inside the three-day archive.
INSTANTIATE_TEST_SUITE_P(CatchUp, PositionTexts,
                         testing::Values(TextRow{"Below30sIsLive", 29, QStringLiteral("LIVE")},
                                         TextRow{"Seconds", 45, QStringLiteral("-45s")},
                                         TextRow{"WholeMinutes", 180, QStringLiteral("-3m")},
                                         TextRow{"MinutesAndSeconds", 200, QStringLiteral("-3m 20s")},
                                         TextRow{"WholeHours", 7200, QStringLiteral("-2h 0m")},
                                         TextRow{"HoursAndMinutes", 7500, QStringLiteral("-2h 5m")},
                                         TextRow{"Days", 28 * 3600, QStringLiteral("-1d 4h")}),
                         CaseName());

// The programme began 3600 s ago and ends now. Going back 2700 s lands 900 s into it, and 900 /
// 3600 is 25%. It is found by the position, as it is no longer on air.
TEST_F(CatchUpTest, ProgrammeInfoNamesTheProgrammeAtThePositionAndItsShare)
{
    addProgramme(QStringLiteral("News"), 3600, 3600);
    EXPECT_EQ(playback::getCurrentProgramInfo(services, channel), QString()) << "outside timeshift";
    rewind(45 * 60);
    EXPECT_EQ(playback::getCurrentProgramInfo(services, channel), QStringLiteral("News (25%)"));
}

// Staying a minute behind live means that the start minute moves with the clock, so currentUrl is
// rewritten without a new setMedia. The resume record must not follow it.
TEST_F(CatchUpTest, TheMinuteRefreshSendsNothingAndTheResumeRecordKeepsTheLiveAddress)
{
    enterTimeshift();
    const QString first = globals.currentUrl;
    settle(clock, playback::kTimeshiftUrlRefreshMs);
    EXPECT_TRUE(sentUrls().isEmpty());
    EXPECT_NE(globals.currentUrl, first) << "the address follows live";
    EXPECT_TRUE(globals.currentUrl.contains(u"/timeshift/"));
    EXPECT_EQ(globals.playbackState.url, liveUrl());
    EXPECT_EQ(playback::getCurrentTimeshiftPositionString(services), QStringLiteral("-1m"));
}

// The refresh only changed currentUrl, so the player still has the older address. When the host
// reports the end, exactly one setMedia must follow, carrying the refreshed one.
TEST_F(CatchUpTest, AnArchiveThatEndsPlaysOnFromTheRefreshedAddress)
{
    run(playback::initializeVideo(services), 0);
    enterTimeshift();
    settle(clock, playback::kTimeshiftUrlRefreshMs);
    host.send(QStringLiteral("onEndReached"));
    settle(clock, 100);
    EXPECT_EQ(sentUrls(), QStringList{globals.currentUrl});
    EXPECT_TRUE(globals.currentUrl.contains(u"/timeshift/"));
}

struct LeaveRow {
    const char* name;
    bool categoryGone;
    bool byLaunch;  // a channel launch instead of "Go live"
};

class LeavingTimeshift : public testing::TestWithParam<LeaveRow>, public CatchUp {};

// Whichever way timeshift is left, the host gets one live address and one state update, and both
// flags and the resume record agree with it.
TEST_P(LeavingTimeshift, PlaysTheLiveAddressOnce)
{
    enterTimeshift();
    // Waits past a refresh, so that currentUrl holds a rewritten archive address, which leaving
    // must not play again.
    settle(clock, playback::kTimeshiftUrlRefreshMs + 1000);
    ASSERT_TRUE(globals.currentUrl.contains(u"/timeshift/"));
    // The channel can no longer be found under its category, yet the live address is still
    // expected.
    if (GetParam().categoryGone)
        globals.p.chans[QStringLiteral("Panel")].remove(QStringLiteral("1"));
    if (GetParam().byLaunch)
        run(playback::launchVideo(services,
                                  ExtendedChannelInfo{channel, QStringLiteral("Panel"), QStringLiteral("1")}));
    else
        run(playback::exitTimeshiftMode(services));
    settle(clock, 1000);
    // The switch ends as the player plays: a second request waiting behind it would go out now.
    reportPlaying();
    settle(clock, 1000);
    EXPECT_EQ(sentUrls(), QStringList{liveUrl()});
    EXPECT_FALSE(state().timeshiftModeActive);
    EXPECT_FALSE(player.isInTimeshiftMode);
    EXPECT_EQ(globals.playbackState.url, liveUrl());
    const auto told = host.callsOf(QStringLiteral("updateTimeshiftState"));
    // enterTimeshift cleared the host's record, so this single call comes from leaving.
    ASSERT_EQ(told.size(), 1U);
    EXPECT_FALSE(told.front().arguments[QStringLiteral("inTimeshiftMode")].toBool(true));
}

INSTANTIATE_TEST_SUITE_P(CatchUp, LeavingTimeshift,
                         testing::Values(LeaveRow{"GoLive", false, false},
                                         LeaveRow{"GoLiveWithTheCategoryGone", true, false},
                                         LeaveRow{"LaunchVideo", false, true}),
                         CaseName());

}  // namespace
}  // namespace korvid::test
