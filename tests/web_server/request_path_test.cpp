// Request paths as route segments: split first, then decoded once, so an encoded "/" stays inside a name.
#include "app/web_server/request_path.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

namespace korvid::web {
namespace {

// No value means the path is refused. That differs from an empty list, which is the valid result
// for "/".
struct PathCase {
    const char* name;
    const char* raw;
    std::optional<QStringList> segments;
};

class SplittingPaths : public testing::TestWithParam<PathCase> {};

TEST_P(SplittingPaths, GivesWholeDecodedSegmentsOrNothing)
{
    EXPECT_EQ(splitRequestPath(GetParam().raw), GetParam().segments);
}

// Reads the literals as UTF-8, so that an expected name such as Café equals the one decoded from
// %C3%A9.
QStringList list(std::initializer_list<const char*> items)
{
    QStringList out;
    for (const char* item : items)
        out << QString::fromUtf8(item);
    return out;
}

// One decoding turns %2541 into %41, since %25 is a percent sign; a second would wrongly give A.
// One trailing slash is dropped, but two leave an empty segment and the path is refused. In %C3%28
// the first byte opens a two-byte UTF-8 character that the second cannot complete, and %0A is a
// line feed, a control character. Dots are kept as a plain name and do not climb a level.
INSTANTIATE_TEST_SUITE_P(
    Paths, SplittingPaths,
    testing::Values(PathCase{"Root", "/", QStringList{}},
                    PathCase{"OneTrailingSlashIgnored", "/api/status/", list({"api", "status"})},
                    PathCase{"EncodedSlashStaysInTheName", "/api/providers/a%2Fb", list({"api", "providers", "a/b"})},
                    PathCase{"DecodedOnce", "/api/providers/%2541", list({"api", "providers", "%41"})},
                    PathCase{"Utf8Name", "/api/providers/Caf%C3%A9", list({"api", "providers", "Café"})},
                    PathCase{"DotsAreAName", "/%2e%2e/x", list({"..", "x"})},
                    PathCase{"EmptySegment", "//etc/passwd", std::nullopt},
                    PathCase{"TwoTrailingSlashes", "/api//", std::nullopt},
                    PathCase{"EncodedNothing", "/api/%", std::nullopt},
                    PathCase{"HalfAnEscape", "/api/%4", std::nullopt}, PathCase{"NotHex", "/api/%zz", std::nullopt},
                    PathCase{"BadUtf8", "/api/%C3%28", std::nullopt},
                    PathCase{"ControlCharacter", "/api/a%0Ab", std::nullopt},
                    PathCase{"NoLeadingSlash", "api/status", std::nullopt}),
    test::CaseName());

}  // namespace
}  // namespace korvid::web
