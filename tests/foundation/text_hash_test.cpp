/*
 * Pins textHash to exact 64-bit results for three fixed texts, so a change to the algorithm shows
 * up as a failing case.
 */
#include "app/foundation/util/text_hash.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

namespace korvid::util::test {
namespace {

struct HashCase {
    const char* name;
    QString text;
    qint64 hash;
};

class TextHash : public testing::TestWithParam<HashCase> {};

// Stored ids are made from it: the values must never change.
TEST_P(TextHash, GivesTheStoredIds)
{
    EXPECT_EQ(textHash(GetParam().text), GetParam().hash);
}

// These numbers are the contract: if a row fails, the function has to go back, not the number. A
// null QString hashes to 1, not 0.
INSTANTIATE_TEST_SUITE_P(Texts, TextHash,
                         testing::Values(HashCase{"Abc", QStringLiteral("abc"), 756227931},
                                         HashCase{"PlexLive", QStringLiteral("plex_live"), 1062054714},
                                         HashCase{"EmptyIsOne", QString(), 1}),
                         korvid::test::CaseName());

}  // namespace
}  // namespace korvid::util::test
