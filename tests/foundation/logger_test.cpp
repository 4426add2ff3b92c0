/*
 * Pins the text the logger prints, the toasts it raises and the masking of credentials. A virtual
 * clock moved by hand makes the elapsed times in the expected lines exact. Printed text is read
 * back through a StdoutCapture made before the logging calls, and toasts are observed through a
 * sink function set on the logger.
 */
#include "app/foundation/log/credential_mask.h"
#include "app/foundation/log/logger.h"
#include "app/foundation/util/toast.h"
#include "glaze/clock.h"
#include "tests/foundation/stdout_capture.h"

#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace korvid {
namespace {

// U+FE0F asks for the emoji form of the symbol before it and is part of the mark, so the exact
// line comparisons fail without it.
const QString kInfo = QStringLiteral("\u2139\uFE0F");
const QString kWarning = QStringLiteral("\u26A0\uFE0F");
const QString kDebug = QString::fromUtf8("\xF0\x9F\x90\x9B");

struct ElapsedCase {
    const char* name;
    qint64 micros;
    const char* text;
};

class FormatElapsedTest : public testing::TestWithParam<ElapsedCase> {};

TEST_P(FormatElapsedTest, WritesSecondsAndThreeDigitMilliseconds)
{
    EXPECT_EQ(formatElapsed(std::chrono::microseconds(GetParam().micros)), QString::fromUtf8(GetParam().text));
}

// Microseconds are cut, not rounded: 1'234'567 gives +1.234s and 999'999 stays below one second.
// Seconds run past 59 without becoming minutes, as in +62.005s.
INSTANTIATE_TEST_SUITE_P(Cases, FormatElapsedTest,
                         testing::Values(ElapsedCase{"zero", 0, "+0.000s"}, ElapsedCase{"fiftyMs", 50'000, "+0.050s"},
                                         ElapsedCase{"twoSeconds", 2'000'000, "+2.000s"},
                                         ElapsedCase{"truncatesMicros", 1'234'567, "+1.234s"},
                                         ElapsedCase{"minuteAndMore", 62'005'000, "+62.005s"},
                                         ElapsedCase{"justBelowSecond", 999'999, "+0.999s"}),
                         test::CaseName());

class LoggerTest : public testing::Test {
protected:
    // Members are built in declaration order and the logger reads its start time from the clock,
    // so the clock must come first.
    glaze::VirtualClock clock;
    Logger logger{clock};
};

TEST_F(LoggerTest, LinesCarryMarkContextAndElapsedTime)
{
    test::StdoutCapture out;
    // The clock advances in milliseconds, while formatElapsed takes microseconds: 50 here shows as
    // +0.050s, and the 1950 below brings it to +2.000s.
    clock.advance(50);
    logger.logI(QStringLiteral("hello"));
    clock.advance(1950);
    logger.logW(QStringLiteral("slow"), QStringLiteral("NET"));
    logger.logD(QStringLiteral("dbg"), QStringLiteral("INIT"));
    logger.logNav(QStringLiteral("moved"));
    logger.logSave(QStringLiteral("saved"));
    // Without a context the bracket holds the mark alone; a context follows the mark with no
    // space. Navigation lines use the debug mark, save lines the info mark.
    EXPECT_EQ(out.takeLines(), (QStringList{
                                   QStringLiteral("[") + kInfo + QStringLiteral("] [+0.050s] hello"),
                                   QStringLiteral("[") + kWarning + QStringLiteral("NET] [+2.000s] slow"),
                                   QStringLiteral("[") + kDebug + QStringLiteral("INIT] [+2.000s] dbg"),
                                   QStringLiteral("[") + kDebug + QStringLiteral("NAV] [+2.000s] moved"),
                                   QStringLiteral("[") + kInfo + QStringLiteral("SAVE] [+2.000s] saved"),
                               }));
}

TEST_F(LoggerTest, StartIsTheClockTimeAtConstruction)
{
    // The second logger starts 5000 ms after the fixture's, so the 250 ms that follow count for
    // both but the 5000 only for the first.
    clock.advance(5000);
    Logger later(clock);
    clock.advance(250);
    EXPECT_EQ(later.elapsedMicros(), 250'000);
    EXPECT_EQ(logger.elapsedMicros(), 5'250'000);
}

TEST_F(LoggerTest, WorkerShowsMainSideTimeAndItsOwn)
{
    // The argument is the main side's elapsed time in microseconds. The line shows that offset
    // plus the worker's own stopwatch, then the stopwatch alone: 10.000 + 0.250 gives +10.250s,
    // +0.250s.
    logger.initIsolateLoggingFromMicros(10'000'000);
    clock.advance(250);
    test::StdoutCapture out;
    logger.logI(QStringLiteral("worker line"));
    EXPECT_EQ(out.take(), QStringLiteral("[") + kInfo + QStringLiteral("] [+10.250s, +0.250s] worker line\n"));

    // A second set-up replaces the offset and restarts the stopwatch.
    logger.initIsolateLoggingFromMicros(20'000'000);
    clock.advance(35);
    EXPECT_EQ(logger.elapsedText(), QStringLiteral("+20.035s, +0.035s"));
}

TEST_F(LoggerTest, ErrorLineHasNoMarkAndToastsTheUserText)
{
    std::vector<std::pair<QString, int>> toasts;
    logger.setToastSink([&](const QString& message, int ms) { toasts.emplace_back(message, ms); });
    clock.advance(1500);
    test::StdoutCapture out;
    logger.logE(QStringLiteral("SocketException: Connection refused"));
    logger.logE(QStringLiteral("Exception: Error: broken"), QStringLiteral("EXIT"));
    const QStringList lines = out.takeLines();
    // Only a lower bound, and the second error is searched for rather than indexed, so other lines
    // may stand between the two.
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines.first(), QStringLiteral("Error: [+1.500s] SocketException: Connection refused"));
    EXPECT_TRUE(lines.contains(QStringLiteral("Error in EXIT: [+1.500s] Exception: Error: broken")));
    ASSERT_EQ(toasts.size(), 2u);
    // The toast text differs from the log line: a refused connection becomes a fixed sentence
    // without the time, while the other error keeps the time and loses its "Exception: Error: "
    // prefix.
    EXPECT_EQ(toasts[0], std::pair(QStringLiteral("Network connection error - check your internet connection."), 5000));
    EXPECT_EQ(toasts[1], std::pair(QStringLiteral("[+1.500s] broken"), 5000));
}

TEST_F(LoggerTest, ToastsLogTheirMessageAndUseTheirDurations)
{
    std::vector<int> durations;
    logger.setToastSink([&](const QString&, int ms) { durations.push_back(ms); });
    test::StdoutCapture out;
    util::showToastShort(logger, QStringLiteral("short one"));
    util::showToastLong(logger, QStringLiteral("long one"));
    const QString text = out.take();
    EXPECT_TRUE(text.contains(QStringLiteral("showToastShort: short one")));
    EXPECT_TRUE(text.contains(QStringLiteral("showToastLong: long one")));
    EXPECT_EQ(durations, (std::vector<int>{3000, 5000}));
}

TEST_F(LoggerTest, ToastWithoutLayerOrRefusedIsSuppressedAndLogged)
{
    test::StdoutCapture out;
    // No sink is set yet, so this takes the missing-layer path. The sink set next throws, and the
    // helper has to swallow that and log the exception's text as the reason.
    util::showToastShort(logger, QStringLiteral("nobody sees this"));
    logger.setToastSink([](const QString&, int) { throw std::runtime_error("overlay not mounted"); });
    EXPECT_NO_THROW(util::showToastLong(logger, QStringLiteral("nor this")));
    const QString text = out.take();
    EXPECT_TRUE(text.contains(QStringLiteral("toast suppressed: the toast layer is not ready")));
    EXPECT_TRUE(text.contains(QStringLiteral("toast suppressed: overlay not mounted")));
}

TEST_F(LoggerTest, RegisteredSecretsNeverReachTheLineButDigitsOfTheTimeStay)
{
    CredentialMask mask;
    // The one-character secret is masked as the value of u= but left alone in "user 1" and in
    // n=12. The longer one is masked in running text too.
    mask.setSecrets({QStringLiteral("1"), QStringLiteral("hunter2")});
    logger.setCredentialMask(&mask);
    // Makes the time read +1.111s, full of the short secret's digit, so masking that reached the
    // time would show.
    clock.advance(1111);
    test::StdoutCapture out;
    logger.logI(QStringLiteral("user 1 logged in with hunter2 at http://h/get.php?u=1&n=12"));
    EXPECT_EQ(out.take(),
              QStringLiteral("[") + kInfo +
                  QStringLiteral("] [+1.111s] user 1 logged in with **** at http://h/get.php?u=****&n=12\n"));
}

}  // namespace
}  // namespace korvid
