// A body shorter than its announced length is a lost connection, whatever state the network layer ended the reply in.
#include "app/caches/http_fetch.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <optional>

namespace korvid::test {
namespace {

// One reply and the expected verdict. An empty announced means that the reply gave no length, so
// there is nothing to compare received with.
struct CutShortCase {
    const char* name;
    int status;
    const char* contentEncoding;
    std::optional<qint64> announced;
    qint64 received;
    bool cutShort;
};

class CutShort : public testing::TestWithParam<CutShortCase> {};

TEST_P(CutShort, OnlyAnAnnouncedPlainBodyThatStoppedEarly)
{
    const CutShortCase& c = GetParam();
    EXPECT_EQ(bodyCutShort(c.status, QByteArray(c.contentEncoding), c.announced, c.received), c.cutShort);
}

// With 5000 bytes announced, 1000 received is cut short and 5000 is whole. For a 206 the length is
// that of the part sent, here 4096. A gzip reply is left out because its length counts encoded
// bytes while received counts decoded ones. 204 and 304 replies carry no body, so zero bytes are
// right for them, and a short 404 page is not judged either.
INSTANTIATE_TEST_SUITE_P(Replies, CutShort,
                         testing::Values(CutShortCase{"Whole", 200, "", 5000, 5000, false},
                                         CutShortCase{"Stopped", 200, "", 5000, 1000, true},
                                         CutShortCase{"EmptyOfAnnounced", 200, "", 5000, 0, true},
                                         CutShortCase{"NothingAnnounced", 200, "", std::nullopt, 1000, false},
                                         CutShortCase{"PartOfARange", 206, "", 4096, 100, true},
                                         CutShortCase{"Decoded", 200, "gzip", 5000, 1000, false},
                                         CutShortCase{"NotModified", 304, "", 5000, 0, false},
                                         CutShortCase{"NoContent", 204, "", 12, 0, false},
                                         CutShortCase{"NotFoundPage", 404, "", 900, 100, false}),
                         CaseName());

}  // namespace
}  // namespace korvid::test
