// The settings screen's value texts and steps.
#include "app/settings/setting_values.h"

#include "tests/support/case_names.h"

#include <gtest/gtest.h>

namespace korvid::settings {
namespace {

struct HoursCase {
    const char* name;
    double hours;
    QString text;
};

class HoursText : public testing::TestWithParam<HoursCase> {};

TEST_P(HoursText, ReadsHoursBelowADayAndDaysFromThere)
{
    EXPECT_EQ(formatHours(GetParam().hours), GetParam().text);
}

// 23 and 24 sit on either side of the switch: 23 still reads in hours, while 24 becomes 24 / 24 =
// 1.0 and 168 becomes 168 / 24 = 7.0. One day gets no singular form.
INSTANTIATE_TEST_SUITE_P(Settings, HoursText,
                         testing::Values(HoursCase{"FourHours", 4, QStringLiteral("4.0 hours")},
                                         HoursCase{"TwentyThree", 23, QStringLiteral("23.0 hours")},
                                         HoursCase{"OneDay", 24, QStringLiteral("1.0 days")},
                                         HoursCase{"OneWeek", 168, QStringLiteral("7.0 days")}),
                         korvid::test::CaseName());

TEST(SliderSteps, StepClampsAndRounds)
{
    // One step of this slider is 0.1, so 5.0 goes down to 4.9, compared as a double after
    // rounding.
    EXPECT_DOUBLE_EQ(kNetworkCacheSeconds.stepped(5.0, -1), 4.9);
    // 10.0 and 0.3 are the two ends of the range, and a step outwards from either stays there.
    EXPECT_DOUBLE_EQ(kNetworkCacheSeconds.stepped(10.0, 1), 10.0);
    EXPECT_DOUBLE_EQ(kNetworkCacheSeconds.stepped(0.3, -1), 0.3);
    // A value from outside the range is brought back in even when stepping down: 20.0 - 0.1 = 19.9
    // is still too high, so 10.0 comes out.
    EXPECT_DOUBLE_EQ(kNetworkCacheSeconds.stepped(20.0, -1), 10.0);
    EXPECT_DOUBLE_EQ(kGuideUpdateHours.stepped(4.0, 1), 5.0);
    EXPECT_EQ(formatSeconds(5.0), QStringLiteral("5.0 seconds"));
}

TEST(SettingLists, HoldTheLanguagesInOrder)
{
    EXPECT_EQ(audioLanguages().size(), 26);
    EXPECT_EQ(subtitleLanguages().size(), 27);
    EXPECT_EQ(subtitleLanguages().front(), QStringLiteral("Don't show subtitles"));
    EXPECT_EQ(audioLanguages().back(), QStringLiteral("Bhojpuri"));
    // This entry is a choice on the screen and not a language, so it is stored as an empty text,
    // while a real language is stored under its own name.
    EXPECT_EQ(storedSubtitleLanguage(QStringLiteral("No preference")), QString());
    EXPECT_EQ(storedAudioLanguage(QStringLiteral("English")), QStringLiteral("English"));
}

}  // namespace
}  // namespace korvid::settings
