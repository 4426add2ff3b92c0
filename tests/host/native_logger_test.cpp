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
    QString expected;
};

class NativeLogGolden : public testing::TestWithParam<GoldenCase> {};

TEST_P(NativeLogGolden, MatchesTheExampleLine)
{
    const GoldenCase& row = GetParam();
    const LogLocation where{u"app_delegate.cpp"_qs, 42, u"start"_qs};
    EXPECT_EQ(NativeLogger::formatLine(row.level, row.message, row.context, where, row.elapsed), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, NativeLogGolden,
    testing::Values(
        GoldenCase{"InfoWithoutContext", NativeLogLevel::info, u"Window shown"_qs, {}, 0.25,
                   u"\"\u2139\uFE0F [+0.250s] [app_delegate.cpp:42 start] Window shown\""_qs},
        GoldenCase{"WarningWithContext", NativeLogLevel::warning, u"slow"_qs, u"bridge"_qs, 1.0,
                   u"\"\u26A0\uFE0F [+1.000s] [app_delegate.cpp:42 start] [bridge] slow\""_qs},
        GoldenCase{"ErrorOverAMinuteStaysInSeconds", NativeLogLevel::error, u"boom"_qs, {}, 75.125,
                   u"\"ERROR [+75.125s] [app_delegate.cpp:42 start] boom\""_qs},
        GoldenCase{"DebugMark", NativeLogLevel::debug, u"d"_qs, {}, 0.0,
                   u"\"\U0001F41B [+0.000s] [app_delegate.cpp:42 start] d\""_qs},
        GoldenCase{"QuotesAndBreaksEscaped", NativeLogLevel::info, u"say \"hi\"\nnext\\line\ttab"_qs, {}, 2.5,
                   u"\"\u2139\uFE0F [+2.500s] [app_delegate.cpp:42 start] say \\\"hi\\\"\\nnext\\\\line\\ttab\""_qs},
        GoldenCase{"OtherControlCharacter", NativeLogLevel::info, u"bell\u0007"_qs, {}, 0.001,
                   u"\"\u2139\uFE0F [+0.001s] [app_delegate.cpp:42 start] bell\\u{7}\""_qs}),
    korvid::test::CaseName());

TEST(NativeLogLevel, OnlyExactRawValuesMakeALevel)
{
    EXPECT_EQ(korvid::host::nativeLogLevelFromRaw(u"warning"_qs), NativeLogLevel::warning);
    EXPECT_EQ(korvid::host::nativeLogLevelFromRaw(u"Warning"_qs), std::nullopt);
    EXPECT_EQ(korvid::host::rawValue(NativeLogLevel::error), u"error"_qs);
}

void namedCaller(LogLocation& out)
{
    out = LogLocation::from(std::source_location::current());
}

TEST(LogLocation, NamesTheFileAndBareFunction)
{
    LogLocation where;
    namedCaller(where);
    EXPECT_EQ(where.file, u"native_logger_test.cpp"_qs);
    EXPECT_EQ(where.function, u"namedCaller"_qs);
    EXPECT_GT(where.line, 0);
}

TEST(SharedUtilities, UserAgentFallsBackToDefaults)
{
    using korvid::host::SharedUtilities;
    EXPECT_EQ(SharedUtilities::getUserAgent({}), u"Korvid/1.0 (Linux; Build 1)"_qs);
    EXPECT_EQ(SharedUtilities::getUserAgent({u"2.3"_qs, u"77"_qs}), u"Korvid/2.3 (Linux; Build 77)"_qs);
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
    ASSERT_TRUE(korvid::host::VlcEngine::instance().handle());
    libvlc_clearerr();
    testing::internal::CaptureStdout();
    EXPECT_EQ(SharedUtilities::handleVLCError(), std::nullopt);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    libvlc_printerr("%s", "no such media");
    testing::internal::CaptureStdout();
    EXPECT_EQ(SharedUtilities::handleVLCError(u"playback"_qs), u"no such media"_qs);
    const std::string line = testing::internal::GetCapturedStdout();
    EXPECT_NE(line.find("ERROR"), std::string::npos) << line;
    EXPECT_NE(line.find("[playback] VLC Error: no such media"), std::string::npos) << line;
    libvlc_clearerr();
}

}  // namespace
