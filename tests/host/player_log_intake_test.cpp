// The engine's log messages on their way to a window: dropped, counted and summarised on the engine's thread,
// only lines and errors handed to the GUI thread.
#include "host/player/player_log_intake.h"
#include "tests/support/case_names.h"
#include "tests/support/test_environment.h"

#include "glaze/clock.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <thread>

namespace korvid::host {
namespace {

// One window's end of the intake: what reached the GUI thread, in order.
class IntakeFixture : public testing::Test {
protected:
    IntakeFixture()
    {
        _token = intake.addReceiver(&context, clock, [this](const std::vector<PlayerLogDelivery>& deliveries) {
            ++guiCalls;
            received.insert(received.end(), deliveries.begin(), deliveries.end());
        });
    }
    ~IntakeFixture() override { intake.removeReceiver(_token); }

    void deliver() { QCoreApplication::processEvents(); }

    glaze::VirtualClock clock;
    QObject context;
    PlayerLogIntake intake;
    std::vector<PlayerLogDelivery> received;
    int guiCalls = 0;

private:
    int _token = 0;
};

struct DroppedCase {
    const char* name;
    VlcLogLevel level;
    const char* message;
};

class DroppedTexts : public IntakeFixture, public testing::WithParamInterface<DroppedCase> {};

TEST_P(DroppedTexts, WriteNothingAndRaiseNoError)
{
    intake.log(GetParam().level, QStringLiteral("http2"), QString::fromUtf8(GetParam().message));
    deliver();
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(intake.handOverCount(), 0U);
}

INSTANTIATE_TEST_SUITE_P(
    PlayerLogIntake, DroppedTexts,
    testing::Values(DroppedCase{"DataFrameAtError", VlcLogLevel::Error, "in DATA (0x00) frame of 16384 bytes"},
                    DroppedCase{"WindowUpdateAtError", VlcLogLevel::Error, "out WINDOW_UPDATE (0x08) frame"},
                    DroppedCase{"FourByteFrameAtWarning", VlcLogLevel::Warning,
                                "in frame of 4 bytes, flags 0x00, stream 1"},
                    DroppedCase{"KeychainMissAtError", VlcLogLevel::Error,
                                "The specified item could not be found in the keychain."},
                    DroppedCase{"InformationLine", VlcLogLevel::Information, "creating access: http://127.0.0.1/"},
                    DroppedCase{"DebugLine", VlcLogLevel::Debug, "looking for demux module matching"}),
    test::CaseName());

struct KeyCase {
    const char* name;
    const char* message;
    const char* key;
    NativeLogLevel summaryLevel;
    const char* summary;
};

class AggregatedTexts : public IntakeFixture, public testing::WithParamInterface<KeyCase> {};

TEST_P(AggregatedTexts, AreCountedAtEveryLevelAndSummarised)
{
    const KeyCase& c = GetParam();
    EXPECT_EQ(PlayerLogIntake::getMessageKey(QString::fromUtf8(c.message)), QString::fromUtf8(c.key));
    // Debug level included; nothing goes out before the interval has passed.
    intake.log(VlcLogLevel::Debug, {}, QString::fromUtf8(c.message));
    intake.log(VlcLogLevel::Error, {}, QString::fromUtf8(c.message));
    deliver();
    EXPECT_TRUE(received.empty());
    clock.advance(PlayerLogIntake::kAggregateIntervalMs);
    intake.log(VlcLogLevel::Warning, {}, QString::fromUtf8(c.message));
    deliver();
    ASSERT_EQ(received.size(), 1U);
    EXPECT_EQ(received[0].level, c.summaryLevel);
    EXPECT_EQ(received[0].line, QString::fromUtf8(c.summary));
    EXPECT_FALSE(received[0].vlcError);
}

INSTANTIATE_TEST_SUITE_P(
    PlayerLogIntake, AggregatedTexts,
    testing::Values(
        KeyCase{"PictureLate", "picture displayed late (missing 12 ms)", "picture_displayed_late",
                NativeLogLevel::debug,
                "VLC: picture timing issues (3 frames late in last 10s) - consider optimizing playback thread"},
        KeyCase{"PictureTooLate", "picture is too late to be displayed (missing 80 ms)", "picture_displayed_late",
                NativeLogLevel::debug,
                "VLC: picture timing issues (3 frames late in last 10s) - consider optimizing playback thread"},
        KeyCase{"OpenGop", "Skipping B slice due to open GOP", "skipping_b_slice", NativeLogLevel::debug,
                "VLC: Skipping B slice due to open GOP (3 times in last 10s)"},
        KeyCase{"DecoderError", "failed: kVTCouldNotFindVideoDecoderErr", "video_decoder_error",
                NativeLogLevel::warning,
                "VLC: video decoder error 'kVTCouldNotFindVideoDecoderErr' (3 times in last 10s)"}),
    test::CaseName());

TEST_F(IntakeFixture, FourLateFramesGiveOneSummaryWhenTheLastComesTwelveSecondsLater)
{
    for (int i = 0; i < 3; ++i)
        intake.log(VlcLogLevel::Debug, {}, QStringLiteral("picture displayed late (missing 5 ms)"));
    clock.advance(12'000);
    intake.log(VlcLogLevel::Debug, {}, QStringLiteral("picture displayed late (missing 5 ms)"));
    deliver();
    ASSERT_EQ(received.size(), 1U);
    EXPECT_EQ(received[0].line,
              u"VLC: picture timing issues (4 frames late in last 10s) - consider optimizing playback thread");
    // The counts start again: one more message soon after writes nothing.
    intake.log(VlcLogLevel::Debug, {}, QStringLiteral("picture displayed late (missing 5 ms)"));
    clock.advance(9'000);
    intake.log(VlcLogLevel::Debug, {}, QStringLiteral("picture displayed late (missing 5 ms)"));
    deliver();
    EXPECT_EQ(received.size(), 1U);
}

TEST_F(IntakeFixture, AnErrorGivesALineAndTheErrorWithCredentialsMasked)
{
    intake.log(VlcLogLevel::Error, QStringLiteral("access"),
               QStringLiteral("cannot open http://127.0.0.1/live/alice/s3cret/1.ts?token=abc"));
    deliver();
    ASSERT_EQ(received.size(), 1U);
    EXPECT_EQ(received[0].level, NativeLogLevel::error);
    EXPECT_EQ(received[0].line, u"VLC: cannot open http://127.0.0.1/live/****/****/1.ts?token=****");
    EXPECT_EQ(received[0].vlcError, QStringLiteral("cannot open http://127.0.0.1/live/****/****/1.ts?token=****"));
}

TEST_F(IntakeFixture, AWarningGivesALineAndNoError)
{
    intake.log(VlcLogLevel::Warning, {}, QStringLiteral("buffer deadlock prevented"));
    deliver();
    ASSERT_EQ(received.size(), 1U);
    EXPECT_EQ(received[0], (PlayerLogDelivery{NativeLogLevel::warning, QStringLiteral("VLC: buffer deadlock prevented"),
                                              std::nullopt}));
}

TEST_F(IntakeFixture, AFloodOfDecoderMessagesFromAnEngineThreadReachesTheGuiThreadOnlyAFewTimes)
{
    std::thread engine([this] {
        for (int i = 0; i < 10'000; ++i) {
            intake.log(VlcLogLevel::Debug, {}, QStringLiteral("decoded frame %1").arg(i));
            if (i % 100 == 0)
                intake.log(VlcLogLevel::Debug, {}, QStringLiteral("picture is too late to be displayed"));
        }
    });
    engine.join();
    deliver();
    EXPECT_EQ(guiCalls, 0);
    clock.advance(PlayerLogIntake::kAggregateIntervalMs);
    intake.log(VlcLogLevel::Debug, {}, QStringLiteral("picture is too late to be displayed"));
    deliver();
    EXPECT_EQ(guiCalls, 1);
    EXPECT_EQ(intake.handOverCount(), 1U);
    ASSERT_EQ(received.size(), 1U);
    EXPECT_TRUE(received[0].line.contains(u"(101 frames late"));
}

TEST_F(IntakeFixture, TheNewestReceiverGetsTheMessagesAndAGoneOneNone)
{
    QObject newer;
    std::vector<PlayerLogDelivery> newerReceived;
    const int token = intake.addReceiver(&newer, clock, [&](const std::vector<PlayerLogDelivery>& d) {
        newerReceived.insert(newerReceived.end(), d.begin(), d.end());
    });
    intake.log(VlcLogLevel::Error, {}, QStringLiteral("first"));
    deliver();
    EXPECT_TRUE(received.empty());
    ASSERT_EQ(newerReceived.size(), 1U);
    intake.removeReceiver(token);
    intake.log(VlcLogLevel::Error, {}, QStringLiteral("second"));
    deliver();
    ASSERT_EQ(received.size(), 1U);
    EXPECT_EQ(received[0].vlcError, QStringLiteral("second"));
    EXPECT_EQ(newerReceived.size(), 1U);
}

}  // namespace
}  // namespace korvid::host
