// Time texts, programme creation and the time windows of guide parsing.
#include "app/epg/epg_parser.h"
#include "app/epg/epg_time_windows.h"
#include "tests/epg/epg_test_times.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace korvid {
namespace {

// Runs a test in a fixed local zone (CET/CEST), restoring the zone CTest pinned afterwards.
class LocalZone {
public:
    // The old value is copied in the initialiser, before the body overwrites it. The zone belongs
    // to the whole process, so it affects other code that converts local times while this object
    // lives.
    explicit LocalZone(const char* zone) : _saved(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        // Makes the C library read TZ again, as changing the variable alone need not affect later
        // conversions.
        tzset();
    }
    // Runs also when an expectation fails or the test returns early, so the next test does not
    // inherit the zone.
    ~LocalZone()
    {
        qputenv("TZ", _saved);
        tzset();
    }

private:
    QByteArray _saved;
};

// The instant most of the readable texts below stand for: 12:00 at +0100 and 05:30 at -0530 are
// both 11:00 UTC.
constexpr qint64 k20240101T1100Z = 1704106800;  // 2024-01-01 11:00:00 UTC

// An empty expected value means that the text must be rejected, which is different from a result
// of zero.
struct TimestampCase {
    std::string name;
    std::string text;
    std::optional<qint64> expected;
};

class EpgParseTimestamp : public testing::TestWithParam<TimestampCase> {};

TEST_P(EpgParseTimestamp, ReadsXmltvTimes)
{
    // It has to be a named object: a temporary would restore the old zone before the text is
    // parsed.
    const LocalZone berlin("Europe/Berlin");  // +0100 in January
    EXPECT_EQ(EpgParser::parseTimestamp(GetParam().text), GetParam().expected);
}

// A text without a zone is local time, so 12:00 in January and 13:00 in July both mean 11:00 UTC.
// Digits alone are seconds at ten or eleven places but a date at fourteen: 20240101110000 is 11:00
// in Berlin, an hour before the constant. An unknown zone name falls back to UTC, while a field
// out of range rejects the whole text. 29 February passes in 2024 and 2000 but not in 2023 or
// 1900.
INSTANTIATE_TEST_SUITE_P(
    Epg, EpgParseTimestamp,
    testing::Values(TimestampCase{"OffsetPlus0100", "20240101120000 +0100", k20240101T1100Z},
                    TimestampCase{"OffsetWithoutSpace", "20240101120000+0100", k20240101T1100Z},
                    TimestampCase{"OffsetMinus0530", "20240101053000 -0530", k20240101T1100Z},
                    TimestampCase{"OffsetWithColon", "20240101120000 +01:00", k20240101T1100Z},
                    TimestampCase{"ZuluIsUtc", "20240101110000Z", k20240101T1100Z},
                    TimestampCase{"ZuluAfterSpaceIsUtc", "20240101110000 Z", k20240101T1100Z},
                    TimestampCase{"NoZoneIsLocalTime", "20240101120000", k20240101T1100Z},
                    TimestampCase{"SummerLocalTime", "20240701130000", 1719831600},  // 11:00 UTC in CEST
                    TimestampCase{"UnreadableZoneIsUtc", "20240101110000 XYZ", k20240101T1100Z},
                    TimestampCase{"UnixSeconds", "1704106800", k20240101T1100Z},
                    TimestampCase{"UnixSecondsWithSpaces", " 1704106800 ", k20240101T1100Z},
                    TimestampCase{"ElevenDigitSeconds", "10000000000", 10000000000},
                    TimestampCase{"NegativeSeconds", "-5", -5},
                    TimestampCase{"FourteenDigitsAreADateNotSeconds", "20240101110000", k20240101T1100Z - 3600},
                    TimestampCase{"TooShort", "202401011200", std::nullopt},
                    TimestampCase{"Null", "null", std::nullopt}, TimestampCase{"Empty", "", std::nullopt},
                    TimestampCase{"BadMonth", "20241301120000 +0000", std::nullopt},
                    TimestampCase{"BadDay", "20240230120000 +0000", std::nullopt},
                    TimestampCase{"BadHour", "20240101250000 +0000", std::nullopt},
                    TimestampCase{"LeapDay", "20240229120000 +0000", 1709208000},
                    TimestampCase{"LeapDayOfA400thYear", "20000229120000 +0000", 951825600},
                    TimestampCase{"NoLeapDayInACommonYear", "20230229120000 +0000", std::nullopt},
                    TimestampCase{"NoLeapDayInACenturyYear", "19000229120000 +0000", std::nullopt},
                    TimestampCase{"YearZero", "00000101120000 +0000", std::nullopt},
                    TimestampCase{"BadMinute", "20240101116000 +0000", std::nullopt},
                    TimestampCase{"BadSecond", "20240101110060 +0000", std::nullopt},
                    TimestampCase{"LettersInDate", "2024010112000x +0000", std::nullopt},
                    TimestampCase{"DecimalFraction", "1704106800.5", std::nullopt}),
    test::CaseName());

struct ProgrammeCase {
    std::string name;
    qint64 start;
    qint64 end;
    qint64 expectedStart;
    qint64 expectedEnd;
};

class EpgCreateProg : public testing::TestWithParam<ProgrammeCase> {};

// Both texts must lose their outer spaces and line breaks, and the fields that are not passed in
// must come out as zero and empty.
TEST_P(EpgCreateProg, FixesTimes)
{
    const auto& c = GetParam();
    const EpgProg programme =
        EpgParser::createEpgProg(QStringLiteral("  News \n"), QStringLiteral(" Today "), c.start, c.end);
    EXPECT_EQ(programme.title, QStringLiteral("News"));
    EXPECT_EQ(programme.description, QStringLiteral("Today"));
    EXPECT_EQ(programme.start, c.expectedStart);
    EXPECT_EQ(programme.end, c.expectedEnd);
    EXPECT_EQ(programme.originalAirDate, 0);
    EXPECT_EQ(programme.image, QString());
}

// A stop that is not after the start is replaced by one hour after it: 1000 + 3600 = 4600. A
// negative start becomes 0 and leaves a valid stop of 2000 as it is.
INSTANTIATE_TEST_SUITE_P(Epg, EpgCreateProg,
                         testing::Values(ProgrammeCase{"Ordinary", 1000, 2000, 1000, 2000},
                                         ProgrammeCase{"StopAtStart", 1000, 1000, 1000, 4600},
                                         ProgrammeCase{"StopBeforeStart", 1000, 900, 1000, 4600},
                                         ProgrammeCase{"NegativeStart", -10, 2000, 0, 2000},
                                         ProgrammeCase{"NegativeStop", 1000, -1, 1000, 4600}),
                         test::CaseName());

// The extra 500 ms show that the windows are built from whole seconds, because kNow has no
// fraction.
constexpr qint64 kNowMs = 1'704'106'800'500;  // half a second past 2024-01-01 11:00:00 UTC
constexpr qint64 kNow = 1'704'106'800;
using test::kDay;
using test::kHour;

// The two times are offsets in seconds from kNow, negative for the past. The last three columns
// are the expected answers of the three window tests.
struct WindowCase {
    std::string name;
    int archiveDays;
    qint64 start;  // relative to now
    qint64 end;
    bool skipped;
    bool shown;
    bool cached;
};

class EpgWindows : public testing::TestWithParam<WindowCase> {};

TEST_P(EpgWindows, SortProgrammes)
{
    const auto& c = GetParam();
    // The last two arguments are the hours shown before and after now, here 2 and 4.
    const EpgTimeWindows windows = EpgTimeWindows::at(kNowMs, c.archiveDays, 2, 4);
    EpgProg programme;
    programme.start = kNow + c.start;
    programme.end = kNow + c.end;
    EXPECT_EQ(windows.isQuickSkipped(programme.start, programme.end), c.skipped);
    // A programme rejected by the quick test is not put to the other two, so their columns in the
    // skipped rows are not compared.
    if (!c.skipped) {
        EXPECT_EQ(windows.inShown(programme), c.shown);
        EXPECT_EQ(windows.inCached(programme), c.cached);
    }
}

// A programme belongs to a window if it overlaps it: one that ran from 150 to 90 minutes ago is
// shown, although it began before the two hours. The edge counts, so a start in exactly four hours
// is shown. The cache reaches back one day more than the archive, with ten days keeping a
// programme from eleven days ago and dropping one that ended twelve days ago, but never less than
// seven days. Ahead it ends at thirty days.
INSTANTIATE_TEST_SUITE_P(
    Epg, EpgWindows,
    testing::Values(
        WindowCase{"EndedThirtyOneDaysAgoIsSkipped", 0, -31 * kDay - kHour, -31 * kDay, true, false, false},
        WindowCase{"StartsInSixtyOneDaysIsSkipped", 0, 61 * kDay, 61 * kDay + kHour, true, false, false},
        WindowCase{"EndedTwentyNineDaysAgoIsInNoWindow", 0, -29 * kDay - kHour, -29 * kDay, false, false, false},
        WindowCase{"EndedNinetyMinutesAgoIsShownAndCached", 0, -150 * 60, -90 * 60, false, true, true},
        WindowCase{"EndedThreeHoursAgoIsOnlyCached", 0, -4 * kHour, -3 * kHour, false, false, true},
        WindowCase{"StartsInFiveHoursIsOnlyCached", 0, 5 * kHour, 6 * kHour, false, false, true},
        WindowCase{"StartsInFourHoursIsShown", 0, 4 * kHour, 5 * kHour, false, true, true},
        WindowCase{"ArchiveOfTenDaysKeepsElevenDays", 10, -11 * kDay, -11 * kDay + 10, false, false, true},
        WindowCase{"ArchiveOfTenDaysDropsTwelveDays", 10, -12 * kDay - kHour, -12 * kDay, false, false, false},
        WindowCase{"NoArchiveKeepsSevenDays", 0, -7 * kDay, -7 * kDay + 10, false, false, true},
        WindowCase{"NoArchiveDropsEightDays", 0, -8 * kDay - kHour, -8 * kDay, false, false, false},
        WindowCase{"ThirtyDaysAheadIsCached", 0, 30 * kDay, 30 * kDay + kHour, false, false, true},
        WindowCase{"ThirtyOneDaysAheadIsNotCached", 0, 31 * kDay, 31 * kDay + kHour, false, false, false}),
    test::CaseName());

// Three archive days alone would reach back four days, so the expected seven show the lower limit
// at work. The bounds are counted from the truncated second and carry no half second.
TEST(EpgWindowBounds, AreWholeSecondsAroundNow)
{
    const EpgTimeWindows windows = EpgTimeWindows::at(kNowMs, 3, 2, 4);
    EXPECT_EQ(windows.now, kNow);
    EXPECT_EQ(windows.shownStart, kNow - 2 * kHour);
    EXPECT_EQ(windows.shownEnd, kNow + 4 * kHour);
    EXPECT_EQ(windows.cachedStart, kNow - 7 * kDay);
    EXPECT_EQ(windows.cachedEnd, kNow + 30 * kDay);
}

}  // namespace
}  // namespace korvid
