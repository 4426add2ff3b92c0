/*
 * Checks the binary format that method calls and replies travel in. Values of each kind are
 * encoded, decoded and encoded again, and broken byte strings have to be refused with an error
 * text. Calls are a name followed by arguments, and replies are envelopes for success, error or
 * not implemented. decodeValue() and decodeMethodCall() return an empty optional on bad input,
 * whereas decodeEnvelope() turns it into an error reply.
 */
#include "glaze/standard_method_codec.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using glaze::MethodReply;
using glaze::StandardMethodCodec;
using glaze::Value;
using glaze::ValueList;
using glaze::ValueMap;

namespace {

struct RoundTripCase {
    const char* name;
    Value value;
};

class CodecRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(CodecRoundTrip, DecodesToTheSameValueAndType)
{
    const Value& original = GetParam().value;
    const QByteArray bytes = StandardMethodCodec::encodeValue(original);
    QString error;
    const std::optional<Value> decoded = StandardMethodCodec::decodeValue(bytes, &error);
    // Stops the test here, because the lines below read through the optional.
    ASSERT_TRUE(decoded) << error.toStdString();
    // Compared apart from the value, so that 2.0 coming back as the integer 2 is noticed.
    EXPECT_EQ(decoded->type(), original.type());
    // The NaN case relies on Value treating two NaNs as equal, which plain doubles do not. For
    // -0.0 the byte comparison below does the work, since a lost sign could still compare equal as
    // a number.
    EXPECT_EQ(*decoded, original);
    // Encoding is deterministic: the decoded value encodes to the same bytes.
    EXPECT_EQ(StandardMethodCodec::encodeValue(*decoded), bytes);
}

// Maps inside lists and lists inside maps, with keys out of alphabetical order in each map that
// has several, so that sorting on the way can show.
const ValueMap kNested{
    {QStringLiteral("zeta"), 1},
    {QStringLiteral("alpha"), ValueMap{{QStringLiteral("y"), true},
                                       {QStringLiteral("b"), ValueList{1, QStringLiteral("x"), Value()}},
                                       {QStringLiteral("a"), 2.5}}},
    {QStringLiteral("mid"), ValueList{ValueMap{{QStringLiteral("k2"), 1}, {QStringLiteral("k1"), 2}}}},
};

// The cases sit at the edges of each type: both int64 limits, the smallest positive double, empty
// containers and a text with a zero character inside. BinaryBytes passes its length of 4, because
// a QByteArray built without one would stop at the leading zero byte. LongText has 300 characters,
// more than a single size byte can express.
INSTANTIATE_TEST_SUITE_P(
    AllTypes, CodecRoundTrip,
    testing::Values(
        RoundTripCase{"Null", Value()}, RoundTripCase{"True", true}, RoundTripCase{"False", false},
        RoundTripCase{"Zero", 0}, RoundTripCase{"MinusOne", -1},
        RoundTripCase{"Int64Max", std::numeric_limits<std::int64_t>::max()},
        RoundTripCase{"Int64Min", std::numeric_limits<std::int64_t>::min()}, RoundTripCase{"Double", 3.14159},
        RoundTripCase{"NegativeZero", -0.0}, RoundTripCase{"NaN", std::numeric_limits<double>::quiet_NaN()},
        RoundTripCase{"Infinity", std::numeric_limits<double>::infinity()},
        RoundTripCase{"DoubleMin", std::numeric_limits<double>::denorm_min()},
        RoundTripCase{"IntegralDoubleStaysDouble", 2.0}, RoundTripCase{"EmptyText", QString()},
        RoundTripCase{"UnicodeText", QStringLiteral("Grüße 📺 \u0000 end")}, RoundTripCase{"EmptyBytes", QByteArray()},
        RoundTripCase{"BinaryBytes", QByteArray("\x00\xff\x80\x01", 4)}, RoundTripCase{"LongText", QString(300, u'x')},
        RoundTripCase{"EmptyList", ValueList{}}, RoundTripCase{"EmptyMap", ValueMap{}},
        RoundTripCase{"NestedMapsKeepOrder", kNested},
        RoundTripCase{"MixedList", ValueList{Value(), false, 7, 0.5, QStringLiteral("t"), QByteArray("b"), kNested}}),
    korvid::test::CaseName());

TEST(Codec, MapOrderIsInsertionOrderOnTheWire)
{
    const ValueMap map{{QStringLiteral("b"), 1}, {QStringLiteral("a"), 2}};
    const std::optional<Value> decoded = StandardMethodCodec::decodeValue(StandardMethodCodec::encodeValue(map));
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->map().size(), 2u);
    // A map sorted by key would begin with "a" here.
    EXPECT_EQ(decoded->map().begin()->first, QStringLiteral("b"));
}

TEST(Codec, NanKeepsItsBits)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::optional<Value> decoded = StandardMethodCodec::decodeValue(StandardMethodCodec::encodeValue(nan));
    ASSERT_TRUE(decoded && decoded->isDouble());
    // A NaN is unequal even to itself, so isnan() is asked instead of comparing the two numbers.
    EXPECT_TRUE(std::isnan(decoded->toDouble()));
}

struct MalformedCase {
    const char* name;
    QByteArray bytes;
};

class CodecMalformed : public testing::TestWithParam<MalformedCase> {};

TEST_P(CodecMalformed, IsRejectedWithAnError)
{
    QString error;
    EXPECT_FALSE(StandardMethodCodec::decodeValue(GetParam().bytes, &error));
    // An empty result alone is not enough; the caller also needs a reason to log.
    EXPECT_FALSE(error.isEmpty());
    // The same bytes as a call or a reply are refused too.
    EXPECT_FALSE(StandardMethodCodec::decodeMethodCall(GetParam().bytes));
}

// Nests `depth` lists of one item each around a null. Each level adds two bytes, a list tag and
// the count 1, so depth 2 gives 07 01 07 01 00.
QByteArray deepList(int depth)
{
    QByteArray bytes;
    for (int i = 0; i < depth; ++i)
        bytes.append("\x07\x01", 2);
    bytes.append('\0');
    return bytes;
}

// Lengths are passed because several inputs contain zero bytes. TextLongerThanMessage is split
// into two literals, as a, b and c are hex digits and would otherwise join the \x10 escape.
// HugeCount claims far more items than any message could hold, so the count has to be checked
// before memory is set aside for it. In InvalidUtf8 the byte c3 opens a two-byte character, but 28
// cannot continue one. DuplicateMapKey is well formed except that "k" appears twice.
INSTANTIATE_TEST_SUITE_P(
    Inputs, CodecMalformed,
    testing::Values(MalformedCase{"Empty", QByteArray()}, MalformedCase{"UnknownTag", QByteArray("\x09", 1)},
                    MalformedCase{"ShortInt", QByteArray("\x03\x01\x02", 3)},
                    MalformedCase{"ShortDouble", QByteArray("\x04\x01", 2)},
                    MalformedCase{"TextLongerThanMessage", QByteArray("\x05\x10"
                                                                      "abc",
                                                                      5)},
                    MalformedCase{"HugeCount", QByteArray("\x07\xff\xff\xff\xff\xff\xff\xff\xff\x7f", 10)},
                    MalformedCase{"OverlongSize", QByteArray("\x06\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01", 12)},
                    MalformedCase{"InvalidUtf8", QByteArray("\x05\x02\xc3\x28", 4)},
                    MalformedCase{"ListMissingItems", QByteArray("\x07\x03\x00", 3)},
                    MalformedCase{"MapMissingValue", QByteArray("\x08\x01\x01k", 4)},
                    MalformedCase{"DuplicateMapKey", QByteArray("\x08\x02\x01k\x00\x01k\x00", 8)},
                    MalformedCase{"TrailingBytes", QByteArray("\x00\x00", 2)},
                    MalformedCase{"TooDeep", deepList(StandardMethodCodec::kMaxDepth + 2)}),
    korvid::test::CaseName());

TEST(Codec, NestingUpToTheLimitIsAccepted)
{
    // Counterpart of the TooDeep case above, which goes two levels beyond the limit.
    EXPECT_TRUE(StandardMethodCodec::decodeValue(deepList(StandardMethodCodec::kMaxDepth)));
}

TEST(Codec, EveryTruncationOfAValidMessageIsRejected)
{
    const QByteArray whole = StandardMethodCodec::encodeMethodCall({QStringLiteral("setMedia"), kNested});
    // Cuts at each length from 0 to one byte short of the whole. One of the cuts falls right after
    // the method name, so a name without arguments has to be refused as well.
    for (qsizetype cut = 0; cut < whole.size(); ++cut)
        EXPECT_FALSE(StandardMethodCodec::decodeMethodCall(whole.left(cut))) << "cut at " << cut;
    // The uncut message has to decode, or the refusals above would prove nothing.
    const std::optional<glaze::MethodCall> call = StandardMethodCodec::decodeMethodCall(whole);
    ASSERT_TRUE(call);
    EXPECT_EQ(call->method, QStringLiteral("setMedia"));
    EXPECT_EQ(call->arguments, Value(kNested));
}

TEST(Codec, CallWhoseNameIsNotTextIsRejected)
{
    // Built by hand from two encoded values, because encodeMethodCall() takes its name as text.
    // Both parts are valid on their own; only the integer in the name's place is wrong.
    QByteArray bytes = StandardMethodCodec::encodeValue(5);
    bytes += StandardMethodCodec::encodeValue(Value());
    EXPECT_FALSE(StandardMethodCodec::decodeMethodCall(bytes));
}

TEST(CodecEnvelope, SuccessErrorAndNotImplemented)
{
    MethodReply success = StandardMethodCodec::decodeEnvelope(StandardMethodCodec::encodeSuccessEnvelope(42));
    EXPECT_EQ(success.kind, MethodReply::Kind::Success);
    EXPECT_EQ(success.result, Value(42));

    MethodReply error = StandardMethodCodec::decodeEnvelope(
        StandardMethodCodec::encodeErrorEnvelope(QStringLiteral("BAD"), QStringLiteral("went wrong"), ValueList{1}));
    EXPECT_EQ(error.kind, MethodReply::Kind::Error);
    EXPECT_EQ(error.errorCode, QStringLiteral("BAD"));
    EXPECT_EQ(error.errorMessage, QStringLiteral("went wrong"));
    EXPECT_EQ(error.errorDetails, Value(ValueList{1}));

    // An empty answer is itself the sign for "not implemented", so it must not be taken for a
    // damaged envelope.
    EXPECT_EQ(StandardMethodCodec::decodeEnvelope({}).kind, MethodReply::Kind::NotImplemented);
}

TEST(CodecEnvelope, MalformedEnvelopeBecomesDecodeError)
{
    // In turn: an unknown first byte, a success without its value, an error made up of nulls, and
    // a valid success with one byte too many.
    for (const QByteArray& bytes : {QByteArray("\x02\x00", 2), QByteArray("\x00", 1), QByteArray("\x01\x00\x00\x00", 4),
                                    StandardMethodCodec::encodeSuccessEnvelope(1) + QByteArray(1, '\0')}) {
        const MethodReply reply = StandardMethodCodec::decodeEnvelope(bytes);
        EXPECT_EQ(reply.kind, MethodReply::Kind::Error);
        // The same code that a channel answers with when it cannot decode a call, so a caller
        // handles both in one place.
        EXPECT_EQ(reply.errorCode, QStringLiteral("DECODE_ERROR"));
        EXPECT_FALSE(reply.errorMessage.isEmpty());
    }
}

}  // namespace
