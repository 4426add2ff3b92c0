/*
 * Checks the mapping between a list type and the text that preferences hold for it. Each row is
 * read into an optional type, and that result, not the expected one, is written back, so one case
 * covers both directions. Text must match exactly, case included; anything else reads as no type
 * and is written back as empty text, so an unknown value is not preserved.
 */
#include "app/foundation/list_type.h"

#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <optional>

namespace korvid {
namespace {

struct StoredTextCase {
    const char* name;
    const char16_t* stored;
    // Empty stored text and unrecognised text both give nullopt and are not told apart.
    std::optional<ListType> type;
    const char16_t* writtenBack;  // what a later save stores
};

class ListTypeText : public testing::TestWithParam<StoredTextCase> {};

TEST_P(ListTypeText, ReadsWhatPreferencesKeepAndWritesTheSameBytesBack)
{
    const StoredTextCase& c = GetParam();
    const std::optional<ListType> type = listTypeFromText(QStringView(c.stored));
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(listTypeText(type), QString::fromUtf16(c.writtenBack));
}

INSTANTIATE_TEST_SUITE_P(Stored, ListTypeText,
                         testing::Values(StoredTextCase{"LiveTv", u"tv", ListType::Tv, u"tv"},
                                         StoredTextCase{"Movies", u"vods", ListType::Movies, u"vods"},
                                         StoredTextCase{"Series", u"series", ListType::Series, u"series"},
                                         StoredTextCase{"NoneStored", u"", std::nullopt, u""},
                                         StoredTextCase{"UnknownText", u"movies", std::nullopt, u""},
                                         StoredTextCase{"OtherCase", u"TV", std::nullopt, u""},
                                         StoredTextCase{"TopRowActionIsNoListType", u"chans", std::nullopt, u""}),
                         test::CaseName());

}  // namespace
}  // namespace korvid
