// The engine's log messages on their way to a window: dropped, counted, folded and summarised on the engine's
// thread, only lines and errors handed to the GUI thread.
#include "host/player/engine_log_bursts.h"
#include "host/player/player_log_intake.h"
#include "host/player/vlc_engine.h"
#include "tests/foundation/stdout_capture.h"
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

using test::StdoutCapture;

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

// Lines as libVLC writes them while a channel starts: steps on one monotonic clock, then every line written, in
// order. "%1" in a text takes a figure that changes with each line, as libVLC's drifts and addresses do.
struct BurstStep {
    std::int64_t atMs;  // the first line's time
    const char* text;
    int times;
    std::int64_t everyMs;
};

struct BurstCase {
    const char* name;
    std::vector<BurstStep> steps;
    std::vector<const char*> lines;
};

class EngineLineBursts : public testing::TestWithParam<BurstCase> {};

TEST_P(EngineLineBursts, FoldIntoOneLineWithTheirCountAndLetDistinctLinesThrough)
{
    struct Timed {
        std::int64_t atMs;
        QString line;
    };
    std::vector<Timed> timed;
    for (const BurstStep& step : GetParam().steps) {
        for (int i = 0; i < step.times; ++i) {
            const QString text = QString::fromUtf8(step.text);
            timed.push_back({step.atMs + i * step.everyMs, text.contains(u"%1") ? text.arg(61'334 + i * 1'517) : text});
        }
    }
    std::stable_sort(timed.begin(), timed.end(), [](const Timed& a, const Timed& b) { return a.atMs < b.atMs; });
    EngineLogBursts bursts;
    QStringList written;
    for (const Timed& each : timed)
        written += bursts.add(each.line, each.atMs);
    written += bursts.endQuiet(timed.back().atMs + EngineLogBursts::kQuietMs);
    QStringList expected;
    for (const char* line : GetParam().lines)
        expected.append(QString::fromUtf8(line));
    EXPECT_EQ(written, expected);
}

INSTANTIATE_TEST_SUITE_P(
    PlayerLogIntake, EngineLineBursts,
    testing::Values(
        BurstCase{"SilenceAtChannelStart",
                  {{0, "playback way too early (-%1): playing silence", 38, 20}},
                  {"playback way too early (-61334): playing silence",
                   "playback way too early (-117463): playing silence (repeated 37 times)"}},
        BurstCase{"TwoBurstsInterleavedAndALineBetween",
                  {{0, "playback way too early (-%1): playing silence", 10, 20},
                   {10, "picture 0x7f3a%1 released", 10, 20},
                   {95, "buffer deadlock prevented", 1, 0}},
                  {"playback way too early (-61334): playing silence", "picture 0x7f3a61334 released",
                   "buffer deadlock prevented", "picture 0x7f3a74987 released (repeated 9 times)",
                   "playback way too early (-74987): playing silence (repeated 9 times)"}},
        BurstCase{"HexadecimalFiguresAreFiguresToo",
                  {{0, "picture 0x7f3a10c0 released", 1, 0}, {20, "picture 0x55e1b2f8 released", 1, 0}},
                  {"picture 0x7f3a10c0 released", "picture 0x55e1b2f8 released (repeated 1 time)"}},
        BurstCase{
            "LinesThatDifferInWordsAreNotFolded",
            {{0, "cannot open file a.ts", 1, 0}, {20, "cannot open file b.ts", 1, 0}, {40, "cannot open 3", 1, 0}},
            {"cannot open file a.ts", "cannot open file b.ts", "cannot open 3"}},
        BurstCase{"ALineAfterAQuietSecondIsWrittenAgain",
                  {{0, "playback too late (-%1): flushing buffers", 3, 1'000}},
                  {"playback too late (-61334): flushing buffers", "playback too late (-62851): flushing buffers",
                   "playback too late (-64368): flushing buffers"}},
        BurstCase{
            "ABurstThatNeverEndsGivesItsCountEveryTenSeconds",
            {{0, "late buffer for mux input", 1'251, 20}},
            {"late buffer for mux input", "late buffer for mux input (repeated 500 times)",
             "late buffer for mux input (repeated 500 times)", "late buffer for mux input (repeated 250 times)"}}),
    test::CaseName());

TEST_F(IntakeFixture, ABurstOfOneWarningWritesItOnceThenItsCountWithTheNextMessage)
{
    for (int i = 0; i < 40; ++i) {
        intake.log(VlcLogLevel::Warning, QStringLiteral("main"),
                   QStringLiteral("playback way too early (%1): playing silence").arg(-80'000 + i * 2'000));
        if (i == 20)
            intake.log(VlcLogLevel::Warning, {}, QStringLiteral("buffer deadlock prevented"));
        clock.advance(20);
    }
    deliver();
    ASSERT_EQ(received.size(), 2U);
    EXPECT_EQ(received[0].line, u"VLC: playback way too early (-80000): playing silence");
    EXPECT_EQ(received[1].line, u"VLC: buffer deadlock prevented");
    // Quiet for a second: the next engine message, an error here, brings the count before its own line.
    clock.advance(EngineLogBursts::kQuietMs);
    intake.log(VlcLogLevel::Error, {}, QStringLiteral("Audio output failed"));
    deliver();
    ASSERT_EQ(received.size(), 4U);
    EXPECT_EQ(received[2], (PlayerLogDelivery{NativeLogLevel::warning,
                                              QStringLiteral("VLC: playback way too early (-2000): playing silence "
                                                             "(repeated 39 times)"),
                                              std::nullopt}));
    EXPECT_EQ(received[3].line, u"VLC: Audio output failed");
    EXPECT_EQ(received[3].vlcError, QStringLiteral("Audio output failed"));
}

TEST(PlayerConsoleLog, ABurstOfOneLineIsWrittenOnceThenItsCountAndInformationStillComesThrough)
{
    std::int64_t nowMs = 0;
    VlcConsoleLogSink sink(VlcLogLevel::Information, [&nowMs] { return nowMs; });
    StdoutCapture output;
    for (int i = 0; i < 38; ++i) {
        sink.log(VlcLogLevel::Warning, QStringLiteral("main"),
                 QStringLiteral("playback way too early (%1): playing silence").arg(-90'000 + i * 2'000));
        nowMs += 20;
    }
    sink.log(VlcLogLevel::Information, QStringLiteral("access"),
             QStringLiteral("connecting to http://127.0.0.1/live/alice/s3cret/1.ts"));
    nowMs += EngineLogBursts::kQuietMs;
    sink.log(VlcLogLevel::Error, QStringLiteral("main"), QStringLiteral("Audio output failed"));
    EXPECT_EQ(output.takeLines(),
              QStringList({QStringLiteral("[VLC warning] main: playback way too early (-90000): playing silence"),
                           QStringLiteral("[VLC info] access: connecting to http://127.0.0.1/live/****/****/1.ts"),
                           QStringLiteral("[VLC warning] main: playback way too early (-16000): playing silence "
                                          "(repeated 37 times)"),
                           QStringLiteral("[VLC error] main: Audio output failed")}));
}

TEST(PlayerConsoleLog, ASinkReplacedDuringABurstStillWritesItsCount)
{
    std::int64_t nowMs = 0;
    StdoutCapture output;
    {
        VlcConsoleLogSink sink(VlcLogLevel::Information, [&nowMs] { return nowMs; });
        for (int i = 0; i < 5; ++i) {
            sink.log(VlcLogLevel::Warning, QStringLiteral("main"),
                     QStringLiteral("playback way too early (%1): playing silence").arg(-90'000 + i * 2'000));
            nowMs += 20;
        }
    }
    EXPECT_EQ(output.takeLines(),
              QStringList({QStringLiteral("[VLC warning] main: playback way too early (-90000): playing silence"),
                           QStringLiteral("[VLC warning] main: playback way too early (-82000): playing silence "
                                          "(repeated 4 times)")}));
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
