// The buffering indicator's model in virtual time, against a host that answers the player's position: request
// sequences and what they leave shown, who is notified, the watchdog and forced visibility, the error period, the
// retry text and blink, the seek poll, and the seek that a hide overtakes.
#include "tests/playback/player_fixture.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace korvid::test {
namespace {

using playback::BufferingIndicatorModel;
using playback::IndicatorState;

// Connects the indicator to the fake host. Its position query runs through the window's channel
// client to "getPosition", so an answer arrives only when queued work is delivered, and a test can
// act between the question and the answer.
class IndicatorModelTest : public testing::Test {
protected:
    IndicatorModelTest()
    {
        w.indicator.setPositionQuery(
            [this]() -> QCoro::Task<std::optional<qint64>> { co_return co_await w.comm.getPosition(); });
        // Reads the field at the time of each call, so a test moves the player just by changing
        // `position`.
        w.host.respond(QStringLiteral("getPosition"), [this](const glaze::MethodCall&) {
            return glaze::MethodReply{glaze::MethodReply::Kind::Success, glaze::Value(position), {}, {}, {}};
        });
        // Counts signals rather than states, so a request that was refused silently can be told
        // from one that was applied and left the same state.
        QObject::connect(&w.indicator, &BufferingIndicatorModel::changed, [this] { ++notifications; });
    }

    // Delivers what is queued (position answers, notifications after the frame) and moves virtual time.
    void after(int ms) { settle(clock, ms); }

    // Must stay above w: members are built in declaration order, and w is constructed from this
    // clock.
    glaze::VirtualClock clock;
    PlayerWindowState w{clock};
    // Well above zero, so a case can also move the player backwards: 10'000 - 501 is still 9'499.
    qint64 position = 10'000;
    int notifications = 0;
};

// A request to the model, then a wait of virtual time.
struct Step {
    // Stored rather than run, because the table of cases is built without a model; the test body
    // later applies it to its own fixture's indicator.
    std::function<void(BufferingIndicatorModel&)> request;
    int thenMs = 0;
};

Step buffering(int thenMs = 0)
{
    return {[](BufferingIndicatorModel& m) { m.startBuffering(); }, thenMs};
}
// The closure keeps only the pointer, so the text must outlive the step, as the string literals in
// the table do.
Step loading(const char* text, int thenMs = 0)
{
    return {[text](BufferingIndicatorModel& m) { m.showLoading(QString::fromUtf8(text)); }, thenMs};
}
Step progress(double percent, int thenMs = 0)
{
    return {[percent](BufferingIndicatorModel& m) { m.updateProgress(percent); }, thenMs};
}
// The reason is more than a label: under forced visibility it decides whether the hide is
// accepted. It is kept as a pointer too, so it has to be a literal.
Step hide(const char* reason, int thenMs = 0)
{
    return {[reason](BufferingIndicatorModel& m) { m.hide(QString::fromUtf8(reason)); }, thenMs};
}
Step forceHide(const char* reason, int thenMs = 0)
{
    return {[reason](BufferingIndicatorModel& m) { m.forceHide(QString::fromUtf8(reason)); }, thenMs};
}
Step reconnecting(int thenMs = 0)
{
    return {[](BufferingIndicatorModel& m) { m.showReconnecting(QStringLiteral("Reconnecting...")); }, thenMs};
}
Step seeking(int thenMs = 0)
{
    return {[](BufferingIndicatorModel& m) { m.showSeeking(); }, thenMs};
}
// The message is a fixed "m" because the status text the cases expect is made from the count and
// the code alone: 3 and "404" give "Retrying (3/7) - Error 404...".
Step retry(int count, std::optional<QString> code, int thenMs = 0)
{
    return {[count, code](BufferingIndicatorModel& m) { m.showRetry(count, code, QStringLiteral("m")); }, thenMs};
}

// Two watchdog expiries in a row: the second enters forced visibility.
std::vector<Step> forcedVisibility()
{
    // Each wait is exactly the watchdog's 15 seconds, and nothing reports progress between them,
    // which would reset the count. The indicator is hidden when this ends, so a case that needs it
    // showing under force has to start buffering once more.
    return {buffering(15'000), buffering(15'000)};
}

// Appends a case's own steps to a shared opening. forcedVisibility() plus one step makes three,
// and only the third counts as the last step for lastStepNotifications.
std::vector<Step> operator+(std::vector<Step> first, const std::vector<Step>& then)
{
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

struct SequenceCase {
    const char* name;
    std::vector<Step> steps;
    IndicatorState state;
    QString text;
    // Checked in every case, so a row that leaves it out demands that forced visibility is off at
    // the end.
    bool forceVisible = false;
    // Unset leaves the count unchecked, whereas 0 demands that no listener was told.
    std::optional<int> lastStepNotifications = std::nullopt;  // listeners told during the last step
};

class Sequences : public IndicatorModelTest, public testing::WithParamInterface<SequenceCase> {};

// Plays the steps of one row in order, each followed by its wait, then compares the state, the
// visibility, the text and the force flag. Visibility has no column of its own, since it has to
// follow from the state: everything but hidden is visible.
TEST_P(Sequences, LeaveTheIndicatorShowing)
{
    const SequenceCase& row = GetParam();
    for (std::size_t i = 0; i < row.steps.size(); ++i) {
        // Reset just before the last request, so the count leaves out all earlier steps and their
        // waits but includes what happens during the last step's own wait.
        if (i + 1 == row.steps.size())
            notifications = 0;
        row.steps[i].request(w.indicator);
        // Called even for a wait of 0, because queued answers and notifications still have to be
        // delivered before the next step.
        after(row.steps[i].thenMs);
    }
    EXPECT_EQ(w.indicator.currentState(), row.state)
        << playback::indicatorStateText(w.indicator.currentState()).toStdString();
    EXPECT_EQ(w.indicator.isVisible(), row.state != IndicatorState::hidden);
    EXPECT_EQ(w.indicator.statusText(), row.text);
    EXPECT_EQ(w.indicator.forceVisible(), row.forceVisible);
    if (row.lastStepNotifications) {
        EXPECT_EQ(notifications, *row.lastStepNotifications);
    }
}

const QString kLoading = QStringLiteral("Loading...");

// Limits are probed close by or from both sides. Loading is refused 1900 ms after buffering and
// applied at 2000; the error period still refuses at 14'999 ms and is over at 15'000; a retry
// still shows at 499 ms and has become buffering at 500. Progress from 40 to 40.3 tells no one,
// yet the smaller move from 99 to 99.2 does. The forced buffering case waits 45'000 ms, three
// times the span that would otherwise hide it.
INSTANTIATE_TEST_SUITE_P(
    IndicatorModel, Sequences,
    testing::Values(
        SequenceCase{"LoadingAt1900msAfterBufferingIsRefused",
                     {buffering(1900), loading("Loading...")},
                     IndicatorState::buffering,
                     {},
                     false,
                     0},
        SequenceCase{"LoadingAt2000msAfterBufferingApplies",
                     {buffering(2000), loading("Loading...")},
                     IndicatorState::loading,
                     kLoading,
                     false,
                     1},
        SequenceCase{"SecondLoadingWithin2sKeepsTheFirstMessage",
                     {loading("Connecting...", 1999), loading("Loading...")},
                     IndicatorState::loading,
                     QStringLiteral("Connecting..."),
                     false,
                     0},
        SequenceCase{"ProgressWithinHalfAPointNotifiesNoOne",
                     {progress(40), progress(40.3)},
                     IndicatorState::buffering,
                     {},
                     false,
                     0},
        SequenceCase{
            "ProgressFrom99IsApplied", {progress(99), progress(99.2)}, IndicatorState::buffering, {}, false, 1},
        SequenceCase{"ProgressWhileLoadingIsIgnored",
                     {loading("Loading..."), progress(30)},
                     IndicatorState::loading,
                     kLoading,
                     false,
                     0},
        SequenceCase{"ProgressWhileSeekingTurnsToBuffering", {seeking(), progress(30)}, IndicatorState::buffering, {}},
        SequenceCase{"ProgressOf150HidesAsComplete", {progress(30), progress(150)}, IndicatorState::hidden, {}},
        SequenceCase{"FirstWatchdogExpiryHides", {buffering(15'000)}, IndicatorState::hidden, {}},
        SequenceCase{
            "SecondWatchdogExpiryHidesIntoForcedVisibility", forcedVisibility(), IndicatorState::hidden, {}, true},
        SequenceCase{"ProgressBetweenExpiriesResetsTheCount",
                     {buffering(15'000), buffering(1000), progress(20, 15'000)},
                     IndicatorState::hidden,
                     {},
                     false},
        SequenceCase{"ForcedBufferingOutlastsTheWatchdog",
                     forcedVisibility() + std::vector{buffering(45'000)},
                     IndicatorState::buffering,
                     {},
                     true},
        SequenceCase{"ForcedBufferingRefusesAnOrdinaryHide",
                     forcedVisibility() + std::vector{buffering(), hide("buffering_state_false", 100)},
                     IndicatorState::buffering,
                     {},
                     true},
        SequenceCase{"ForcedBufferingPassesPaused",
                     forcedVisibility() + std::vector{buffering(), hide("paused_state")},
                     IndicatorState::hidden,
                     {},
                     true},
        SequenceCase{"ForcedBufferingPassesStopped",
                     forcedVisibility() + std::vector{buffering(), hide("stopped_state")},
                     IndicatorState::hidden,
                     {},
                     true},
        SequenceCase{"ForcedBufferingPassesEndReached",
                     forcedVisibility() + std::vector{buffering(), hide("end_reached_state")},
                     IndicatorState::hidden,
                     {},
                     true},
        SequenceCase{"ForcedBufferingEndsWithPlaybackProgress",
                     forcedVisibility() + std::vector{buffering(), Step{[](BufferingIndicatorModel& m) {
                                                          // Unlike the paused, stopped and end-reached hides
                                                          // above, which leave the force flag set for the next
                                                          // buffering, playback progress both hides the
                                                          // indicator and clears the flag.
                                                          m.onPlaybackProgress(5000);
                                                      }}},
                     IndicatorState::hidden,
                     {},
                     false},
        SequenceCase{"ErrorPeriodRefusesBuffering",
                     {forceHide("final_error_hide", 14'999), buffering()},
                     IndicatorState::hidden,
                     {}},
        SequenceCase{"ErrorPeriodRefusesLoading",
                     {forceHide("final_error_hide", 14'999), loading("Loading...")},
                     IndicatorState::hidden,
                     {}},
        SequenceCase{"ErrorPeriodRefusesProgress",
                     {forceHide("final_error_hide", 14'999), progress(50)},
                     IndicatorState::hidden,
                     {}},
        SequenceCase{"ErrorPeriodRefusesReconnecting",
                     {forceHide("final_error_hide", 14'999), reconnecting()},
                     IndicatorState::hidden,
                     {}},
        SequenceCase{"ErrorPeriodLetsASeekShow",
                     {forceHide("final_error_hide", 14'999), seeking()},
                     IndicatorState::seeking,
                     QStringLiteral("Seeking")},
        SequenceCase{"ErrorPeriodLetsARetryShow",
                     {forceHide("final_error_hide", 14'999), retry(1, std::nullopt)},
                     IndicatorState::retrying,
                     QStringLiteral("Retrying (1/7)..."),
                     true},
        SequenceCase{"ErrorPeriodEndsAfter15s",
                     {forceHide("final_error_hide", 15'000), buffering()},
                     IndicatorState::buffering,
                     {}},
        SequenceCase{
            "NativeHideOpensTheErrorPeriod", {forceHide("native_hide", 1000), buffering()}, IndicatorState::hidden, {}},
        SequenceCase{"ExceptionRecoveryOpensNoPeriod",
                     {forceHide("exception_recovery", 1000), buffering()},
                     IndicatorState::buffering,
                     {}},
        SequenceCase{"RetryShowsCountAndCode",
                     {retry(3, QStringLiteral("404"), 499)},
                     IndicatorState::retrying,
                     QStringLiteral("Retrying (3/7) - Error 404..."),
                     true},
        SequenceCase{"RetryWithoutCountOrCode",
                     {retry(0, std::nullopt)},
                     IndicatorState::retrying,
                     QStringLiteral("Retrying..."),
                     true},
        SequenceCase{"RetryCountAboveSevenShowsSevenOfSevenWithEmptyCode",
                     {retry(8, QString())},
                     IndicatorState::retrying,
                     QStringLiteral("Retrying (7/7)..."),
                     true},
        SequenceCase{"RetryTurnsToBufferingAfter500ms",
                     {retry(3, QStringLiteral("404"), 500)},
                     IndicatorState::buffering,
                     {},
                     true},
        SequenceCase{"ReconnectingSoonAfterARetryTurnsToBuffering",
                     {retry(2, std::nullopt, 200), reconnecting(300)},
                     IndicatorState::buffering,
                     {},
                     true},
        SequenceCase{"ReconnectingEndsAfter30s", {reconnecting(30'000)}, IndicatorState::hidden, {}},
        SequenceCase{
            "HideOfAHiddenIndicatorNotifiesNoOne", {hide("paused_state")}, IndicatorState::hidden, {}, false, 0},
        SequenceCase{"ForceResetOfAHiddenIndicatorNotifiesTwice",
                     {Step{
                         [](BufferingIndicatorModel& m) {
                             // An ordinary hide of a hidden indicator tells no one, but a reset
                             // sends two signals even when the state was hidden before and after.
                             // The count pins that down for listeners that react to each signal.
                             m.forceReset();
                         }}},
                     IndicatorState::hidden,
                     {},
                     false,
                     2}),
    CaseName());

// The retry message lives longer than the retry's display: hiding leaves it readable, and only the
// reset in this sequence clears it.
TEST_F(IndicatorModelTest, RetryKeepsItsMessageUntilReset)
{
    w.indicator.showRetry(2, std::nullopt, QStringLiteral("Connection failed, retrying..."));
    w.indicator.hideBuffering(QStringLiteral("native_hide"));
    EXPECT_EQ(w.indicator.retryMessage(), QStringLiteral("Connection failed, retrying..."));
    w.indicator.forceReset();
    EXPECT_EQ(w.indicator.retryMessage(), std::nullopt);
}

// A repeated start while buffering is silent but not without effect, because it gives the watchdog
// a fresh 15 seconds.
TEST_F(IndicatorModelTest, StartBufferingWithoutPercentageOnlyRestartsTheWatchdog)
{
    w.indicator.startBuffering();
    after(10'000);
    // The first start may notify; only the silence of the second one is under test.
    notifications = 0;
    w.indicator.startBuffering();
    // Now 20 seconds after the first start but 10 after the second, so an indicator that still
    // shows proves that the second start moved the deadline.
    after(10'000);
    EXPECT_EQ(notifications, 0);
    EXPECT_EQ(w.indicator.currentState(), IndicatorState::buffering) << "the watchdog was restarted";
    // Completes 15 seconds since the second start, and the hide reason shows that it was the
    // watchdog that ended it.
    after(5000);
    EXPECT_FALSE(w.indicator.isVisible());
    EXPECT_EQ(w.indicator.lastHideReason(), QStringLiteral("timeout"));
}

// Two values are kept apart: the last percentage reported, which becomes 100, and the ring's fill,
// which stays at the last value shown before completion. The next buffering therefore starts from
// 0.6 rather than from a full ring.
TEST_F(IndicatorModelTest, CompletedProgressKeepsTheRingFillForTheNextBuffering)
{
    w.indicator.updateProgress(60);
    w.indicator.updateProgress(100);
    after(0);
    EXPECT_FALSE(w.indicator.isVisible());
    EXPECT_EQ(w.indicator.lastPercentage(), 100);
    w.indicator.startBuffering();
    EXPECT_DOUBLE_EQ(w.indicator.progress(), 0.6);
}

struct SeekCase {
    const char* name;
    // Signed distance in milliseconds from the fixture's starting position.
    qint64 moved;
    IndicatorState state;
};

class SeekPoll : public IndicatorModelTest, public testing::WithParamInterface<SeekCase> {};

TEST_P(SeekPoll, EndsOnlyWhenThePositionMovedMoreThan500ms)
{
    w.indicator.showSeeking();
    // Lets the position answer arrive before the player moves. Without it the moved position could
    // be taken as the start, and the poll would see no distance.
    after(0);
    ASSERT_EQ(w.indicator.seekStartPosition(), 10'000);
    position += GetParam().moved;
    // Exactly one poll interval, so the first comparison alone must decide.
    after(BufferingIndicatorModel::kSeekPollMs);
    EXPECT_EQ(w.indicator.currentState(), GetParam().state);
    if (GetParam().state == IndicatorState::hidden) {
        EXPECT_EQ(w.indicator.lastHideReason(), QStringLiteral("seek_progress_detected"));
    }
}

// The limit is exclusive and direction does not matter: 10'500 keeps the seek showing, while
// 10'501 and 9'499 both end it.
INSTANTIATE_TEST_SUITE_P(IndicatorModel, SeekPoll,
                         testing::Values(SeekCase{"Moved500", 500, IndicatorState::seeking},
                                         SeekCase{"Moved501", 501, IndicatorState::hidden},
                                         SeekCase{"MovedBack501", -501, IndicatorState::hidden}),
                         CaseName());

// Covers the race between a hide and the start position that the seek asked for. The host keeps
// its answer back, the hide comes in between, and the answer released afterwards must change
// nothing.
TEST_F(IndicatorModelTest, SeekingShowsAtOnceAndAHideBeforeThePositionAnswerWins)
{
    w.host.hold(QStringLiteral("getPosition"));
    w.indicator.showSeeking();
    EXPECT_EQ(w.indicator.currentState(), IndicatorState::seeking) << "no wait for the player's answer";
    EXPECT_EQ(w.indicator.statusText(), QStringLiteral("Seeking"));
    // Lets the question reach the host, so that it is really pending when the hide comes.
    after(0);
    w.indicator.hide(QStringLiteral("seek_completed"));
    w.host.release(QStringLiteral("getPosition"));
    after(0);
    EXPECT_FALSE(w.indicator.isVisible()) << "the late answer brought the seek back";
    // The late answer must not be stored either, or it would stand as the start of a seek that is
    // already over.
    EXPECT_EQ(w.indicator.seekStartPosition(), std::nullopt);
}

// The fixture's indicator has a position query, so this test builds a bare model on the same
// clock. With no start position there is no distance to measure, and only the seek's own limit can
// end it.
TEST_F(IndicatorModelTest, SeekWithoutAStartPositionEndsByItsLimit)
{
    // No channel client yet: the position is unknown and the poll can only wait.
    BufferingIndicatorModel model(clock, w.globals.logger());
    model.showSeeking();
    // One millisecond short of the 20'000 ms limit; the single millisecond added below crosses it.
    after(19'999);
    EXPECT_EQ(model.currentState(), IndicatorState::seeking);
    EXPECT_EQ(model.seekStartPosition(), std::nullopt);
    after(1);
    EXPECT_FALSE(model.isVisible());
    EXPECT_EQ(model.lastHideReason(), QStringLiteral("seeking_timeout"));
}

// The same call ends forced buffering in the table above, but a retry keeps showing through it.
TEST_F(IndicatorModelTest, PlaybackProgressDoesNotHideARetry)
{
    w.indicator.showRetry(1, std::nullopt, QStringLiteral("m"));
    w.indicator.onPlaybackProgress(5000);
    EXPECT_EQ(w.indicator.currentState(), IndicatorState::retrying);
}

}  // namespace
}  // namespace korvid::test
