// "Retry now" on virtual time: the back-off of the tries of one address, the indicator's text, giving up after
// seven tries within 45 s, retrying again once the first try is older, and no retry while the app is stopped.
#include "app/overlays/buffering_indicator_model.h"
#include "app/playback/player_globals.h"
#include "app/playback/video_retry.h"
#include "tests/playback/playing_window.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(indicator.currentState(), overlays::IndicatorState::hidden);
    settle(clock, 5000);
    EXPECT_TRUE(sentUrls().isEmpty());
}

TEST_F(RetryTest, ASeventhTry50sAfterTheFirstIsRetriedAfterTwoSeconds)
{
    const qint64 first = clock.nowMs();
    for (int i = 0; i < 6; ++i)
        retryAfter(i + 1, kBackOffMs[i]);
    settle(clock, first + 50'000 - clock.nowMs());
    retryAfter(7, 2000);
    EXPECT_TRUE(toasts.isEmpty());
}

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
    EXPECT_NE(indicator.currentState(), overlays::IndicatorState::retrying);
}

}  // namespace
}  // namespace korvid::test
