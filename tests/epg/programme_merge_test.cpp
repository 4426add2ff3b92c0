// Adding a guide channel's new programmes: repeats dropped, the first of them kept, the list sorted by start.
#include "app/epg/programme_merge.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvid {
namespace {

// A programme told apart from its repeats by its description: which of them stayed.
EpgProg programme(qint64 start, qint64 end, const char* title, const char* description = "")
{
    return EpgProg{QString::fromUtf8(title), QString::fromUtf8(description), start, end, 0, {}};
}

// One call of addNewProgrammes: the list before it, what is offered to it, the list wanted after
// it and the wanted return value.
struct MergeCase {
    const char* name;
    std::vector<EpgProg> held;
    std::vector<EpgProg> incoming;
    // Order matters here as well as content. With H1 and H2 held at start 100, and N1, Early
    // (start 50) and N2 incoming, the result is Early, H1, H2, N1, N2: ties keep held before new,
    // each group in its own order.
    std::vector<EpgProg> expected;
    // Tells whether any programme was put in, not whether the list changed: an unsorted held list
    // that is offered a mere repeat gets sorted, yet the call returns false.
    bool added;
};

class ProgrammeMerge : public testing::TestWithParam<MergeCase> {};

TEST_P(ProgrammeMerge, AddsWhatIsNewSortedByStart)
{
    const MergeCase& row = GetParam();
    // A copy, because the call changes the list in place and the row is const.
    std::vector<EpgProg> list = row.held;
    EXPECT_EQ(addNewProgrammes(list, row.incoming), row.added);
    EXPECT_EQ(list, row.expected);
}

// A repeat has the same start, end and title; the description does not count. Against a held
// 100-200 "A", an incoming 100-200 "A" with another description is dropped, while 100-250 "A" and
// 100-200 "a" both stay, so titles are compared with their case. The rule also holds among the
// incoming programmes themselves: of two equal ones, "first" stays and "second" goes, even though
// neither was held before.
INSTANTIATE_TEST_SUITE_P(
    Epg, ProgrammeMerge,
    testing::Values(MergeCase{"IntoAnEmptyListSorted",
                              {},
                              {programme(300, 400, "C"), programme(100, 200, "A"), programme(200, 300, "B")},
                              {programme(100, 200, "A"), programme(200, 300, "B"), programme(300, 400, "C")},
                              true},
                    MergeCase{"ARepeatOfAHeldOneKeepsTheHeld",
                              {programme(100, 200, "A", "held")},
                              {programme(100, 200, "A", "new"), programme(200, 300, "B")},
                              {programme(100, 200, "A", "held"), programme(200, 300, "B")},
                              true},
                    MergeCase{"RepeatsAmongTheNewKeepTheFirst",
                              {},
                              {programme(200, 300, "B"), programme(100, 200, "A", "first"),
                               programme(100, 200, "A", "second")},
                              {programme(100, 200, "A", "first"), programme(200, 300, "B")},
                              true},
                    MergeCase{"AnotherEndOrTitleIsAnotherProgramme",
                              {programme(100, 200, "A", "held")},
                              {programme(100, 250, "A", "longer"), programme(100, 200, "a", "retitled")},
                              {programme(100, 200, "A", "held"), programme(100, 250, "A", "longer"),
                               programme(100, 200, "a", "retitled")},
                              true},
                    MergeCase{"EqualStartsHeldBeforeNewEachInItsOrder",
                              {programme(100, 150, "H1"), programme(100, 160, "H2")},
                              {programme(100, 170, "N1"), programme(50, 100, "Early"), programme(100, 180, "N2")},
                              {programme(50, 100, "Early"), programme(100, 150, "H1"), programme(100, 160, "H2"),
                               programme(100, 170, "N1"), programme(100, 180, "N2")},
                              true},
                    MergeCase{"AnUnsortedHeldListIsSortedStably",
                              {programme(300, 400, "C"), programme(100, 200, "A1"), programme(100, 250, "A2")},
                              {programme(100, 200, "A1", "repeat")},
                              {programme(100, 200, "A1"), programme(100, 250, "A2"), programme(300, 400, "C")},
                              false},
                    MergeCase{"NothingNew",
                              {programme(100, 200, "A"), programme(200, 300, "B")},
                              {programme(200, 300, "B", "again"), programme(100, 200, "A", "again")},
                              {programme(100, 200, "A"), programme(200, 300, "B")},
                              false}),
    test::CaseName());

}  // namespace
}  // namespace korvid
