/*
 * Checks how log lines are formatted and how levels, source locations, the user agent and pending
 * libVLC errors are turned into text. Most checks compare plain values, but the error tests depend
 * on process-wide state: one needs that no libVLC instance exists yet, and the next creates the
 * engine. They therefore rely on running in the order written when they share a process.
 */
#include "host/native_shared/native_logger.h"
#include "host/native_shared/shared_utilities.h"
#include "host/player/vlc_engine.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <vlc/vlc.h>

using korvid::host::LogLocation;
using korvid::host::NativeLogLevel;
namespace NativeLogger = korvid::host::NativeLogger;

namespace {

struct GoldenCase {
    const char* name;
    NativeLogLevel level;
    QString message;
    QString context;
    double elapsed;
    // The complete line, including the quotes that formatLine puts around it.
    QString expected;
};

class NativeLogGolden : public testing::TestWithParam<GoldenCase> {};

TEST_P(NativeLogGolden, MatchesTheExampleLine)
{
    const GoldenCase& row = GetParam();
    // A fixed location keeps the expected lines independent of where this test stands.
    const LogLocation where{QStringLiteral("app_delegate.cpp"), 42, QStringLiteral("start")};
    EXPECT_EQ(NativeLogger::formatLine(row.level, row.message, row.context, where, row.elapsed), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, NativeLogGolden,
    testing::Values(
        GoldenCase{"InfoWithoutContext",
                   NativeLogLevel::info,
                   QStringLiteral("Window shown"),
                   {},
                   0.25,
                   QStringLiteral("\"\u2139\uFE0F [+0.250s] [app_delegate.cpp:42 start] Window shown\"")},
        GoldenCase{"WarningWithContext", NativeLogLevel::warning, QStringLiteral("slow"), QStringLiteral("bridge"), 1.0,
                   QStringLiteral("\"\u26A0\uFE0F [+1.000s] [app_delegate.cpp:42 start] [bridge] slow\"")},
        GoldenCase{"ErrorOverAMinuteStaysInSeconds",
                   NativeLogLevel::error,
                   QStringLiteral("boom"),
                   {},
                   75.125,
                   QStringLiteral("\"ERROR [+75.125s] [app_delegate.cpp:42 start] boom\"")},
        GoldenCase{"DebugMark",
                   NativeLogLevel::debug,
                   QStringLiteral("d"),
                   {},
                   0.0,
                   QStringLiteral("\"\U0001F41B [+0.000s] [app_delegate.cpp:42 start] d\"")},
        GoldenCase{"QuotesAndBreaksEscaped",
                   NativeLogLevel::info,
                   QStringLiteral("say \"hi\"\nnext\\line\ttab"),
                   {},
                   2.5,
                   QStringLiteral(
                       "\"\u2139\uFE0F [+2.500s] [app_delegate.cpp:42 start] say \\\"hi\\\"\\nnext\\\\line\\ttab\"")},
        GoldenCase{"OtherControlCharacter",
                   NativeLogLevel::info,
                   QStringLiteral("bell\u0007"),
                   {},
                   0.001,
                   QStringLiteral("\"\u2139\uFE0F [+0.001s] [app_delegate.cpp:42 start] bell\\u{7}\"")}),
    korvid::test::CaseName());

TEST(NativeLogLevel, OnlyExactRawValuesMakeALevel)
{
    EXPECT_EQ(korvid::host::nativeLogLevelFromRaw(QStringLiteral("warning")), NativeLogLevel::warning);
    EXPECT_EQ(korvid::host::nativeLogLevelFromRaw(QStringLiteral("Warning")), std::nullopt);
    EXPECT_EQ(korvid::host::rawValue(NativeLogLevel::error), QStringLiteral("error"));
}

// A function with a known name is needed, since the body of a TEST belongs to a generated class.
// The location must be taken inside it, because current() names the function it is called from. A
// compiler may report the whole signature there, which is what from() has to cut down.
void namedCaller(LogLocation& out)
{
    out = LogLocation::from(std::source_location::current());
}

TEST(LogLocation, NamesTheFileAndBareFunction)
{
    LogLocation where;
    namedCaller(where);
    EXPECT_EQ(where.file, QStringLiteral("native_logger_test.cpp"));
    EXPECT_EQ(where.function, QStringLiteral("namedCaller"));
    // The exact line is not checked, so edits above do not break the test.
    EXPECT_GT(where.line, 0);
}

TEST(SharedUtilities, UserAgentFallsBackToDefaults)
{
    using korvid::host::SharedUtilities;
    // Each empty field gets its own default: version 1.0 and build 1.
    EXPECT_EQ(SharedUtilities::getUserAgent({}), QStringLiteral("Korvid/1.0 (Linux; Build 1)"));
    EXPECT_EQ(SharedUtilities::getUserAgent({QStringLiteral("2.3"), QStringLiteral("77")}),
              QStringLiteral("Korvid/2.3 (Linux; Build 77)"));
}

// Before any libVLC instance exists its per-thread error storage does not either: nothing may read or clear it.
TEST(SharedUtilities, HandleVlcErrorWithoutAnEngineReadsNothing)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(korvid::host::SharedUtilities::handleVLCError(), std::nullopt);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(SharedUtilities, HandleVlcErrorWritesThePendingErrorOnlyWhenThereIsOne)
{
    using korvid::host::SharedUtilities;
    // Asking for the handle brings the engine up; the libVLC error calls below need it to exist.
    ASSERT_TRUE(korvid::host::VlcEngine::instance().handle());
    // Drops an error left on this thread by earlier work, so the first half starts with none
    // pending.
    libvlc_clearerr();
    testing::internal::CaptureStdout();
    EXPECT_EQ(SharedUtilities::handleVLCError(), std::nullopt);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    // Sets the pending error of the calling thread, so handleVLCError has to run on this same
    // thread to find it.
    libvlc_printerr("%s", "no such media");
    testing::internal::CaptureStdout();
    EXPECT_EQ(SharedUtilities::handleVLCError(QStringLiteral("playback")), QStringLiteral("no such media"));
    const std::string line = testing::internal::GetCapturedStdout();
    // Searches for parts of the line, since its time and source location vary.
    EXPECT_NE(line.find("ERROR"), std::string::npos) << line;
    EXPECT_NE(line.find("[playback] VLC Error: no such media"), std::string::npos) << line;
    // Leaves no pending error for later tests on this thread.
    libvlc_clearerr();
}

}  // namespace
