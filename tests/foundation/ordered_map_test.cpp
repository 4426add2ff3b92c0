// The insertion-ordered map against a plain list of pairs doing the same operations: removals in any place must
// leave order, lookups and equality exactly as the list has them.
#include "app/foundation/ordered_map.h"

#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

namespace korvid {
namespace {

using Model = std::vector<std::pair<QString, int>>;

// Gives end() for an absent key. The model holds a key at most once because the insert step looks
// here before appending.
Model::iterator findIn(Model& model, const QString& key)
{
    return std::find_if(model.begin(), model.end(), [&](const auto& e) { return e.first == key; });
}

// A failed ASSERT returns from this helper only; the calling test goes on with its next step.
void expectSame(const OrderedMap<QString, int>& map, const Model& model)
{
    ASSERT_EQ(map.size(), static_cast<qsizetype>(model.size()));
    // Covers order and contents through iteration; the loop below checks find separately.
    EXPECT_TRUE(std::equal(map.begin(), map.end(), model.begin(), model.end()));
    for (const auto& [key, value] : model) {
        ASSERT_NE(map.find(key), nullptr) << key.toStdString();
        EXPECT_EQ(*map.find(key), value) << key.toStdString();
    }
}

TEST(OrderedMap, MixedInsertsRemovalsAndLookupsMatchAPlainList)
{
    OrderedMap<QString, int> map;
    Model model;
    // The fixed seed gives the same sequence in each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int step = 0; step < 4000; ++step) {
        // With 300 possible keys over 4000 steps, keys are overwritten, removed and inserted again
        // many times.
        const QString key = QString::number(random() % 300);
        switch (random() % 5) {
            case 0:
            case 1:
                map[key] = step;
                // Overwriting keeps the key's place; a new key goes last.
                if (auto it = findIn(model, key); it != model.end())
                    it->second = step;
                else
                    model.emplace_back(key, step);
                break;
            case 2:
            case 3:
                // The expected answer must be read before the model's own erase below, or it would
                // report the key as absent.
                EXPECT_EQ(map.remove(key), findIn(model, key) != model.end());
                if (auto it = findIn(model, key); it != model.end())
                    model.erase(it);
                break;
            default:
                // Removes the three-digit keys ending in the same digit as key: for "57" that is
                // 107, 117 and so on up to 297. Both calls return the number removed.
                EXPECT_EQ(map.removeIf([&](const QString& k) { return k.endsWith(key.right(1)) && k.size() == 3; }),
                          std::erase_if(model, [&](const auto& e) {
                              return e.first.endsWith(key.right(1)) && e.first.size() == 3;
                          }));
                break;
        }
        EXPECT_EQ(map.contains(key), findIn(model, key) != model.end());
        // The full comparison walks the whole map, so it runs on some steps only; the check above
        // covers the touched key on each step.
        if (step % 97 == 0)
            expectSame(map, model);
    }
    expectSame(map, model);
}

TEST(OrderedMap, ARemovedKeyComesBackLastAndClearingStartsAfresh)
{
    OrderedMap<QString, int> map;
    for (const char* key : {"a", "b", "c", "d"})
        map[QString::fromUtf8(key)] = 1;
    EXPECT_TRUE(map.remove(QStringLiteral("b")));
    EXPECT_TRUE(map.remove(QStringLiteral("d")));
    EXPECT_FALSE(map.remove(QStringLiteral("b")));
    map[QStringLiteral("b")] = 2;
    EXPECT_EQ(map.keys(), (std::vector<QString>{QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("b")}));
    EXPECT_EQ(*map.find(QStringLiteral("b")), 2);

    // Built without removals, so equality must rest on the remaining pairs and not on how the map
    // came to hold them.
    OrderedMap<QString, int> same;
    same[QStringLiteral("a")] = 1;
    same[QStringLiteral("c")] = 1;
    same[QStringLiteral("b")] = 2;
    EXPECT_TRUE(map == same);

    map.clear();
    map[QStringLiteral("z")] = 3;
    EXPECT_EQ(map.keys(), (std::vector<QString>{QStringLiteral("z")}));
    EXPECT_EQ(*map.find(QStringLiteral("z")), 3);
}

}  // namespace
}  // namespace korvid
