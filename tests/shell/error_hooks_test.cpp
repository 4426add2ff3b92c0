#include "app/caches/cache_error.h"
#include "app/foundation/globals.h"
#include "app/foundation/util/toast.h"
#include "glaze/ui/toast.h"
#include "tests/shell/app_test_fixture.h"
#include "tests/support/case_names.h"

using korvid::CacheError;
using korvid::shell::AppError;
using korvid::shell::ErrorFilter;
using korvid::shell::ErrorKind;
using korvid::shell::test::AppFixture;
using korvid::shell::test::ScriptedSteps;

namespace {

struct FilterCase {
    const char* name;
    AppError error;
    bool ignored;
};

class ErrorFilterIgnore : public testing::TestWithParam<FilterCase> {};

TEST_P(ErrorFilterIgnore, DropsWhatTheUserCannotActOn)
{
    EXPECT_EQ(ErrorFilter::shouldIgnoreError(GetParam().error), GetParam().ignored);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, ErrorFilterIgnore,
    testing::Values(
        FilterCase{"SocketText", {u"SocketException: reset by peer"_qs, std::nullopt, 0}, true},
        FilterCase{"TimeoutText", {u"request timed out"_qs, std::nullopt, 0}, true},
        FilterCase{"ImageText", {u"Image failed to load: x.png"_qs, std::nullopt, 0}, true},
        FilterCase{"StatusInUnclassifiedText", {u"got 500 from server"_qs, std::nullopt, 0}, true},
        FilterCase{"PlainBug", {u"null dereference in guide"_qs, std::nullopt, 0}, false},
        FilterCase{"CaseMatters", {u"socketexception"_qs, std::nullopt, 0}, false},
        FilterCase{"ClassifiedNetwork", {u"anything"_qs, ErrorKind::network, 0}, true},
        FilterCase{"ClassifiedStatus503", {u"server busy"_qs, ErrorKind::httpStatus, 503}, true},
        FilterCase{"ClassifiedStatus401WithDigitsInText", {u"HTTP 401 after 500 ms"_qs, ErrorKind::httpStatus, 401}, false},
        FilterCase{"ClassifiedOtherWithStatusLikeText", {u"read 404 items, then bad data"_qs, ErrorKind::other, 0},
                   false},
        FilterCase{"StatusDigitsInsideALongerNumber", {u"bad guide at byte 5031"_qs, std::nullopt, 0}, false},
        FilterCase{"StatusAfterAWord", {u"HTTP 503 from the panel"_qs, std::nullopt, 0}, true},
        FilterCase{"ClassifiedBadReply", {u"not JSON"_qs, ErrorKind::badReply, 0}, false}),
    korvid::test::CaseName());

TEST(ErrorClassification, CacheErrorsCarryTheirKind)
{
    const auto classify = [](const CacheError& e) {
        return korvid::shell::classifyError(QString::fromUtf8(e.what()), std::make_exception_ptr(e));
    };
    EXPECT_EQ(classify(CacheError(CacheError::Kind::network, u"refused"_qs)).kind, ErrorKind::network);
    const AppError status = classify(CacheError(CacheError::Kind::httpStatus, u"HTTP 404"_qs, 404));
    EXPECT_EQ(status.kind, ErrorKind::httpStatus);
    EXPECT_EQ(status.httpStatus, 404);
    EXPECT_EQ(classify(CacheError(CacheError::Kind::storage, u"disk 500"_qs)).kind, ErrorKind::other);
    EXPECT_EQ(classify(CacheError(CacheError::Kind::format, u"not UTF-8"_qs)).kind, ErrorKind::badReply);
    EXPECT_EQ(korvid::shell::classifyError(u"x"_qs, std::make_exception_ptr(std::runtime_error("x"))).kind, std::nullopt);
}

TEST(ErrorFilterRepeat, SameTextIsLetThroughOncePerFiveSeconds)
{
    glaze::VirtualClock clock;
    ErrorFilter filter(clock);
    EXPECT_TRUE(filter.shouldReportError(u"boom"_qs));
    clock.advance(2000);
    EXPECT_FALSE(filter.shouldReportError(u"boom"_qs));
    clock.advance(2000);
    EXPECT_FALSE(filter.shouldReportError(u"boom"_qs));
    clock.advance(1000);  // 5 s after the first report
    EXPECT_TRUE(filter.shouldReportError(u"boom"_qs));
    // Only the last text is remembered: alternating texts always pass.
    EXPECT_TRUE(filter.shouldReportError(u"a"_qs));
    EXPECT_TRUE(filter.shouldReportError(u"b"_qs));
    EXPECT_TRUE(filter.shouldReportError(u"a"_qs));
}

class ErrorHooks : public AppFixture {};

QCoro::Task<> failLater(const glaze::Clock& clock, std::string what)
{
    co_await clock.sleep(100);
    throw std::runtime_error(what);
}

TEST_F(ErrorHooks, DetachedStartUpTaskFailureReachesTheSinkAndTheAppLives)
{
    auto app = start(std::make_unique<ScriptedSteps>(ScriptedSteps::Outcome::finish));
    testing::internal::CaptureStdout();
    app->startInStartupScope(failLater(clock, "guide index broken"));
    app->startInStartupScope(failLater(clock, "SocketException: gone"));
    app->startInStartupScope(failLater(clock, "Video player had error s0.q (extra)"));
    clock.advance(100);
    const std::string out = testing::internal::GetCapturedStdout();
    // Reporting is off by default: each text handed to the reporter is logged once as skipped.
    EXPECT_EQ(app->errorReporter().lastText(), u"Glaze zoneGuardedError during app initialization: guide index broken ST: "_qs);
    EXPECT_EQ(QString::fromStdString(out).count(u"Skipping error telemetry (disabled): "_qs), 1);
    EXPECT_NE(out.find("Swallowing video player errors during startup"), std::string::npos);
    EXPECT_EQ(out.find("SocketException"), std::string::npos);
    // The window goes on as before.
    clock.advance(korvid::shell::App::kEmergencySwitchMs);
    EXPECT_TRUE(app->mainAppRunning());
}

TEST_F(ErrorHooks, MainScopeFailuresAreLoggedAndReportedOncePerRepeatWindow)
{
    auto app = start(std::make_unique<ScriptedSteps>(ScriptedSteps::Outcome::finish));
    testing::internal::CaptureStdout();
    for (int i = 0; i < 3; ++i)
        app->startInMainScope(failLater(clock, "render failed"));
    clock.advance(100);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(app->errorReporter().lastText(), u"Uncaught async error: render failed\n"_qs);
    EXPECT_EQ(QString::fromStdString(out).count(u"Skipping error telemetry (disabled): "_qs), 1);
    EXPECT_NE(out.find("❌ Uncaught async error: render failed"), std::string::npos);
}

TEST_F(ErrorHooks, LoggedErrorsShowAFiveSecondToastWithTheUserText)
{
    auto app = start(std::make_unique<ScriptedSteps>(ScriptedSteps::Outcome::finish));
    testing::internal::CaptureStdout();
    app->globals().logger().logE(u"SocketException: connection reset"_qs);
    testing::internal::GetCapturedStdout();
    QLabel* toast = app->toasts().current();
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->text(), u"Network connection error - check your internet connection."_qs);
    clock.advance(glaze::Toasts::kLongMs - 1);
    EXPECT_EQ(app->toasts().current(), toast);
    clock.advance(1);
    EXPECT_EQ(app->toasts().current(), nullptr);
}

TEST_F(ErrorHooks, ShortToastsOfTheAppLastThreeSeconds)
{
    auto app = start(std::make_unique<ScriptedSteps>(ScriptedSteps::Outcome::finish));
    testing::internal::CaptureStdout();
    korvid::util::showToastShort(app->logger(), u"Added BBC One"_qs);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(app->toasts().current());
    EXPECT_EQ(app->toasts().current()->text(), u"Added BBC One"_qs);
    clock.advance(glaze::Toasts::kShortMs - 1);
    EXPECT_TRUE(app->toasts().current());
    clock.advance(1);
    EXPECT_FALSE(app->toasts().current());
}

}  // namespace
