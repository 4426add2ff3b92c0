// "Retry now" on virtual time: the back-off of the tries of one address, the indicator's text, giving up at the
// seventh failure within 45 s, counting only the failures of the last 45 s, a fresh count at the user's own
// launch, and no retry while the app is stopped.
#include "app/playback/buffering_indicator_model.h"
#include "app/playback/player_globals.h"
#include "app/playback/video_retry.h"
#include "tests/playback/playing_window.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvid::test {
namespace {

constexpr int kBackOffMs[] = {250, 500, 1000, 2000, 2000, 2000};

class RetryTest : public testing::Test, public PlayingWindow {
protected:
    RetryTest()
    {
        playChannel();
        host.send(QStringLiteral("onError"),
                  glaze::ValueMap{{QStringLiteral("httpCode"), 502},
                                  {QStringLiteral("message"), QStringLiteral("Bad Gateway")}});
        settle(clock);
        toasts.clear();
    }

    // One press of "Retry now": true when the relaunch went out exactly after delayMs.
    void retryAfter(int tryNumber, int delayMs)
    {
        SCOPED_TRACE(tryNumber);
        host.clear();
        playback::videoRetryIfAppropriate(services);
        EXPECT_EQ(indicator.statusText(), QStringLiteral("Retrying (%1/7) - Error 502...").arg(tryNumber));
        settle(clock, delayMs - 1);
        EXPECT_TRUE(sentUrls().isEmpty()) << "relaunched before " << delayMs << " ms";
        settle(clock, 1);
        settle(clock, 60);  // the switch's own short pause before it goes out
        EXPECT_EQ(sentUrls(), QStringList{liveUrl()});
        reportPlaying();
    }
};

TEST_F(RetryTest, TriesOneToSixBackOffThenTheSeventhWithin45sGivesUp)
{
    for (int i = 0; i < 6; ++i)
        retryAfter(i + 1, kBackOffMs[i]);
    host.clear();
    playback::videoRetryIfAppropriate(services);
    EXPECT_EQ(toasts, QStringList{QStringLiteral("Failed after 7 tries - giving up!")});
    EXPECT_FALSE(indicator.isVisible());
    EXPECT_EQ(indicator.currentState(), playback::IndicatorState::hidden);
    settle(clock, 5000);
    EXPECT_TRUE(sentUrls().isEmpty());
}

TEST_F(RetryTest, ASeventhTry50sAfterTheFirstCountsOnlyTheFailuresOfTheLast45s)
{
    const qint64 first = clock.nowMs();
    for (int i = 0; i < 6; ++i)
        retryAfter(i + 1, kBackOffMs[i]);
    // Only the sixth try (about 6 s after the first) lies within 45 s: this one is the second of the window.
    settle(clock, first + 50'000 - clock.nowMs());
    retryAfter(2, kBackOffMs[1]);
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(RetryTest, AUsersOwnLaunchAfterAGiveUpIsRetriedNormally)
{
    for (int i = 0; i < 6; ++i)
        retryAfter(i + 1, kBackOffMs[i]);
    playback::videoRetryIfAppropriate(services);
    ASSERT_EQ(toasts, QStringList{QStringLiteral("Failed after 7 tries - giving up!")});
    playChannel();
    retryAfter(1, kBackOffMs[0]);
}

// Failures of one address at given gaps: the try each one shows in the indicator, 0 where it gives up.
struct FailureTimesCase {
    const char* name;
    int gapMs;
    std::vector<int> tries;
};

const FailureTimesCase kFailureTimesCases[] = {
    {"SevenWithin45sGiveUp", 7'000, {1, 2, 3, 4, 5, 6, 0}},
    {"EveryEightSecondsNeverGivesUp", 8'000, {1, 2, 3, 4, 5, 6, 6, 6, 6, 6, 6, 6}},
    {"AMinuteApartNeverGiveUp", 60'000, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
};

class RetryFailureTimes : public RetryTest, public testing::WithParamInterface<FailureTimesCase> {};

TEST_P(RetryFailureTimes, NameEachTryByTheFailuresOfTheLast45s)
{
    const FailureTimesCase& c = GetParam();
    for (std::size_t i = 0; i < c.tries.size(); ++i) {
        SCOPED_TRACE(i + 1);
        if (i > 0)
            settle(clock, c.gapMs);
        toasts.clear();
        playback::videoRetryIfAppropriate(services);
        const int shown = c.tries[i];
        if (shown == 0) {
            EXPECT_EQ(toasts, QStringList{QStringLiteral("Failed after 7 tries - giving up!")});
            EXPECT_EQ(indicator.currentState(), playback::IndicatorState::hidden);
            continue;
        }
        EXPECT_TRUE(toasts.isEmpty());
        EXPECT_EQ(indicator.statusText(), QStringLiteral("Retrying (%1/7) - Error 502...").arg(shown));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RetryFailureTimes, testing::ValuesIn(kFailureTimesCases), CaseName());

TEST_F(RetryTest, WithoutErrorDetailsTheRetrySaysConnectionFailed)
{
    player.lastPlaybackError.reset();
    playback::videoRetryIfAppropriate(services);
    EXPECT_EQ(indicator.statusText(), QStringLiteral("Retrying (1/7)..."));
    EXPECT_EQ(indicator.retryMessage(), QStringLiteral("Connection failed, retrying..."));
}

TEST_F(RetryTest, NothingIsRetriedWhileTheAppIsStopped)
{
    host.send(QStringLiteral("appEvent"), QStringLiteral("onStop"));
    settle(clock);
    host.clear();
    playback::videoRetryIfAppropriate(services);
    settle(clock, 5000);
    EXPECT_TRUE(sentUrls().isEmpty());
    EXPECT_TRUE(player.videoRetryHistory.empty());
    EXPECT_NE(indicator.currentState(), playback::IndicatorState::retrying);
}

}  // namespace
}  // namespace korvid::test
