// The multi-view tile list and its grid, as value-level tables.
#include "host/player/native_multi_view_store.h"
#include "tests/support/case_names.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

namespace korvid::host {
namespace {

// Every tile gets a fresh random id, so two tiles with the same name are still different tiles.
// The two pointers stay null because the list rules are tested on plain data.
NativeMultiViewTile tile(const QString& name, bool isOriginal = false)
{
    return {QUuid::createUuid(), nullptr, nullptr, name, QStringLiteral("http://127.0.0.1/") + name, isOriginal};
}

// A store with the main tile "main" first and then the named tiles.
NativeMultiViewStore storeWith(std::initializer_list<const char*> others)
{
    NativeMultiViewStore store(4);
    // The tile marked as original is the one removeActive refuses to take out, wherever it stands
    // in the list.
    store.reset(tile(QStringLiteral("main"), true));
    for (const char* name : others)
        store.append(tile(QString::fromUtf8(name)));
    return store;
}

// Reduces the list to names in order, since the random ids could not be written into an expected
// table.
QStringList names(const NativeMultiViewStore& store)
{
    QStringList list;
    for (const auto& t : store.tiles())
        list << t.name;
    return list;
}

// One row of the table: build a store, run one operation, compare the list and the active index.
// The store is built by a function, so each test gets its own and nothing is shared between rows.
struct StoreCase {
    const char* name;
    std::function<NativeMultiViewStore()> start;
    std::function<bool(NativeMultiViewStore&)> operation;  // whether the store accepted
    bool accepted;
    // Read only when the operation is accepted. A refused row leaves it empty, because the store
    // is then compared with its own earlier state.
    QStringList tilesAfter;
    int activeAfter;
};

class StoreTable : public testing::TestWithParam<StoreCase> {};

TEST_P(StoreTable, AppliesTheRule)
{
    const StoreCase& c = GetParam();
    NativeMultiViewStore store = c.start();
    // Taken before the operation, which changes the store in place. A refusal must leave both the
    // order and the active index as they were.
    const QStringList before = names(store);
    const int activeBefore = store.activeIndex();
    EXPECT_EQ(c.operation(store), c.accepted);
    EXPECT_EQ(names(store), c.accepted ? c.tilesAfter : before);
    EXPECT_EQ(store.activeIndex(), c.accepted ? c.activeAfter : activeBefore);
    // Checked for every row, accepted or not: no operation may take the list over its limit.
    EXPECT_LE(store.count(), store.maxTiles());
}

// Returns a function that builds the store later, when the test runs. The names are copied into a
// vector because the array behind an initializer_list ends with the calling expression, long
// before that; the pointers themselves stay valid because they point to string literals.
const auto withActive = [](std::initializer_list<const char*> others, int active) {
    return [others = std::vector<const char*>(others), active] {
        NativeMultiViewStore store(4);
        store.reset(tile(QStringLiteral("main"), true));
        for (const char* name : others)
            store.append(tile(QString::fromUtf8(name)));
        // The result is not looked at, so a row must give an index inside its list: 0 for the main
        // tile alone, up to 3 with three others.
        store.setActiveIndex(active);
        return store;
    };
};
// The removed tile comes back as an optional; an empty one means the store refused.
const auto removeActive = [](NativeMultiViewStore& s) {
    return s.removeActive().has_value();
};
const auto swap = [](int from, int to) {
    return [from, to](NativeMultiViewStore& s) {
        return s.swap(from, to);
    };
};

// After a removal the active index stays where it is unless it would pass the end: with four
// tiles, removing index 1 leaves 1 active, now the tile that moved up, while removing index 3
// leaves 2. A swap makes the index follow its tile: with 0 active, swap(0, 2) gives 2, and with 2
// active it gives 0. Promoting leaves one tile, at index 0.
INSTANTIATE_TEST_SUITE_P(
    MultiViewStore, StoreTable,
    testing::Values(
        StoreCase{"FifthAppendIsRefused",
                  withActive({"a", "b", "c"}, 0),
                  [](NativeMultiViewStore& s) { return s.append(tile(QStringLiteral("d"))); },
                  false,
                  {},
                  0},
        StoreCase{"AppendKeepsTheActiveIndex",
                  withActive({"a"}, 1),
                  [](NativeMultiViewStore& s) { return s.append(tile(QStringLiteral("b"))); },
                  true,
                  {QStringLiteral("main"), QStringLiteral("a"), QStringLiteral("b")},
                  1},
        StoreCase{"RemovingTheMainTileIsRefused", withActive({"a", "b"}, 0), removeActive, false, {}, 0},
        StoreCase{"RemovingTheOnlyTileIsRefused", withActive({}, 0), removeActive, false, {}, 0},
        StoreCase{"RemovingTheActiveLastTileActivatesTheNewLast",
                  withActive({"a", "b", "c"}, 3),
                  removeActive,
                  true,
                  {QStringLiteral("main"), QStringLiteral("a"), QStringLiteral("b")},
                  2},
        StoreCase{"RemovingAMiddleTileActivatesTheOneMovingUp",
                  withActive({"a", "b", "c"}, 1),
                  removeActive,
                  true,
                  {QStringLiteral("main"), QStringLiteral("b"), QStringLiteral("c")},
                  1},
        StoreCase{"TheMainTileSwappedAwayFromTheFrontIsStillNotRemoved",
                  [] {
                      NativeMultiViewStore s = storeWith({"a", "b"});
                      // Turns main, a, b into b, a, main, so index 2 is now the main tile. The
                      // refusal must come from the tile's own mark and not from its position.
                      s.swap(0, 2);
                      s.setActiveIndex(2);
                      return s;
                  },
                  removeActive,
                  false,
                  {},
                  2},
        StoreCase{"AnOrdinaryTileSwappedToTheFrontCanBeRemoved",
                  [] {
                      NativeMultiViewStore s = storeWith({"a", "b"});
                      // Here b ends up at the front. Removing index 0 is accepted, since b is not
                      // the original, and leaves a, main with a active.
                      s.swap(0, 2);
                      s.setActiveIndex(0);
                      return s;
                  },
                  removeActive,
                  true,
                  {QStringLiteral("a"), QStringLiteral("main")},
                  0},
        StoreCase{"SwapWithItselfIsRefused", withActive({"a"}, 0), swap(1, 1), false, {}, 0},
        StoreCase{"SwapOutOfRangeIsRefused", withActive({"a"}, 0), swap(0, 2), false, {}, 0},
        StoreCase{"SwapNegativeIsRefused", withActive({"a"}, 0), swap(-1, 0), false, {}, 0},
        StoreCase{"SwapKeepsTheSameTileActive",
                  withActive({"a", "b"}, 0),
                  swap(0, 2),
                  true,
                  {QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("main")},
                  2},
        StoreCase{"SwapOfTheOtherTileMovesTheActiveIndexToo",
                  withActive({"a", "b"}, 2),
                  swap(0, 2),
                  true,
                  {QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("main")},
                  0},
        StoreCase{"SetActiveOnAnEmptyStoreIsRefused",
                  [] { return NativeMultiViewStore(4); },
                  [](NativeMultiViewStore& s) { return s.setActiveIndex(0); },
                  false,
                  {},
                  0},
        StoreCase{"SetActiveOutsideTheListIsRefused",
                  withActive({"a"}, 1),
                  [](NativeMultiViewStore& s) { return s.setActiveIndex(2); },
                  false,
                  {},
                  1},
        StoreCase{"PromoteKeepsOnlyTheActiveTile",
                  withActive({"a", "b"}, 2),
                  [](NativeMultiViewStore& s) { return s.promoteActive().has_value(); },
                  true,
                  {QStringLiteral("b")},
                  0},
        StoreCase{"PromoteOfASingleTileChangesNothing",
                  withActive({}, 0),
                  [](NativeMultiViewStore& s) { return s.promoteActive().has_value(); },
                  true,
                  {QStringLiteral("main")},
                  0},
        StoreCase{"ReplaceOnAnEmptyStoreIsRefused",
                  [] { return NativeMultiViewStore(4); },
                  [](NativeMultiViewStore& s) { return s.replaceActive(tile(QStringLiteral("x"))).has_value(); },
                  false,
                  {},
                  0},
        StoreCase{"ReplaceTakesTheActivePlace",
                  withActive({"a", "b"}, 1),
                  [](NativeMultiViewStore& s) { return s.replaceActive(tile(QStringLiteral("x"))).has_value(); },
                  true,
                  {QStringLiteral("main"), QStringLiteral("x"), QStringLiteral("b")},
                  1}),
    test::CaseName());

TEST(MultiViewStore, ClearEmptiesAndResetsTheActiveIndex)
{
    NativeMultiViewStore store = storeWith({"a", "b"});
    // An index other than 0 is needed here, or the reset by clear could not be seen.
    store.setActiveIndex(2);
    store.clear();
    EXPECT_FALSE(store.isActive());
    EXPECT_EQ(store.activeIndex(), 0);
    // Index 0 does not promise a tile: on an empty store the index is 0 and there is still no
    // active tile.
    EXPECT_FALSE(store.activeTile().has_value());
}

TEST(MultiViewStore, UpdatingKeepsIdentityAndChangesOnlyWhatIsGiven)
{
    // Marked as original so that a copy which lost the mark would fail the check below.
    const NativeMultiViewTile original = tile(QStringLiteral("a"), true);
    const NativeMultiViewTile renamed = original.updating(QStringLiteral("b"));
    EXPECT_EQ(renamed.id, original.id);
    EXPECT_EQ(renamed.name, u"b");
    EXPECT_EQ(renamed.url, original.url);
    EXPECT_TRUE(renamed.isOriginal);
    // Empty arguments keep the old value, while an explicit false is a value and clears the mark.
    // "Not given" and "false" must stay different.
    EXPECT_FALSE(original.updating({}, {}, false).isOriginal);
}

struct FrameCase {
    const char* name;
    QRectF rect;
    int total;
    int index;
    // How far a frame reaches past the area. Only edges on the outside of the area move; edges
    // shared with a neighbour stay on the half-way line.
    double expansion;
    QRectF frame;
};

class LayoutTable : public testing::TestWithParam<FrameCase> {};

TEST_P(LayoutTable, GivesTheTileFrame)
{
    const FrameCase& c = GetParam();
    // Calls the variant that takes the expansion as an argument, so rows can also use 0.
    EXPECT_EQ(NativeMultiViewLayout::tileFrameInternal(c.rect, c.total, c.index, c.expansion), c.frame);
}

const QRectF kArea(0, 0, 1000, 600);

// Top left of four in 1000 × 600 runs from -1 to 500 and from -1 to 300, hence 501 × 301. For the
// offset area, the last quarter starts at 10 + 50 = 60 and 20 + 30 = 50 and is 50 + 1 by 30 + 1. A
// total of zero or an index outside 0..total-1 gives the area itself, without expansion.
INSTANTIATE_TEST_SUITE_P(
    MultiViewLayout, LayoutTable,
    testing::Values(FrameCase{"ThreeTilesTopIsFullWidth", kArea, 3, 0, 1, {-1, -1, 1002, 301}},
                    FrameCase{"ThreeTilesBottomLeft", kArea, 3, 1, 1, {-1, 300, 501, 301}},
                    FrameCase{"ThreeTilesBottomRight", kArea, 3, 2, 1, {500, 300, 501, 301}},
                    FrameCase{"OneTileReachesBeyondEveryEdge", kArea, 1, 0, 1, {-1, -1, 1002, 602}},
                    FrameCase{"OneTileWithoutExpansionIsTheArea", kArea, 1, 0, 0, kArea},
                    FrameCase{"TwoTilesLeftHalf", kArea, 2, 0, 1, {-1, -1, 501, 602}},
                    FrameCase{"TwoTilesRightHalf", kArea, 2, 1, 1, {500, -1, 501, 602}},
                    FrameCase{"FourTilesTopLeft", kArea, 4, 0, 1, {-1, -1, 501, 301}},
                    FrameCase{"FourTilesTopRight", kArea, 4, 1, 1, {500, -1, 501, 301}},
                    FrameCase{"FourTilesBottomLeft", kArea, 4, 2, 1, {-1, 300, 501, 301}},
                    FrameCase{"FourTilesBottomRight", kArea, 4, 3, 1, {500, 300, 501, 301}},
                    FrameCase{"AnOffsetAreaMovesTheGrid", QRectF(10, 20, 100, 60), 4, 3, 1, {60, 50, 51, 31}},
                    FrameCase{"NoTilesGiveTheWholeArea", kArea, 0, 0, 1, kArea},
                    FrameCase{"ANegativeIndexGivesTheWholeArea", kArea, 3, -1, 1, kArea},
                    FrameCase{"AnIndexEqualToTheTotalGivesTheWholeArea", kArea, 3, 3, 1, kArea}),
    test::CaseName());

// Frames that only touch have an empty intersection, so this passes with shared edges. If the
// expansion also moved inner edges by 1, the left tile would end at 501 and the right one begin at
// 499, and the pair would overlap.
TEST(MultiViewLayout, NeighbouringTilesMeetOnTheHalfWayLines)
{
    for (int total = 2; total <= 4; ++total) {
        for (int i = 0; i < total; ++i) {
            const QRectF frame = NativeMultiViewLayout::tileFrame(kArea, total, i);
            // Starting at i + 1 takes each pair once: six pairs for four tiles.
            for (int j = i + 1; j < total; ++j)
                EXPECT_TRUE(frame.intersected(NativeMultiViewLayout::tileFrame(kArea, total, j)).isEmpty())
                    << total << " tiles: " << i << " and " << j << " overlap";
        }
    }
}

}  // namespace
}  // namespace korvid::host
