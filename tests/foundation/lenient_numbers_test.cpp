// The quick path for plain decimals in list fields must give exactly what the general conversion gives.
#include "app/foundation/util/force_convert.h"

#include <QLocale>

#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

namespace korvid {
namespace {

// The literal stays text, so both conversions start from the same QString and the compiler's own
// reading of a double plays no part.
struct DecimalCase {
    const char* name;
    const char* literal;
};

class PlainDecimalTest : public testing::TestWithParam<DecimalCase> {};

TEST_P(PlainDecimalTest, SameBitsAsTheGeneralConversion)
{
    const QString text = QString::fromLatin1(GetParam().literal);
    bool ok = false;
    // The C locale fixes the dot as decimal separator, whatever the machine's settings are.
    const double general = QLocale::c().toDouble(text, &ok);
    ASSERT_TRUE(ok);
    // Bits are stricter than values: 0.0 == -0.0 holds for doubles, so a lost sign in "-0" would
    // pass a plain comparison.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(util::parseLenientDouble(text)), std::bit_cast<std::uint64_t>(general))
        << GetParam().literal;
}

// Several literals have no exact double, so rounding decides the result. 9007199254740993 is 2^53
// + 1 and lies halfway between two doubles; the tie goes to the even one, 9007199254740992. The
// 27-digit literal does not fit a 64-bit integer.
INSTANTIATE_TEST_SUITE_P(Literals, PlainDecimalTest,
                         testing::Values(DecimalCase{"Zero", "0"}, DecimalCase{"NegativeZero", "-0"},
                                         DecimalCase{"OneDecimal", "7.5"}, DecimalCase{"TwoDecimals", "3.75"},
                                         DecimalCase{"NotExactInBinary", "0.1"},
                                         DecimalCase{"RoundingHalfway", "2.675"},
                                         DecimalCase{"SeventeenDigits", "0.30000000000000004"},
                                         DecimalCase{"OneUlpAboveOne", "1.0000000000000002"},
                                         DecimalCase{"PastTwoToThe53", "9007199254740993"},
                                         DecimalCase{"TwentySevenDigits", "123456789012345678901234567"},
                                         DecimalCase{"TinyNegative", "-0.000000000000000000000000001"},
                                         DecimalCase{"LeadingAndTrailingZeros", "007.50"},
                                         DecimalCase{"LargeWithZeros", "179769313486231570000000"},
                                         DecimalCase{"DenormalDigits", "4.9406564584124654"},
                                         DecimalCase{"SmallestNormalDigits", "2.2250738585072011"},
                                         DecimalCase{"HalfPastTwentyDigits", "99999999999999999999.5"}),
                         test::CaseName());

TEST(PlainDecimal, IntegersAsTheGeneralConversion)
{
    // "000123" must read as decimal 123, not as octal. The last literal is 2^63 - 1, the largest
    // qlonglong, so one more would overflow.
    for (const char* literal : {"0", "7", "1700000000", "000123", "999999999999999999", "9223372036854775807"}) {
        bool ok = false;
        const qlonglong general = QString::fromLatin1(literal).toLongLong(&ok);
        ASSERT_TRUE(ok) << literal;
        EXPECT_EQ(util::parseLenientInt(QString::fromLatin1(literal)), general) << literal;
    }
}

}  // namespace
}  // namespace korvid
