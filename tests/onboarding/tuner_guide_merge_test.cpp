// A tuner's cloud guide goes into the catalogue a bounded amount per turn of the event loop, so a guide of
// megabytes never holds the screen: each case counts the channels one turn merges, in virtual time.
#include "app/foundation/records/provider_data.h"
#include "app/onboarding/tuner_guide_merge.h"
#include "app/sources/tuner_lineup.h"
#include "glaze/lifetime.h"
#include "tests/support/case_names.h"
#include "tests/support/test_environment.h"

#include "glaze/clock.h"

#include <gtest/gtest.h>

#include <optional>

namespace korvid::onboarding::test {
namespace {

const QString kSource = QStringLiteral("Den");

QString keyOf(int channel)
{
    return homerun::tunerGuideKey(QStringLiteral("10AA"), QStringLiteral("%1.1").arg(channel));
}

std::vector<EpgProg> programmes(int count, const QString& title)
{
    std::vector<EpgProg> list;
    for (int i = 0; i < count; ++i)
        list.push_back(EpgProg{title, QString(), 1'767'225'600 + i * 1800, 1'767'225'600 + (i + 1) * 1800});
    return list;
}

std::vector<TunerGuideChannel> guideOf(int channels, int programmesEach)
{
    std::vector<TunerGuideChannel> guide;
    for (int c = 0; c < channels; ++c)
        guide.push_back({keyOf(c), EpgChan{QStringLiteral("%1.1 - New %1").arg(c), QString()},
                         programmes(programmesEach, QStringLiteral("New"))});
    return guide;
}

// Channels whose programmes are the new ones.
int mergedChannels(const ProviderData& catalogue, int channels)
{
    int merged = 0;
    for (int c = 0; c < channels; ++c) {
        const std::vector<EpgProg>* list = catalogue.epgProgs.find(keyOf(c));
        merged += list && !list->empty() && list->front().title == u"New";
    }
    return merged;
}

struct SliceCase {
    const char* name;
    int channels;
    int programmesEach;
    int storedEach;  // programmes each channel held before (0: none)
    qsizetype perTurn;
    std::vector<int> mergedAfterTurn;  // channels merged once each turn has run
};

class TunerGuideSlices : public testing::TestWithParam<SliceCase> {};

TEST_P(TunerGuideSlices, EachTurnMergesABoundedShare)
{
    const SliceCase& c = GetParam();
    glaze::VirtualClock clock;
    ProviderData catalogue;
    catalogue.chans[kSource].insertOrAssign(homerun::tunerCategory().categoryId,
                                            {XChannel{QStringLiteral("0.1 - Old"), 0, QString(), keyOf(0)}});
    for (int i = 0; c.storedEach > 0 && i < c.channels; ++i)
        catalogue.epgProgs.insertOrAssign(keyOf(i), programmes(c.storedEach, QStringLiteral("Old")));
    glaze::Lifetime window;
    std::optional<qsizetype> added;
    auto merging = korvid::test::storeResult(
        mergeTunerGuide(catalogue, kSource, guideOf(c.channels, c.programmesEach), clock, window.watch(), c.perTurn),
        added);
    // The channel list takes the guide's names in the first turn.
    EXPECT_EQ(catalogue.chans[kSource].find(homerun::tunerCategory().categoryId)->front().name,
              QStringLiteral("0.1 - New 0"));
    std::vector<int> seen{mergedChannels(catalogue, c.channels)};
    while (!added && seen.size() <= c.mergedAfterTurn.size()) {
        clock.advance(kTunerGuidePauseMs);
        seen.push_back(mergedChannels(catalogue, c.channels));
    }
    EXPECT_EQ(seen, c.mergedAfterTurn);
    ASSERT_TRUE(added);
    EXPECT_EQ(*added, c.channels * c.programmesEach);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TunerGuideSlices,
    testing::Values(SliceCase{"FreshGuideTwoChannelsATurn", 7, 500, 0, 1000, {2, 4, 6, 7}},
                    // Programmes replaced count as work too: their memory goes back in the same turn.
                    SliceCase{"ReplacedProgrammesCountToo", 4, 500, 500, 1000, {1, 2, 3, 4}},
                    // A channel larger than a turn still goes in whole, alone in its turn.
                    SliceCase{"LargeChannelAloneInItsTurn", 3, 3000, 0, 1000, {1, 2, 3}},
                    SliceCase{"SmallGuideInOneTurn", 3, 10, 0, 1000, {3}}),
    korvid::test::CaseName());

TEST(TunerGuideMerge, StopsWhenTheWindowGoes)
{
    glaze::VirtualClock clock;
    ProviderData catalogue;
    glaze::Lifetime window;
    std::optional<qsizetype> added;
    auto merging = korvid::test::storeResult(
        mergeTunerGuide(catalogue, kSource, guideOf(6, 500), clock, window.watch(), 1000), added);
    EXPECT_EQ(mergedChannels(catalogue, 6), 2);
    window.end();
    clock.advance(kTunerGuidePauseMs);
    ASSERT_TRUE(added);
    EXPECT_EQ(*added, 1000);
    EXPECT_EQ(mergedChannels(catalogue, 6), 2);
}

}  // namespace
}  // namespace korvid::onboarding::test
