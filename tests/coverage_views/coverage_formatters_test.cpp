// The texts of the coverage views: durations, relative and absolute times and the report's values, in a fixed zone.
#include "app/coverage_views/coverage_formatters.h"
#include "tests/support/case_names.h"
#include "tests/support/local_zone.h"

#include <gtest/gtest.h>

#include <limits>

namespace korvid::coverage_views {
namespace {

// 2025-03-07 09:05 in the zone of the tests (UTC+2).
const QDateTime kNow = QDateTime::fromString(QStringLiteral("2025-03-07T07:05:00Z"), Qt::ISODate);

struct DurationCase {
    const char* name;
    qint64 seconds;
    const char* shown;
};

class Duration : public testing::TestWithParam<DurationCase> {};

TEST_P(Duration, ShowsWholeUnits)
{
    EXPECT_EQ(formatDuration(GetParam().seconds), QString::fromUtf8(GetParam().shown));
}

// Durations are cut down, never rounded up: 90 s is 1m, and 3700 s is 1h 1m with the remaining 40
// s dropped. A zero minute part is left out, as in 4h, but a duration of zero still shows 0s and
// not an empty text.
INSTANTIATE_TEST_SUITE_P(Formatters, Duration,
                         testing::Values(DurationCase{"Seconds", 45, "45s"}, DurationCase{"Minutes", 90, "1m"},
                                         DurationCase{"WholeHours", 4 * 3600, "4h"},
                                         DurationCase{"HoursAndMinutes", 3700, "1h 1m"},
                                         DurationCase{"Nothing", 0, "0s"}),
                         korvid::test::CaseName());

// The offset is signed: negative lies in the past and reads as "ago", positive lies ahead and
// reads as "in".
struct RelativeCase {
    const char* name;
    qint64 secondsFromNow;
    const char* shown;
};

class RelativeTime : public testing::TestWithParam<RelativeCase> {};

TEST_P(RelativeTime, NamesTheLargestUnitThenTheLocalTime)
{
    // POSIX zone strings count westward, so the -2 here means two hours ahead of UTC.
    const korvid::test::LocalZone zone("KVT-2");
    const QDateTime time = kNow.addSecs(GetParam().secondsFromNow);
    // The expected time uses an explicit offset of two hours instead of the local zone, so a
    // formatter that ignored the zone could not match it by accident.
    const QString expected = QString::fromUtf8(GetParam().shown) + QStringLiteral(" (") +
                             time.toOffsetFromUtc(2 * 3600).toString(QStringLiteral("yyyy-MM-dd HH:mm")) +
                             QLatin1Char(')');
    EXPECT_EQ(formatRelativeTime(time, kNow), expected);
}

constexpr qint64 kDay = 24 * 3600;

// Units are whole and cut down: 8 days are 1 week and 22 days are 3 weeks. The cases of 59 and 60
// seconds stand on either side of the first minute. At 29 days the text has already moved on to
// months, where a division by 30 would give 0, so the count is held at one.
INSTANTIATE_TEST_SUITE_P(Formatters, RelativeTime,
                         testing::Values(RelativeCase{"JustNow", -59, "Just now"},
                                         RelativeCase{"OneMinuteAgo", -60, "1 minute ago"},
                                         RelativeCase{"HoursAhead", 2 * 3600 + 5, "in 2 hours"},
                                         RelativeCase{"SixDaysAgo", -6 * kDay, "6 days ago"},
                                         RelativeCase{"EightDaysAgo", -8 * kDay, "1 week ago"},
                                         RelativeCase{"TwentyTwoDaysAgo", -22 * kDay, "3 weeks ago"},
                                         RelativeCase{"TwentyNineDaysAgoShowsNoZeroMonths", -29 * kDay, "1 month ago"},
                                         RelativeCase{"FourHundredDaysAgo", -400 * kDay, "1 year ago"}),
                         korvid::test::CaseName());

TEST(AbsoluteTimestamp, IsLocalWithTwoDigitFields)
{
    const korvid::test::LocalZone zone("KVT-2");
    // 07:05 UTC becomes 09:05 here. Month, day and hour all have a single digit, so this moment
    // shows the padding of each.
    EXPECT_EQ(formatAbsoluteTimestamp(kNow), QStringLiteral("2025-03-07 09:05"));
}

struct ReportCase {
    const char* name;
    Json value;
    const char* shown;
};

class ReportValue : public testing::TestWithParam<ReportCase> {};

TEST_P(ReportValue, ShowsEachKindPlainly)
{
    const korvid::test::LocalZone zone("KVT-2");
    EXPECT_EQ(formatReportValue(GetParam().value, kNow), QString::fromUtf8(GetParam().shown));
}

// Reals get fewer decimals as they grow, judged by their size without the sign, so -12.5 is
// treated like 12.5. Integers get none. Text that parses as a date is shown relative to kNow and
// in local time: 06:05 UTC is one hour earlier and reads 08:05. Other text passes through
// unchanged, and a map becomes compact JSON.
INSTANTIATE_TEST_SUITE_P(
    Formatters, ReportValue,
    testing::Values(ReportCase{"SmallRealTwoDecimals", Json(5.0), "5.00"},
                    ReportCase{"LargeRealOneDecimal", Json(12.5), "12.5"},
                    ReportCase{"NegativeRealByItsSize", Json(-12.5), "-12.5"}, ReportCase{"Integer", Json(42), "42"},
                    ReportCase{"Boolean", Json(true), "true"}, ReportCase{"Nothing", Json(), "—"},
                    ReportCase{"DateText", Json("2025-03-07T06:05:00.000Z"), "1 hour ago (2025-03-07 08:05)"},
                    ReportCase{"OtherText", Json("EPG Coverage: 80.0% (1 providers)"),
                               "EPG Coverage: 80.0% (1 providers)"},
                    ReportCase{"Map", Json{{"A", 1}}, "{\"A\":1}"},
                    ReportCase{"Infinite", Json(std::numeric_limits<double>::infinity()), "inf"}),
    korvid::test::CaseName());

// This shorter form has no absolute time and also cuts down: 23 h 59 min is still 23h, and five
// seconds past two days is still 2d.
TEST(LastChecked, CountsWholeUnitsAgo)
{
    EXPECT_EQ(formatDateTime(kNow.addSecs(-30), kNow), QStringLiteral("Just now"));
    EXPECT_EQ(formatDateTime(kNow.addSecs(-59 * 60), kNow), QStringLiteral("59m ago"));
    EXPECT_EQ(formatDateTime(kNow.addSecs(-23 * 3600 - 59 * 60), kNow), QStringLiteral("23h ago"));
    EXPECT_EQ(formatDateTime(kNow.addSecs(-2 * kDay - 5), kNow), QStringLiteral("2d ago"));
}

}  // namespace
}  // namespace korvid::coverage_views
