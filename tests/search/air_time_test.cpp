// The air time of an upcoming programme, read in a local time zone other than UTC.
#include "app/search/air_time.h"
#include "tests/support/case_names.h"
#include "tests/support/local_zone.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <string>

namespace {

using korvid::search::formatFutureAirTime;

// Dates and times are local; they become instants inside the test, once the zone is set.
struct AirTimeCase {
    std::string name;
    QTime now;       // on Monday 23 December 2024
    QDate startDay;  // invalid: the start is `startAfterNow` seconds from now
    QTime startTime;
    qint64 startAfterNow;
    const char* expected;
};

const QDate kMonday(2024, 12, 23);

AirTimeCase after(std::string name, QTime now, qint64 seconds, const char* expected)
{
    return {std::move(name), now, QDate(), QTime(), seconds, expected};
}
AirTimeCase at(std::string name, QDate day, QTime time, const char* expected)
{
    return {std::move(name), QTime(10, 0), day, time, 0, expected};
}

class AirTime : public testing::TestWithParam<AirTimeCase> {
protected:
    korvid::test::LocalZone zone{"KVT-2"};
};

TEST_P(AirTime, ReadsAsThePersonWouldSayIt)
{
    const AirTimeCase& c = GetParam();
    const qint64 now = QDateTime(kMonday, c.now).toSecsSinceEpoch();
    const qint64 start =
        c.startDay.isValid() ? QDateTime(c.startDay, c.startTime).toSecsSinceEpoch() : now + c.startAfterNow;
    EXPECT_EQ(formatFutureAirTime(start, now), QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Search, AirTime,
    testing::Values(after("HalfAMinuteAhead", QTime(10, 0), 30, "In 0 min"),
                    after("JustUnderAnHour", QTime(10, 0), 3599, "In 59 min"),
                    after("AnHourAhead", QTime(10, 0), 3600, "In 1 hr"),
                    at("TomorrowMorning", QDate(2024, 12, 24), QTime(11, 30), "Tomorrow at 11:30 AM"),
                    at("LaterThisWeek", QDate(2024, 12, 26), QTime(9, 5), "Thu at 9:05 AM"),
                    at("MoreThanAWeekAhead", QDate(2025, 1, 5), QTime(21, 0), "Jan 5 at 9:00 PM"),
                    at("AfternoonOnAWeekday", QDate(2024, 12, 27), QTime(13, 7), "Fri at 1:07 PM"),
                    after("TomorrowsMidnightFromTodaysIsAWeekday", QTime(0, 0), 24 * 3600, "Tue at 12:00 AM"),
                    after("AlreadyOnAir", QTime(10, 0), -60, "On now")),
    korvid::test::CaseName());

}  // namespace
