// The quick path for plain decimals in list fields must give exactly what the general conversion gives.
#include "app/foundation/util/force_convert.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

namespace korvid {
namespace {

class PlainDecimalTest : public testing::TestWithParam<const char*> {};

TEST_P(PlainDecimalTest, SameBitsAsTheGeneralConversion) {
    const QString text = QString::fromLatin1(GetParam());
    bool ok = false;
    const double general = QLocale::c().toDouble(text, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(util::parseLenientDouble(text)), std::bit_cast<std::uint64_t>(general))
        << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Literals, PlainDecimalTest,
                         testing::Values("0", "-0", "7.5", "3.75", "0.1", "2.675", "0.30000000000000004",
                                         "1.0000000000000002", "9007199254740993", "123456789012345678901234567",
                                         "-0.000000000000000000000000001", "007.50", "179769313486231570000000",
                                         "4.9406564584124654", "2.2250738585072011", "99999999999999999999.5"));

TEST(PlainDecimal, IntegersAsTheGeneralConversion) {
    for (const char* literal : {"0", "7", "1700000000", "000123", "999999999999999999", "9223372036854775807"}) {
        bool ok = false;
        const qlonglong general = QString::fromLatin1(literal).toLongLong(&ok);
        ASSERT_TRUE(ok) << literal;
        EXPECT_EQ(util::parseLenientInt(QString::fromLatin1(literal)), general) << literal;
    }
}

}  // namespace
}  // namespace korvid
