// The reply decoding's pacing: where a decoding pauses, for how long, under the normal and the memory-pressure
// yield settings, and a switch of the settings reaching a decoding that runs.
#include "app/catalogue/reply_decoding.h"
#include "app/catalogue/yield_settings.h"
#include "app/foundation/log/logger.h"

#include "glaze/clock.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace korvid {
namespace {

using glaze::Value;
using glaze::ValueList;
using glaze::ValueMap;

// The tests decode replies of known size and compare the pauses taken on the way with an expected
// list. The small builders here make the payloads, and YieldTuning gets a callback that records
// each pause's length instead of waiting, so no time passes. Settings are chosen through
// adjustYieldParameters() before the decoding, or from inside a pause in the test of a running
// switch.
ValueList items(int count, const std::function<Value(int)>& item)
{
    ValueList list;
    for (int i = 0; i < count; ++i)
        list.push_back(item(i));
    return list;
}

// Also stands in for films and series below, where only the number of items matters.
Value channel(int i)
{
    return ValueMap{{QStringLiteral("name"), QStringLiteral("C%1").arg(i)}, {QStringLiteral("stream_id"), i}};
}

Value programme(int i)
{
    return ValueMap{{QStringLiteral("start"), i}, {QStringLiteral("end"), i + 1}, {QStringLiteral("title"), u"T"}};
}

// A map of `count` entries made by `entry`.
ValueMap entries(int count, const std::function<Value(int)>& entry)
{
    // The keys are "0", "1" and so on, all different, so the map really holds count entries.
    ValueMap map;
    for (int i = 0; i < count; ++i)
        map.insert(QString::number(i), entry(i));
    return map;
}

// The id is the same text as the key entries() gives this item, so table and entry agree.
Value category(int i)
{
    return ValueMap{{QStringLiteral("category_id"), QString::number(i)}, {QStringLiteral("category_name"), u"N"}};
}

struct PaceCase {
    const char* name;
    // A function and not a finished map, so the large payload is built only when its own test
    // runs.
    std::function<ValueMap()> payload;  // one provider's
    bool memoryPressure;
    std::vector<int> pauses;  // their lengths in ms, in order
};

class DecodingPace : public testing::TestWithParam<PaceCase> {};

TEST_P(DecodingPace, PausesAtTheCountsOfTheSettingsInForce)
{
    std::vector<int> pauses;
    auto tuning = std::make_shared<YieldTuning>([&pauses](int ms) { pauses.push_back(ms); });
    glaze::VirtualClock clock;
    // Has to come before the decoding, because the batch sizes and the pause length are read from
    // the tuning as it counts.
    tuning->adjustYieldParameters(GetParam().memoryPressure, Logger(clock));
    ValueMap input{{QStringLiteral("A"), GetParam().payload()}};
    processResponseData(std::move(input), clock, CredentialMask(), tuning.get());
    EXPECT_EQ(pauses, GetParam().pauses);
}

const std::vector<int> kOneNormal{1};

INSTANTIATE_TEST_SUITE_P(
    Payloads, DecodingPace,
    testing::Values(
        PaceCase{"ChannelsOfOneCategory",
                 [] {
                     // The normal setting pauses after every 500 channels for 1 ms: at 500 and at
                     // 1000, so also at the very end of the list.
                     return ValueMap{{QStringLiteral("chans"), ValueMap{{QStringLiteral("1"), items(1000, channel)}}}};
                 },
                 false,
                 {1, 1}},
        PaceCase{"ChannelsUnderPressure",
                 [] {
                     // Under pressure the batch is 250 and the pause 100 ms, so 1000 channels give
                     // four pauses.
                     return ValueMap{{QStringLiteral("chans"), ValueMap{{QStringLiteral("1"), items(1000, channel)}}}};
                 },
                 true,
                 {100, 100, 100, 100}},
        PaceCase{"EachCategorysListCountsItsOwn",
                 [] {
                     // The list of 300 stays under 500 and causes no pause; the list of 600 passes
                     // it once.
                     return ValueMap{{QStringLiteral("chans"), ValueMap{{QStringLiteral("1"), items(300, channel)},
                                                                        {QStringLiteral("2"), items(600, channel)}}}};
                 },
                 false, kOneNormal},
        PaceCase{"CategoryEntries",
                 [] {
                     // Categories have a smaller batch of 100: 199 entries reach it once and end
                     // one short of the second pause.
                     return ValueMap{{QStringLiteral("cats"), entries(199, category)}};
                 },
                 false, kOneNormal},
        PaceCase{"CategoryEntriesUnderPressure",
                 [] {
                     // Half the batch, 50, so 100 entries pause at 50 and at 100.
                     return ValueMap{{QStringLiteral("cats"), entries(100, category)}};
                 },
                 true,
                 {100, 100}},
        PaceCase{"MoviesAndSeriesEachCountTheirOwn",
                 [] {
                     // 500 films reach their batch exactly, and 499 series stop one short of
                     // theirs, so there is one pause in all.
                     return ValueMap{
                         {QStringLiteral("vod"),
                          ValueMap{{QStringLiteral("streams"), ValueMap{{QStringLiteral("1"), items(500, channel)}}},
                                   {QStringLiteral("seriesStreams"),
                                    ValueMap{{QStringLiteral("1"), items(499, channel)}}}}}};
                 },
                 false, kOneNormal},
        PaceCase{
            "GuideProgrammes",
            [] {
                // Programmes go in batches of 1000, twice those of channels, so this list pauses
                // once, at its last item.
                return ValueMap{{QStringLiteral("epg_progs"), ValueMap{{QStringLiteral("g"), items(1000, programme)}}}};
            },
            false, kOneNormal},
        PaceCase{
            "GuideProgrammesUnderPressure",
            [] {
                // With the batch halved to 500, the same 1000 programmes pause twice.
                return ValueMap{{QStringLiteral("epg_progs"), ValueMap{{QStringLiteral("g"), items(1000, programme)}}}};
            },
            true,
            {100, 100}},
        PaceCase{"GuideChannels",
                 [] {
                     return ValueMap{
                         {QStringLiteral("epg_chans"), entries(100, [](int) {
                              return Value(ValueMap{{QStringLiteral("n"), u"N"}, {QStringLiteral("i"), u""}});
                          })}};
                 },
                 false, kOneNormal},
        PaceCase{"ItemsThatAreDroppedStillCount",
                 [] {
                     // The number 7 is no channel map and is dropped, but it still costs a step:
                     // the count goes by items read, not items kept.
                     return ValueMap{
                         {QStringLiteral("chans"), ValueMap{{QStringLiteral("1"), items(500, [](int) { return 7; })}}}};
                 },
                 false, kOneNormal}),
    test::CaseName());

// The settings are read at each count: memory pressure reported while a decoding runs halves its next batches.
TEST(DecodingPace, ASwitchReachesADecodingThatRuns)
{
    glaze::VirtualClock clock;
    const Logger log(clock);
    std::vector<int> pauses;
    // The callback needs the tuning that is still being made, so it reaches it through this
    // pointer, which must be set before the decoding starts. A raw pointer also keeps the tuning
    // from owning itself through its own callback.
    YieldTuning* self = nullptr;
    auto tuning = std::make_shared<YieldTuning>([&](int ms) {
        pauses.push_back(ms);
        self->adjustYieldParameters(true, log);
    });
    self = tuning.get();
    ValueMap input{{QStringLiteral("A"),
                    ValueMap{{QStringLiteral("chans"), ValueMap{{QStringLiteral("1"), items(1000, channel)}}}}}};
    processResponseData(std::move(input), clock, CredentialMask(), tuning.get());
    // The first pause comes at 500 with the normal 1 ms and switches the settings; the remaining
    // 500 channels then pause at 750 and 1000 for 100 ms each.
    EXPECT_EQ(pauses, (std::vector<int>{1, 100, 100}));
}

TEST(DecodingPace, WithoutTuningThereAreNoPauses)
{
    glaze::VirtualClock clock;
    ValueMap input{{QStringLiteral("A"),
                    ValueMap{{QStringLiteral("chans"), ValueMap{{QStringLiteral("1"), items(1000, channel)}}}}}};
    // Leaving out the tuning argument must change only the pacing: all 1000 channels are still
    // decoded.
    const DecodedCatalogue out = processResponseData(std::move(input), clock);
    EXPECT_EQ(out.chans.find(QStringLiteral("A"))->find(QStringLiteral("1"))->size(), 1000u);
}

}  // namespace
}  // namespace korvid
