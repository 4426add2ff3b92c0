// The engine's log messages on their way to a window: dropped, counted and summarised on the engine's thread,
// only lines and errors handed to the GUI thread.
#include "host/player/player_log_intake.h"
#include "tests/support/case_names.h"
#include "tests/support/test_environment.h"

#include "glaze/clock.h"

#include <QCoreApplication>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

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

// Repeated engine errors, as a failing device makes them: steps on the virtual clock, then every line written and
// every error text for onVLCError, in order.
struct ErrorStep {
    std::int64_t advanceMs;          // before the step
    std::vector<const char*> texts;  // reported in turn,
    int rounds;                      // this many times
};

struct RepeatCase {
    const char* name;
    std::vector<ErrorStep> steps;
    std::vector<const char*> lines;
    std::vector<const char*> vlcErrors;
};

class RepeatedErrors : public IntakeFixture, public testing::WithParamInterface<RepeatCase> {};

TEST_P(RepeatedErrors, GiveTheFirstAtOnceAndTheirCountsAtMostEveryTenSeconds)
{
    for (const ErrorStep& step : GetParam().steps) {
        clock.advance(step.advanceMs);
        for (int round = 0; round < step.rounds; ++round) {
            for (const char* text : step.texts)
                intake.log(VlcLogLevel::Error, QStringLiteral("main"), QString::fromUtf8(text));
        }
    }
    deliver();
    QStringList lines;
    QStringList vlcErrors;
    for (const PlayerLogDelivery& delivery : received) {
        EXPECT_EQ(delivery.level, NativeLogLevel::error);
        if (!delivery.line.isEmpty())
            lines.append(delivery.line);
        if (delivery.vlcError)
            vlcErrors.append(*delivery.vlcError);
    }
    const auto listOf = [](const std::vector<const char*>& texts) {
        QStringList list;
        for (const char* text : texts)
            list.append(QString::fromUtf8(text));
        return list;
    };
    EXPECT_EQ(lines, listOf(GetParam().lines));
    EXPECT_EQ(vlcErrors, listOf(GetParam().vlcErrors));
}

INSTANTIATE_TEST_SUITE_P(
    PlayerLogIntake, RepeatedErrors,
    testing::Values(
        RepeatCase{
            "BurstOfOneText",
            {{0, {"Audio output failed"}, 80}, {5000, {"Audio output failed"}, 80}, {5000, {"Audio output failed"}, 1}},
            {"VLC: Audio output failed", R"(VLC: repeated errors in last 10s: "Audio output failed" 159 times)"},
            {"Audio output failed", "Audio output failed"}},
        RepeatCase{
            "TwoTextsInterleaved",
            {{0, {"Audio output failed", "module not functional"}, 40},
             {5000, {"Audio output failed", "module not functional"}, 1},
             {5000, {"Audio output failed"}, 1},
             {0, {"module not functional"}, 1}},
            {"VLC: Audio output failed", "VLC: module not functional",
             R"(VLC: repeated errors in last 10s: "Audio output failed" 40 times; "module not functional" 40 times)"},
            {"Audio output failed", "module not functional", "Audio output failed", "module not functional"}},
        RepeatCase{"ANewTextDuringAFlood",
                   {{0, {"Audio output failed"}, 50}, {3000, {"cannot open http://127.0.0.1/a.ts"}, 1}},
                   {"VLC: Audio output failed", "VLC: cannot open http://127.0.0.1/a.ts"},
                   {"Audio output failed", "cannot open http://127.0.0.1/a.ts"}},
        RepeatCase{"ANewTextAfterTheWindow",
                   {{0, {"Audio output failed"}, 3}, {12'000, {"cannot open http://127.0.0.1/a.ts"}, 1}},
                   {"VLC: Audio output failed", R"(VLC: repeated errors in last 10s: "Audio output failed" 2 times)",
                    "VLC: cannot open http://127.0.0.1/a.ts"},
                   {"Audio output failed", "cannot open http://127.0.0.1/a.ts"}},
        RepeatCase{"ATextQuietForTheWholeWindowIsNewAgain",
                   {{0, {"Audio output failed"}, 1}, {10'000, {"Audio output failed"}, 1}},
                   {"VLC: Audio output failed", "VLC: Audio output failed"},
                   {"Audio output failed", "Audio output failed"}}),
    test::CaseName());

TEST_F(IntakeFixture, AMinuteOfAFailingAudioDeviceWritesTenLinesAndEachErrorOncePerTenSeconds)
{
    // What libVLC reports while it retries an audio device that cannot be opened, 40 times a second.
    const std::vector<QString> companions{
        QStringLiteral("cannot open ALSA device \"default\""),
        QStringLiteral("The audio device \"default\" could not be used:"), QStringLiteral("module not functional"),
        QStringLiteral("failed to create audio output"), QStringLiteral("Audio output failed")};
    for (int tick = 0; tick < 60 * 40; ++tick) {
        for (const QString& text : companions)
            intake.log(VlcLogLevel::Error, {}, text);
        clock.advance(25);
    }
    deliver();
    // The five first lines, then a summary at 10, 20, 30, 40 and 50 s.
    const auto lines =
        std::count_if(received.begin(), received.end(), [](const PlayerLogDelivery& d) { return !d.line.isEmpty(); });
    EXPECT_EQ(lines, 10);
    for (const QString& text : companions) {
        EXPECT_EQ(std::count_if(received.begin(), received.end(),
                                [&](const PlayerLogDelivery& d) { return d.vlcError == text; }),
                  6)
            << text.toStdString();
    }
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
