#include "glaze/value.h"
#include "glaze/value_json.h"

#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using glaze::Value;
using glaze::ValueList;
using glaze::ValueMap;

TEST(ValueMap, KeepsInsertionOrderAndReplacesInPlace)
{
    ValueMap map{{QStringLiteral("z"), 1}, {QStringLiteral("a"), 2}};
    map.insert(QStringLiteral("m"), 3);
    map.insert(QStringLiteral("z"), 9);
    QStringList keys;
    for (const auto& [key, value] : map)
        keys << key;
    EXPECT_EQ(keys, (QStringList{QStringLiteral("z"), QStringLiteral("a"), QStringLiteral("m")}));
    EXPECT_EQ(map.value(QStringLiteral("z")).toInt(), 9);
    EXPECT_TRUE(map.value(QStringLiteral("missing")).isNull());
}

TEST(Value, TypedReadsFallBackOnOtherTypes)
{
    const Value text(QStringLiteral("12"));
    EXPECT_EQ(text.toInt(7), 7);
    EXPECT_EQ(Value(2.9).toInt(), 2);
    EXPECT_EQ(Value(std::numeric_limits<double>::quiet_NaN()).toInt(5), 5);
    EXPECT_DOUBLE_EQ(Value(std::int64_t{3}).toDouble(), 3.0);
    EXPECT_TRUE(Value()[QStringLiteral("x")].isNull());
    EXPECT_EQ(Value(std::numeric_limits<double>::quiet_NaN()), Value(std::numeric_limits<double>::quiet_NaN()));
}

struct TextCase {
    const char* name;
    Value value;
    QString text;
};

class ValueText : public testing::TestWithParam<TextCase> {};

TEST_P(ValueText, WritesOutScalarsAndLeavesTheRestEmpty)
{
    EXPECT_EQ(GetParam().value.toText(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ValueText,
                         testing::Values(TextCase{"Null", Value(), QString()},
                                         TextCase{"String", Value(QStringLiteral(" 12 ")), QStringLiteral(" 12 ")},
                                         TextCase{"NegativeInt", Value(std::int64_t{-42}), QStringLiteral("-42")},
                                         TextCase{"Double", Value(2.5), QStringLiteral("2.5")},
                                         TextCase{"True", Value(true), QStringLiteral("true")},
                                         TextCase{"False", Value(false), QStringLiteral("false")},
                                         TextCase{"Bytes", Value(QByteArray("ab")), QString()},
                                         TextCase{"List", Value(ValueList{Value(1)}), QString()},
                                         TextCase{"Map", Value(ValueMap{{QStringLiteral("a"), 1}}), QString()}),
                         korvid::test::CaseName());

TEST(ValueJson, RoundTripKeepsOrderAndIntegerKinds)
{
    const auto json =
        nlohmann::ordered_json::parse(R"({"b":1,"a":[1.5,-9223372036854775808,"x",null,true],"c":{"z":{},"y":[]}})");
    const Value value = glaze::valueFromJson(json);
    ASSERT_TRUE(value[QStringLiteral("a")].isList());
    EXPECT_TRUE(value[QStringLiteral("b")].isInt());
    EXPECT_TRUE(value[QStringLiteral("a")].list()[0].isDouble());
    EXPECT_EQ(value[QStringLiteral("a")].list()[1].toInt(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(glaze::valueToJson(value).dump(), json.dump());
}

// Maps past the index threshold must behave exactly like small ones: order, replacement, removal, lookups.
class ValueMapSizes : public testing::TestWithParam<int> {};

TEST_P(ValueMapSizes, OrderReplacementAndRemovalAtAnySize)
{
    const int size = GetParam();
    ValueMap map;
    for (int i = 0; i < size; ++i)
        map.insert(QStringLiteral("k%1").arg(i), i);
    map.insert(QStringLiteral("k0"), -1);     // replaced in place
    map[QStringLiteral("extra")] = Value(7);  // appended
    ASSERT_TRUE(map.remove(QStringLiteral("k%1").arg(size / 2)));
    EXPECT_FALSE(map.remove(QStringLiteral("never")));

    std::vector<QString> expected;
    for (int i = 0; i < size; ++i)
        if (i != size / 2)
            expected.push_back(QStringLiteral("k%1").arg(i));
    expected.push_back(QStringLiteral("extra"));
    std::vector<QString> keys;
    for (const auto& [key, value] : map)
        keys.push_back(key);
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(map.value(QStringLiteral("k0")).toInt(), -1);
    EXPECT_EQ(map.value(QStringLiteral("extra")).toInt(), 7);
    EXPECT_FALSE(map.contains(QStringLiteral("k%1").arg(size / 2)));
    // Every key after the removed one is still found at its new place.
    for (int i = size / 2 + 1; i < size; ++i)
        ASSERT_EQ(map.value(QStringLiteral("k%1").arg(i)).toInt(), i) << i;
    // A copy and a rebuilt map compare equal whatever their index holds.
    ValueMap copy = map;
    copy.insert(QStringLiteral("extra"), 7);
    EXPECT_EQ(copy, map);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ValueMapSizes, testing::Values(3, 32, 33, 34, 1000),
                         [](const testing::TestParamInfo<int>& row) { return "Keys" + std::to_string(row.param); });

struct NestingCase {
    const char* name;
    std::string text;
    bool deeper;
};

class JsonNesting : public testing::TestWithParam<NestingCase> {};

TEST_P(JsonNesting, CountsOnlyArraysAndObjectsOutsideStrings)
{
    EXPECT_EQ(glaze::jsonNestsDeeperThan(GetParam().text), GetParam().deeper);
}

std::string nested(int levels, const std::string& inner = {})
{
    const auto count = static_cast<std::size_t>(levels);
    return std::string(count, '[') + inner + std::string(count, ']');
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonNesting,
    testing::Values(
        NestingCase{"AtTheLimit", nested(glaze::kMaxJsonDepth), false},
        NestingCase{"OnePastTheLimit", nested(glaze::kMaxJsonDepth + 1), true},
        NestingCase{"HundredThousandLevels", nested(100000), true},
        NestingCase{"ObjectsCountToo", "{\"a\":" + nested(glaze::kMaxJsonDepth) + "}", true},
        NestingCase{"BracketsInsideStrings", "[\"" + std::string(1000, '[') + "\\\"[\"]", false},
        NestingCase{"ManySiblingsStayShallow", "[" + std::string(5000, ' ') + "[],[],[]]", false},
        NestingCase{"EvenBackslashesCloseTheString", "[\"\\\\\"," + nested(glaze::kMaxJsonDepth) + "]", true},
        NestingCase{"OddBackslashesKeepTheStringOpen", "[\"\\\\\\\"" + std::string(1000, '[') + "\"]", false},
        NestingCase{"UnclosedStringHidesTheRest", "[\"" + std::string(1000, '['), false},
        // The text is read in 64-byte blocks: a backslash that ends a block escapes the next block's first byte.
        NestingCase{"EscapeAcrossABlockEdge", "[\"" + std::string(61, 'a') + "\\\"" + std::string(1000, '[') + "\"]",
                    false},
        NestingCase{"EscapedBackslashAcrossABlockEdge",
                    "[\"" + std::string(61, 'a') + "\\\\\"," + nested(glaze::kMaxJsonDepth) + "]", true},
        NestingCase{"StringAcrossManyBlocks", "[\"" + std::string(300, '{') + "\"," + nested(10) + "]", false},
        NestingCase{"LimitPassedInTheLastPartialBlock", std::string(100, ' ') + nested(glaze::kMaxJsonDepth + 1),
                    true}),
    korvid::test::CaseName());

// The nesting byte by byte, as a reader that follows every string would count it.
bool nestsDeeperByteByByte(const std::string& text, int limit)
{
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

// A random text of `length` bytes that starts with `start`: bytes of `outside` and strings of `inside` bytes with
// their quotes and backslashes escaped, one string in `stringOdds`; the last string may be cut short.
std::string randomJsonText(std::mt19937& random, std::string text, std::size_t length, const std::string& outside,
                           const std::string& inside, unsigned stringOdds)
{
    while (text.size() < length) {
        if (random() % stringOdds) {
            text += outside[random() % outside.size()];
            continue;
        }
        text += '"';
        for (std::size_t n = random() % 90; n > 0; --n) {
            const char c = inside[random() % inside.size()];
            if (c == '"' || c == '\\')
                text += '\\';
            text += c;
        }
        text += '"';
    }
    text.resize(length);
    return text;
}

TEST(JsonNesting, AgreesWithAByteByByteCountOnRandomTexts)
{
    // Brackets, spaces and strings whose contents are brackets, quotes and backslash runs, cut at a random length:
    // every block edge meets every kind of byte.
    std::mt19937 random(7);
    const std::string outside = "[]{} ,";
    const std::string inside = "[]{}a\"\\";
    for (int round = 0; round < 3000; ++round) {
        const std::size_t length = random() % 400;
        const std::string text = randomJsonText(random, {}, length, outside, inside, 4);
        const int limit = static_cast<int>(random() % 6);
        ASSERT_EQ(glaze::jsonNestsDeeperThan(text, limit), nestsDeeperByteByByte(text, limit))
            << "limit " << limit << ": " << text;
    }
}

// The cuts of the first array or object byte by byte: commas at its own level, each the first at least
// `pieceBytes` after the one before, none once it has closed; the count stops where the limit is passed.
std::vector<std::size_t> cutsByteByByte(const std::string& text, int limit, std::size_t pieceBytes)
{
    std::vector<std::size_t> cuts;
    std::size_t nextCut = pieceBytes;
    int depth = 0;
    bool inString = false;
    bool closed = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return cuts;
        } else if (c == ']' || c == '}') {
            closed = closed || --depth <= 0;
        } else if (c == ',' && depth == 1 && !closed && i >= nextCut) {
            cuts.push_back(i);
            nextCut = i + pieceBytes;
        }
    }
    return cuts;
}

TEST(JsonNesting, CutsAgreeWithAByteByByteWalkOnRandomTexts)
{
    // Lists of strings, numbers and nested lists whose strings hold commas, brackets, quotes and backslash runs; some
    // close early and go on, some are cut short: every block edge meets every kind of byte.
    std::mt19937 random(11);
    const std::string outside = "[]{} ,,,1";
    const std::string inside = "[]{},a\"\\";
    for (int round = 0; round < 3000; ++round) {
        const std::size_t length = random() % 600;
        const std::string text = randomJsonText(random, "[", length, outside, inside, 3);
        const int limit = 1 + static_cast<int>(random() % 6);
        const std::size_t pieceBytes = 1 + random() % 100;
        std::vector<std::size_t> cuts{12345};  // whatever it held is replaced
        const bool deeper = glaze::jsonNestsDeeperThan(text, limit, pieceBytes, cuts);
        ASSERT_EQ(deeper, nestsDeeperByteByByte(text, limit)) << text;
        ASSERT_EQ(cuts, cutsByteByByte(text, limit, pieceBytes)) << "piece " << pieceBytes << ": " << text;
    }
}

TEST(ValueJson, RefusesATreeNestedDeeperThanTheLimit)
{
    const auto deep = nlohmann::ordered_json::parse(nested(100000));
    EXPECT_THROW((void)glaze::valueFromJson(deep), std::invalid_argument);
    const auto atLimit = nlohmann::ordered_json::parse(nested(glaze::kMaxJsonDepth, "1"));
    EXPECT_TRUE(glaze::valueFromJson(atLimit).isList());
}
