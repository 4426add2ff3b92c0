/*
 * Checks what becomes of an error between the place where it is raised and the user or the
 * reporter. The first tests take the pieces alone: the ignore rule, the classification of an
 * exception, and the suppression of repeats. The ErrorHooks tests then run a started app, let
 * tasks fail in its start-up and main scopes on a virtual clock, and read the result from the
 * reporter's last text, the captured output and the toast on screen. Time moves only when a test
 * advances the clock, so both the failures and the toasts' ends come at exact moments.
 */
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
    // Text, kind and HTTP status. Without a kind the filter has only the text to go by; with one,
    // the kind and status decide and the text no longer counts.
    AppError error;
    bool ignored;
};

class ErrorFilterIgnore : public testing::TestWithParam<FilterCase> {};

TEST_P(ErrorFilterIgnore, DropsWhatTheUserCannotActOn)
{
    // The pairs to watch are those with digits in the text: "got 500 from server" is ignored while
    // unclassified, but "HTTP 401 after 500 ms" with status 401 is kept, and the 503 inside "5031"
    // is not taken for a status.
    EXPECT_EQ(ErrorFilter::shouldIgnoreError(GetParam().error), GetParam().ignored);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, ErrorFilterIgnore,
    testing::Values(
        FilterCase{"SocketText", {QStringLiteral("SocketException: reset by peer"), std::nullopt, 0}, true},
        FilterCase{"TimeoutText", {QStringLiteral("request timed out"), std::nullopt, 0}, true},
        FilterCase{"ImageText", {QStringLiteral("Image failed to load: x.png"), std::nullopt, 0}, true},
        FilterCase{"StatusInUnclassifiedText", {QStringLiteral("got 500 from server"), std::nullopt, 0}, true},
        FilterCase{"PlainBug", {QStringLiteral("null dereference in guide"), std::nullopt, 0}, false},
        FilterCase{"CaseMatters", {QStringLiteral("socketexception"), std::nullopt, 0}, false},
        FilterCase{"ClassifiedNetwork", {QStringLiteral("anything"), ErrorKind::network, 0}, true},
        FilterCase{"ClassifiedStatus503", {QStringLiteral("server busy"), ErrorKind::httpStatus, 503}, true},
        FilterCase{"ClassifiedStatus401WithDigitsInText",
                   {QStringLiteral("HTTP 401 after 500 ms"), ErrorKind::httpStatus, 401},
                   false},
        FilterCase{"ClassifiedOtherWithStatusLikeText",
                   {QStringLiteral("read 404 items, then bad data"), ErrorKind::other, 0},
                   false},
        FilterCase{
            "StatusDigitsInsideALongerNumber", {QStringLiteral("bad guide at byte 5031"), std::nullopt, 0}, false},
        FilterCase{"StatusAfterAWord", {QStringLiteral("HTTP 503 from the panel"), std::nullopt, 0}, true},
        FilterCase{"ClassifiedBadReply", {QStringLiteral("not JSON"), ErrorKind::badReply, 0}, false}),
    korvid::test::CaseName());

TEST(ErrorClassification, CacheErrorsCarryTheirKind)
{
    // Hands over both the text and the exception, as the kind can be read only from the
    // exception's type.
    const auto classify = [](const CacheError& e) {
        return korvid::shell::classifyError(QString::fromUtf8(e.what()), std::make_exception_ptr(e));
    };
    EXPECT_EQ(classify(CacheError(CacheError::Kind::network, QStringLiteral("refused"))).kind, ErrorKind::network);
    const AppError status = classify(CacheError(CacheError::Kind::httpStatus, QStringLiteral("HTTP 404"), 404));
    EXPECT_EQ(status.kind, ErrorKind::httpStatus);
    EXPECT_EQ(status.httpStatus, 404);
    // The text holds "500", but a storage error gets the kind other, which keeps the text rule
    // from taking the digits for a server status.
    EXPECT_EQ(classify(CacheError(CacheError::Kind::storage, QStringLiteral("disk 500"))).kind, ErrorKind::other);
    EXPECT_EQ(classify(CacheError(CacheError::Kind::format, QStringLiteral("not UTF-8"))).kind, ErrorKind::badReply);
    // An exception that is not a CacheError stays without a kind, so the filter falls back to its
    // text.
    EXPECT_EQ(korvid::shell::classifyError(QStringLiteral("x"), std::make_exception_ptr(std::runtime_error("x"))).kind,
              std::nullopt);
}

// The refused calls at 2 s and 4 s do not restart the five seconds. If they did, the call at 5 s
// would come only 1 s after the last and be refused too.
TEST(ErrorFilterRepeat, SameTextIsLetThroughOncePerFiveSeconds)
{
    glaze::VirtualClock clock;
    ErrorFilter filter(clock);
    EXPECT_TRUE(filter.shouldReportError(QStringLiteral("boom")));
    clock.advance(2000);
    EXPECT_FALSE(filter.shouldReportError(QStringLiteral("boom")));
    clock.advance(2000);
    EXPECT_FALSE(filter.shouldReportError(QStringLiteral("boom")));
    clock.advance(1000);  // 5 s after the first report
    EXPECT_TRUE(filter.shouldReportError(QStringLiteral("boom")));
    // Only the last text is remembered: alternating texts always pass.
    EXPECT_TRUE(filter.shouldReportError(QStringLiteral("a")));
    // "b" replaces "a" as the remembered text, so the second "a" passes although no time has gone
    // by since the first.
    EXPECT_TRUE(filter.shouldReportError(QStringLiteral("b")));
    EXPECT_TRUE(filter.shouldReportError(QStringLiteral("a")));
}

class ErrorHooks : public AppFixture {};

// Sleeps first, so that the throw comes from a resumed coroutine and not inside the call that
// starts it. The text is taken by value, to live in the frame across the sleep.
QCoro::Task<> failLater(const glaze::Clock& clock, std::string what)
{
    co_await clock.sleep(100);
    throw std::runtime_error(what);
}

// Three tasks fail in the start-up scope, and each takes another way: the first is reported, the
// network error is dropped without a line, and the player error is only noted in the log.
TEST_F(ErrorHooks, DetachedStartUpTaskFailureReachesTheSinkAndTheAppLives)
{
    auto app = start(std::make_unique<ScriptedSteps>(ScriptedSteps::Outcome::finish));
    testing::internal::CaptureStdout();
    app->startInStartupScope(failLater(clock, "guide index broken"));
    app->startInStartupScope(failLater(clock, "SocketException: gone"));
    app->startInStartupScope(failLater(clock, "Video player had error s0.q (extra)"));
    // One step wakes all three sleepers, as each asked for 100 ms at the same virtual time.
    clock.advance(100);
    const std::string out = testing::internal::GetCapturedStdout();
    // Reporting is off by default: each text handed to the reporter is logged once as skipped.
    EXPECT_EQ(app->errorReporter().lastText(),
              QStringLiteral("Glaze zoneGuardedError during app initialization: guide index broken ST: "));
    // A single skip line for three failures shows that the other two were never handed to the
    // reporter.
    EXPECT_EQ(QString::fromStdString(out).count(QStringLiteral("Skipping error telemetry (disabled): ")), 1);
    EXPECT_NE(out.find("Swallowing video player errors during startup"), std::string::npos);
    EXPECT_EQ(out.find("SocketException"), std::string::npos);
    // The window goes on as before.
    clock.advance(korvid::shell::App::kEmergencySwitchMs);
    // Past the emergency switch time the main app must be running, so a failed start-up task has
    // not held up the start.
    EXPECT_TRUE(app->mainAppRunning());
}

TEST_F(ErrorHooks, MainScopeFailuresAreLoggedAndReportedOncePerRepeatWindow)
{
    auto app = start(std::make_unique<ScriptedSteps>(ScriptedSteps::Outcome::finish));
    testing::internal::CaptureStdout();
    for (int i = 0; i < 3; ++i)
        app->startInMainScope(failLater(clock, "render failed"));
    // The three equal failures come at the same virtual moment, well inside the repeat window, so
    // only the first gets through to the reporter.
    clock.advance(100);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(app->errorReporter().lastText(), QStringLiteral("Uncaught async error: render failed\n"));
    EXPECT_EQ(QString::fromStdString(out).count(QStringLiteral("Skipping error telemetry (disabled): ")), 1);
    EXPECT_NE(out.find("❌ Uncaught async error: render failed"), std::string::npos);
}

TEST_F(ErrorHooks, LoggedErrorsShowAFiveSecondToastWithTheUserText)
{
    auto app = start(std::make_unique<ScriptedSteps>(ScriptedSteps::Outcome::finish));
    testing::internal::CaptureStdout();
    // No task fails here: logging at error level is enough to raise the toast, and its text is the
    // user's wording, not the logged one.
    app->globals().logger().logE(QStringLiteral("SocketException: connection reset"));
    testing::internal::GetCapturedStdout();
    QLabel* toast = app->toasts().current();
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->text(), QStringLiteral("Network connection error - check your internet connection."));
    // Checks both sides of the limit: one millisecond before it the same label is still current,
    // and at the limit there is none.
    clock.advance(glaze::Toasts::kLongMs - 1);
    EXPECT_EQ(app->toasts().current(), toast);
    clock.advance(1);
    EXPECT_EQ(app->toasts().current(), nullptr);
}

TEST_F(ErrorHooks, ShortToastsOfTheAppLastThreeSeconds)
{
    auto app = start(std::make_unique<ScriptedSteps>(ScriptedSteps::Outcome::finish));
    testing::internal::CaptureStdout();
    korvid::util::showToastShort(app->logger(), QStringLiteral("Added BBC One"));
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(app->toasts().current());
    EXPECT_EQ(app->toasts().current()->text(), QStringLiteral("Added BBC One"));
    // The same check of both sides as for the long toast, against the shorter limit.
    clock.advance(glaze::Toasts::kShortMs - 1);
    EXPECT_TRUE(app->toasts().current());
    clock.advance(1);
    EXPECT_FALSE(app->toasts().current());
}

}  // namespace
