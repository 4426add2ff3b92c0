#include "glaze/value.h"
#include "glaze/value_json.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <cmath>
#include <limits>

using glaze::Value;
using glaze::ValueList;
using glaze::ValueMap;

TEST(ValueMap, KeepsInsertionOrderAndReplacesInPlace)
{
    ValueMap map{{u"z"_qs, 1}, {u"a"_qs, 2}};
    map.insert(u"m"_qs, 3);
    map.insert(u"z"_qs, 9);
    QStringList keys;
    for (const auto& [key, value] : map)
        keys << key;
    EXPECT_EQ(keys, (QStringList{u"z"_qs, u"a"_qs, u"m"_qs}));
    EXPECT_EQ(map.value(u"z"_qs).toInt(), 9);
    EXPECT_TRUE(map.value(u"missing"_qs).isNull());
}

TEST(Value, TypedReadsFallBackOnOtherTypes)
{
    const Value text(u"12"_qs);
    EXPECT_EQ(text.toInt(7), 7);
    EXPECT_EQ(Value(2.9).toInt(), 2);
    EXPECT_EQ(Value(std::numeric_limits<double>::quiet_NaN()).toInt(5), 5);
    EXPECT_DOUBLE_EQ(Value(std::int64_t{3}).toDouble(), 3.0);
    EXPECT_TRUE(Value()[u"x"_qs].isNull());
    EXPECT_EQ(Value(std::numeric_limits<double>::quiet_NaN()), Value(std::numeric_limits<double>::quiet_NaN()));
}

TEST(ValueJson, RoundTripKeepsOrderAndIntegerKinds)
{
    const auto json = nlohmann::ordered_json::parse(
        R"({"b":1,"a":[1.5,-9223372036854775808,"x",null,true],"c":{"z":{},"y":[]}})");
    const Value value = glaze::valueFromJson(json);
    ASSERT_TRUE(value[u"a"_qs].isList());
    EXPECT_TRUE(value[u"b"_qs].isInt());
    EXPECT_TRUE(value[u"a"_qs].list()[0].isDouble());
    EXPECT_EQ(value[u"a"_qs].list()[1].toInt(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(glaze::valueToJson(value).dump(), json.dump());
}
