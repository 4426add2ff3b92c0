/*
 * Checks the small foundation helpers on fixed inputs: lenient JSON conversions, form validators,
 * the adult filter, time formatting, network and Base64 parsing, and JSON decoding with its size
 * threshold. Where many inputs share one check, a case struct feeds a TEST_P body from a table, so
 * a new input is one more row. Plain TEST bodies hold the checks that need exceptions, a registry
 * or a clock. Time enters through a glaze::VirtualClock built inside the test, so results do not
 * depend on when the tests run.
 */
#include "app/foundation/provider_details.h"
#include "app/foundation/util/adult_filter.h"
#include "app/foundation/util/async_json.h"
#include "app/foundation/util/base64.h"
#include "app/foundation/util/force_convert.h"
#include "app/foundation/util/form_validators.h"
#include "app/foundation/util/network_utils.h"
#include "app/foundation/util/strings.h"
#include "app/foundation/util/time_format.h"
#include "glaze/clock.h"
#include "tests/support/test_environment.h"

#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <cmath>

namespace korvid {
namespace {

// ---- lenient conversions ----

struct IntCase {
    const char* name;
    // JSON source rather than a bare value: "42" with its quotes is a JSON string, -7 without them
    // a JSON number, so one table covers both kinds.
    const char* json;
    qint64 expected;
};

class ForceIntTest : public testing::TestWithParam<IntCase> {};

TEST_P(ForceIntTest, Converts)
{
    EXPECT_EQ(util::forceInt(Json::parse(GetParam().json)), GetParam().expected);
}

// Text that is not a whole integer gives 0 instead of an error, and nothing is salvaged from its
// start: "4.5" is 0, not 4. Outer spaces, a sign and a hex prefix are accepted, so "-0x10" is -16.
// Twenty nines exceed the qint64 maximum of about 9.2e18 and also give 0 rather than a clamped
// value.
INSTANTIATE_TEST_SUITE_P(Cases, ForceIntTest,
                         testing::Values(IntCase{"text", R"("42")", 42}, IntCase{"emptyText", R"("")", 0},
                                         IntCase{"fractionText", R"("4.5")", 0}, IntCase{"letters", R"("abc")", 0},
                                         IntCase{"absent", "null", 0}, IntCase{"integer", "-7", -7},
                                         IntCase{"spacesAndSign", R"("  +12 ")", 12}, IntCase{"hex", R"("0x1F")", 31},
                                         IntCase{"negativeHex", R"("-0x10")", -16},
                                         IntCase{"overflow", R"("99999999999999999999")", 0},
                                         IntCase{"innerSpace", R"("1 2")", 0}),
                         test::CaseName());

// The leniency covers null and text only. The JSON number 4.5 throws, while the text "4.5" in the
// table above quietly becomes 0.
TEST(ForceConvertTest, IntRejectsFractionsAndOtherKinds)
{
    EXPECT_THROW(util::forceInt(Json(4.5)), TypeError);
    EXPECT_THROW(util::forceInt(Json(true)), TypeError);
    EXPECT_THROW(util::forceInt(Json::array()), TypeError);
}

struct DoubleCase {
    const char* name;
    const char* json;
    double expected;
};

class ForceDoubleTest : public testing::TestWithParam<DoubleCase> {};

TEST_P(ForceDoubleTest, Converts)
{
    EXPECT_DOUBLE_EQ(util::forceDouble(Json::parse(GetParam().json)), GetParam().expected);
}

// The rules differ from forceInt in one place: hex text is not accepted, so "0x10" gives 0 here
// but would be read as 16 there. The decimal separator is a point whatever the locale, and
// trailing junk voids the whole text, so "7a" is 0 and not 7.
INSTANTIATE_TEST_SUITE_P(Cases, ForceDoubleTest,
                         testing::Values(DoubleCase{"text", R"("4.5")", 4.5}, DoubleCase{"integer", "3", 3.0},
                                         DoubleCase{"absent", "null", 0}, DoubleCase{"empty", R"("")", 0},
                                         DoubleCase{"exponent", R"(" -1.5e2 ")", -150},
                                         DoubleCase{"junk", R"("7a")", 0},
                                         DoubleCase{"hexIsNotALiteral", R"("0x10")", 0},
                                         DoubleCase{"comma", R"("1,5")", 0}),
                         test::CaseName());

TEST(ForceConvertTest, DoubleSpecialsAndStrings)
{
    // NaN compares unequal to everything, itself included, so an equality check could not pass
    // here.
    EXPECT_TRUE(std::isnan(util::forceDouble(Json("NaN"))));
    EXPECT_EQ(util::forceDouble(Json("-Infinity")), -INFINITY);
    EXPECT_THROW(util::forceDouble(Json(false)), TypeError);
    // forceString turns an absent value into the four-letter text "null", not into an empty
    // string; callers that want a blank must test for null first.
    EXPECT_EQ(util::forceString(Json()), QStringLiteral("null"));
    EXPECT_EQ(util::forceString(Json(12)), QStringLiteral("12"));
    EXPECT_EQ(util::forceString(Json("t")), QStringLiteral("t"));
    EXPECT_EQ(util::forceString(Json(true)), QStringLiteral("true"));
}

TEST(StringsTest, ParseBoolAndTemplate)
{
    EXPECT_TRUE(util::parseBool(QStringLiteral("TRUE")));
    EXPECT_FALSE(util::parseBool(QStringLiteral("yes")));
    // The inserted argument itself contains %s and must come out untouched: replaced text is not
    // scanned again for placeholders.
    EXPECT_EQ(util::formatTemplate(QStringLiteral("XStream provider \"%s\" saved"), {QStringLiteral("A%s")}),
              QStringLiteral("XStream provider \"A%s\" saved"));
    EXPECT_EQ(util::formatTemplate(QStringLiteral("%s and %s"), {QStringLiteral("1"), QStringLiteral("2")}),
              QStringLiteral("1 and 2"));
}

// ---- validators ----

struct UrlCase {
    const char* name;
    const char* url;
    bool valid;
};

// validateUrl reports through an optional: no value means the address is accepted, otherwise it
// holds the message, with the given label built into it.
class ValidateUrlTest : public testing::TestWithParam<UrlCase> {};

TEST_P(ValidateUrlTest, AcceptsHttpAddressesWithHost)
{
    const auto error = util::validateUrl(QString::fromUtf8(GetParam().url), QStringLiteral("XStream"));
    if (GetParam().valid) {
        // The message operand is evaluated only when the expectation fails, that is, when error
        // holds a value, so the dereference never meets an empty optional.
        EXPECT_FALSE(error.has_value()) << error->toStdString();
    } else {
        // An empty optional is unequal to any string, so this one comparison fails both for a
        // wrong message and for a missing one.
        EXPECT_EQ(error, QStringLiteral("Provide a valid XStream URL"));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ValidateUrlTest,
                         testing::Values(UrlCase{"hostAndPort", "http://host:8080", true},
                                         UrlCase{"hostPortSlash", "http://host:8080/", true},
                                         UrlCase{"httpsWithPath", "https://h.example/get.php?x=1", true},
                                         UrlCase{"ipv4", "http://10.0.0.5", true}, UrlCase{"empty", "", false},
                                         UrlCase{"schemeOnly", "http://", false},
                                         UrlCase{"noScheme", "host:8080", false}, UrlCase{"ftp", "ftp://host/", false},
                                         UrlCase{"fileUrl", "file:///etc/passwd", false},
                                         UrlCase{"badPort", "http://host:99999", false},
                                         UrlCase{"space", "http://ho st/", false}),
                         test::CaseName());

TEST(ValidatorsTest, UserAndPassword)
{
    EXPECT_EQ(util::validateUsername({}), QStringLiteral("Provide a username"));
    EXPECT_FALSE(util::validateUsername(QStringLiteral("u")));
    EXPECT_EQ(util::validatePassword({}), QStringLiteral("Provide a password"));
    EXPECT_FALSE(util::validatePassword(QStringLiteral("p")));
}

// ---- adult filter ----

struct AdultCase {
    const char* name;
    const char* text;
    bool matches;
};

class AdultFilterTest : public testing::TestWithParam<AdultCase> {};

TEST_P(AdultFilterTest, Matches)
{
    EXPECT_EQ(util::matchesAdultContent(QString::fromUtf8(GetParam().text)), GetParam().matches);
}

// Matching ignores case and also hits inside longer words, so "Gaylord" counts. Letters split by
// spaces or dots still match, as in "x x x" and "a.d.u.l.t". The number 18 needs its plus sign:
// "18+ Channel" matches, "Top 18 hits" does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, AdultFilterTest,
    testing::Values(AdultCase{"xxxMovies", "XXX Movies", true}, AdultCase{"adultSwim", "Adult Swim", true},
                    AdultCase{"eighteenPlus", "18+ Channel", true}, AdultCase{"spacedX", "x x x", true},
                    AdultCase{"sports", "Sports", false}, AdultCase{"insideWord", "Transport TV", true},
                    AdultCase{"gayInWord", "Gaylord", true}, AdultCase{"banned", "BANNED movies", true},
                    AdultCase{"dottedAdult", "a.d.u.l.t", true}, AdultCase{"news", "BBC News", false},
                    AdultCase{"eighteenNoPlus", "Top 18 hits", false}),
    test::CaseName());

TEST(AdultFilterTest, AbsentAndRegistryLookups)
{
    EXPECT_FALSE(util::matchesAdultContent(std::nullopt));
    // Only the second provider has its flag changed, so the first one shows that filtering is on
    // by default.
    ProviderRegistry registry;
    ProviderDetails on{QStringLiteral("On")};
    ProviderDetails off{QStringLiteral("Off")};
    off.adultFilter = false;
    putProvider(registry, on);
    putProvider(registry, off);
    EXPECT_TRUE(util::shouldFilterAdult(on));
    EXPECT_TRUE(util::shouldFilterAdultByProviderName(registry, QStringLiteral("On")));
    EXPECT_FALSE(util::shouldFilterAdultByProviderName(registry, QStringLiteral("Off")));
    // An unknown provider name means no filtering, the opposite of the default for a registered
    // provider.
    EXPECT_FALSE(util::shouldFilterAdultByProviderName(registry, QStringLiteral("Nobody")));
}

// ---- durations and times ----

struct DurationCase {
    const char* name;
    qint64 seconds;
    const char* text;
};

class FormatDurationTest : public testing::TestWithParam<DurationCase> {};

TEST_P(FormatDurationTest, Formats)
{
    EXPECT_EQ(util::formatDuration(std::chrono::seconds(GetParam().seconds)), QString::fromUtf8(GetParam().text));
}

// The number of fields grows with the length: minutes and seconds below an hour, hours from 3600
// on, days from 86400 on. Days are not padded while the other fields have two digits: 86405 is one
// day and 5 seconds, so "1:00:00:05". 3725 is 3600 + 2 * 60 + 5, so "01:02:05".
INSTANTIATE_TEST_SUITE_P(Cases, FormatDurationTest,
                         testing::Values(DurationCase{"zero", 0, "00:00"}, DurationCase{"fortyFive", 45, "00:45"},
                                         DurationCase{"almostHour", 3599, "59:59"},
                                         DurationCase{"hour", 3600, "01:00:00"},
                                         DurationCase{"hourMinuteSeconds", 3725, "01:02:05"},
                                         DurationCase{"dayAndFive", 86405, "1:00:00:05"},
                                         DurationCase{"twelveDays", 12 * 86400 + 7200, "12:02:00:00"}),
                         test::CaseName());

TEST(TimeFormatTest, TodayAndOtherDays)
{
    // TZ is pinned to UTC for the tests. 2024-01-15 is a Monday.
    const qint64 mondayAt1405 = QDateTime(QDate(2024, 1, 15), QTime(14, 5), Qt::UTC).toSecsSinceEpoch();
    // Clocks take milliseconds while timeTo takes the moment in seconds, hence the two different
    // epoch calls.
    glaze::VirtualClock sameDay(QDateTime(QDate(2024, 1, 15), QTime(23, 0), Qt::UTC).toMSecsSinceEpoch());
    // Only 10 hours 25 minutes after the moment under test but past midnight, so the weekday must
    // come from comparing calendar days, not from 24 hours having passed.
    glaze::VirtualClock nextDay(QDateTime(QDate(2024, 1, 16), QTime(0, 30), Qt::UTC).toMSecsSinceEpoch());
    EXPECT_EQ(util::timeTo(mondayAt1405, sameDay), QStringLiteral("14:05 PM"));
    EXPECT_EQ(util::timeTo(mondayAt1405, nextDay), QStringLiteral("Mon 14:05 PM"));
    // Fourteen hours earlier is 00:05 on the same Monday: no weekday, and midnight is written as
    // 00, not 12, since hours stay in 24-hour form beside the AM or PM mark.
    EXPECT_EQ(util::timeTo(mondayAt1405 - 14 * 3600, sameDay), QStringLiteral("00:05 AM"));
}

// ---- IPv4, random ports, base64 ----

TEST(NetworkUtilsTest, ParseIPv4)
{
    EXPECT_EQ(util::parseIPv4Address(QStringLiteral("192.168.1.20")), (QList<int>{192, 168, 1, 20}));
    // EXPECT_THROW checks only the type, so the message is compared in a catch block. FAIL() ends
    // the test if nothing was thrown, which keeps a silent success from passing.
    try {
        util::parseIPv4Address(QStringLiteral("10.0.0.256"));
        FAIL();
    } catch (const FormatError& e) {
        EXPECT_STREQ(e.what(), "Illegal IPv4 address, each part must be in the range of `0..255`");
    }
    try {
        util::parseIPv4Address(QStringLiteral("10.0.1"));
        FAIL();
    } catch (const FormatError& e) {
        EXPECT_STREQ(e.what(), "Illegal IPv4 address, IPv4 address should contain exactly 4 parts");
    }
    // A part that is no number and a negative part raise the same FormatError type as the range
    // and count errors.
    EXPECT_THROW(util::parseIPv4Address(QStringLiteral("10.0.x.1")), FormatError);
    EXPECT_THROW(util::parseIPv4Address(QStringLiteral("10.0.-1.1")), FormatError);
}

TEST(NetworkUtilsTest, RandomPortDependsOnTheMillisecondAndStaysInRange)
{
    glaze::VirtualClock clock;
    const int first = util::randomNumberRange(clock);
    // The virtual clock has not moved between the two calls, so the port must repeat: the clock is
    // the only varying input.
    EXPECT_EQ(util::randomNumberRange(clock), first);
    // Walks 200 consecutive milliseconds and checks the bounds, both inclusive. Neighbouring
    // values are not required to differ.
    for (int i = 0; i < 200; ++i) {
        clock.advance(1);
        const int port = util::randomNumberRange(clock);
        EXPECT_GE(port, 32769);
        EXPECT_LE(port, 65534);
    }
}

struct Base64Case {
    const char* name;
    const char* text;
    const char* bytes;
};

class Base64Test : public testing::TestWithParam<Base64Case> {};

TEST_P(Base64Test, Decodes)
{
    // QByteArray built from a C string stops at the first zero byte, so a row whose decoded bytes
    // contain one would need an explicit length.
    EXPECT_EQ(util::base64Decoder(QString::fromUtf8(GetParam().text)), QByteArray(GetParam().bytes));
}

// Line feeds are dropped before the length counts: "aGVs\nbG8=" is nine characters but eight of
// Base64. "TWF" is not a multiple of four and gives empty bytes, the same result as empty input.
// In "+/8=" the characters stand for 62, 63 and 60, whose bits form the bytes FB FF.
INSTANTIATE_TEST_SUITE_P(Cases, Base64Test,
                         testing::Values(Base64Case{"three", "TWFu", "Man"}, Base64Case{"padded", "TWE=", "Ma"},
                                         Base64Case{"doublePadded", "TQ==", "M"},
                                         Base64Case{"lineFeed", "TWFu\n", "Man"}, Base64Case{"wrongLength", "TWF", ""},
                                         Base64Case{"empty", "", ""}, Base64Case{"alphabetEnd", "+/8=", "\xfb\xff"},
                                         Base64Case{"split", "aGVs\nbG8=", "hello"}),
                         test::CaseName());

// ---- JSON decoding off the GUI thread ----

TEST(AsyncJsonTest, ThresholdDecidesTheThread)
{
    // The limit is inclusive and counts UTF-16 units of the QString, not UTF-8 bytes: 102,400 is
    // the first length that leaves the calling thread.
    EXPECT_FALSE(util::decodesOffThread(QString(102'399, u' ')));
    EXPECT_TRUE(util::decodesOffThread(QString(102'400, u' ')));
}

// Builds a valid JSON object of exactly size characters. The frame takes 8 of them, 6 before the
// value and 2 after, so size 100 leaves 92 letters. Size must be at least 8; below that the filler
// is empty and the result is longer than asked.
QString paddedObject(qsizetype size)
{
    QString text = QStringLiteral(R"({"k":")");
    text += QString(size - text.size() - 2, u'a');
    text += QStringLiteral(R"("})");
    return text;
}

TEST(AsyncJsonTest, DecodesSmallAndLargeTextsAlike)
{
    // The two middle sizes sit on either side of the threshold, so both decoding paths run and
    // must give the same kind of result.
    for (qsizetype size : {qsizetype(100), qsizetype(102'399), qsizetype(102'400), qsizetype(300'000)}) {
        const QString text = paddedObject(size);
        // A length off by one would put a text on the wrong side of the threshold without any
        // other sign.
        ASSERT_EQ(text.size(), size);
        const Json j = test::runTask(util::asyncJsonDecodeMap(text));
        EXPECT_EQ(j["k"].get<std::string>().size(), static_cast<std::size_t>(size - 8));
    }
}

TEST(AsyncJsonTest, ErrorsReachTheCallerFromBothPaths)
{
    EXPECT_THROW(test::runTask(util::asyncJsonDecode(QStringLiteral("{bad"))), FormatError);
    // An unclosed array of 200,001 characters, long enough for the other thread: its parse error
    // has to travel back to the waiting caller as the same exception type.
    EXPECT_THROW(test::runTask(util::asyncJsonDecode(QStringLiteral("[") + QString(200'000, u' '))), FormatError);
    try {
        // The text is valid JSON, but the map variant accepts only an object at the top level.
        // Just the start of the message is checked, leaving the wording of the found kind open.
        test::runTask(util::asyncJsonDecodeMap(QStringLiteral("[1,2]")));
        FAIL();
    } catch (const FormatError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("Expected JSON object, got ")));
    }
}

}  // namespace
}  // namespace korvid
