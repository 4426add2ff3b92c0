// Addresses of an Xtream server: they key the caches, so every form must come out byte for byte the same.
#include "app/foundation/provider_details.h"
#include "app/sources/xstream_utils.h"

#include "tests/support/case_names.h"

#include <gtest/gtest.h>

namespace korvid {
namespace {

// Compares addresses built from account details with exact expected strings. source() packs a URL,
// a user and a password into one ProviderDetails, which the builders in XStreamUtils turn into
// API, guide and stream addresses. The inputs are plain, unencoded text, so the blanks, slashes
// and reserved characters in a case show what trimming and encoding must do. One table covers
// player_api.php requests; the other covers stream addresses, where a refusal comes back as an
// empty address with an error set.
ProviderDetails source(const QString& url, const QString& user, const QString& password)
{
    ProviderDetails details;
    details.name = QStringLiteral("Main");
    details.url = url;
    details.username = user;
    details.password = password;
    return details;
}

struct ApiAddressCase {
    const char* name;
    const char* url;
    const char* user;
    const char* password;
    // An empty action leaves the whole &action= parameter out, as in the account request.
    const char* action;
    const char* expected;
};

class ApiAddressTest : public testing::TestWithParam<ApiAddressCase> {};

TEST_P(ApiAddressTest, BuildsTheAddress)
{
    const ApiAddressCase& c = GetParam();
    EXPECT_EQ(XStreamUtils::getBaseURL(
                  source(QString::fromUtf8(c.url), QString::fromUtf8(c.user), QString::fromUtf8(c.password)),
                  QString::fromUtf8(c.action)),
              QString::fromUtf8(c.expected));
}

// In the first case the leading blank and both trailing slashes go, so exactly one slash stands
// before player_api.php; a&b becomes a%26b, since a bare & would start a new parameter. An empty
// password keeps its password= key, and slashes inside the URL, as in /panel/, stay.
INSTANTIATE_TEST_SUITE_P(
    Table, ApiAddressTest,
    testing::Values(
        ApiAddressCase{"TrimmedSlashesEncoded", " http://panel.example:8080//", "john doe", "a&b", "get_vod_streams",
                       "http://panel.example:8080/player_api.php?username=john%20doe&password=a%26b"
                       "&action=get_vod_streams"},
        ApiAddressCase{"AccountRequestOneSlash", "http://panel.example/", "u", "p", "",
                       "http://panel.example/player_api.php?username=u&password=p"},
        ApiAddressCase{"EmptyUrl", "", "u", "p", "get_series",
                       "/player_api.php?username=u&password=p&action=get_series"},
        ApiAddressCase{"EmptyPassword", "http://h", "u", "", "", "http://h/player_api.php?username=u&password="},
        ApiAddressCase{"ReservedAndUnreservedCharacters", "http://h", "a/b?c#d", "-_.!~*'()", "",
                       "http://h/player_api.php?username=a%2Fb%3Fc%23d&password=-_.!~*'()"},
        ApiAddressCase{"NonAsciiAsUtf8", "http://h", "\xc3\xa9", "\xe2\x82\xac", "",
                       "http://h/player_api.php?username=%C3%A9&password=%E2%82%AC"},
        ApiAddressCase{"InnerSlashesKept", "  http://h/panel/ ", "u", "p", "get_live_streams",
                       "http://h/panel/player_api.php?username=u&password=p&action=get_live_streams"}),
    test::CaseName());

TEST(XStreamAddresses, GuideAndStreamBases)
{
    // The port :80 stays although it is the default for http. In the stream base the password is a
    // path segment, so its slash must become %2F or it would split into two segments.
    const ProviderDetails s = source(QStringLiteral("http://h:80/"), QStringLiteral("u s"), QStringLiteral("p/w"));
    EXPECT_EQ(XStreamUtils::getXMLTVURL(s), QStringLiteral("http://h:80/xmltv.php?username=u%20s&password=p%2Fw"));
    EXPECT_EQ(XStreamUtils::getStreamURLBase(s, QStringLiteral("live")),
              QStringLiteral("http://h:80/live/u%20s/p%2Fw"));
    // Trimming the blanks leaves ///, and stripping the slashes then leaves nothing.
    EXPECT_EQ(XStreamUtils::_normalizeBaseUrl(QStringLiteral("  /// ")), QString());
}

TEST(XStreamAddresses, SameSourceGivesIdenticalAddresses)
{
    const ProviderDetails s = source(QStringLiteral(" http://h/ "), QStringLiteral("ü"), QStringLiteral("&"));
    EXPECT_EQ(XStreamUtils::getBaseURL(s, QStringLiteral("get_live_streams")),
              XStreamUtils::getBaseURL(s, QStringLiteral("get_live_streams")));
}

struct StreamCase {
    const char* name;
    const char* password;
    const char* streamId;
    const char* streamType;
    const char* extension;
    // When not empty, this takes the place of the address built from type, id and extension.
    const char* link;
    const char* expected;  // empty: refused
};

class StreamAddressTest : public testing::TestWithParam<StreamCase> {};

TEST_P(StreamAddressTest, BuildsOrRefuses)
{
    const StreamCase& c = GetParam();
    XStream item;
    item.streamId = QString::fromUtf8(c.streamId);
    item.streamType = QString::fromUtf8(c.streamType);
    item.containerExtension = QString::fromUtf8(c.extension);
    item.link = QString::fromUtf8(c.link);
    const StreamUrl url = XStreamUtils::buildStreamUrl(
        source(QStringLiteral("http://h"), QStringLiteral("u"), QString::fromUtf8(c.password)), item);
    EXPECT_EQ(url.url, QString::fromUtf8(c.expected));
    EXPECT_EQ(url.ok(), !url.url.isEmpty());
    // The parts of the result must agree: an accepted address has text and no error, a refused one
    // has an error and no text.
    EXPECT_EQ(url.error.isEmpty(), url.ok());
}

// The type is matched without regard to case, and an empty one counts as movie. An empty password
// must not leave a double slash, and ../../x y becomes ..%2F..%2Fx%20y, so an id stays one path
// segment. A refused link gives no address at all: there is no falling back to the one that id 1
// would have built.
INSTANTIATE_TEST_SUITE_P(
    Table, StreamAddressTest,
    testing::Values(
        StreamCase{"Movie", "p", "42", "movie", "mp4", "", "http://h/movie/u/p/42.mp4"},
        StreamCase{"SeriesAnyCase", "p", "7", "SeRiEs", "mkv", "", "http://h/series/u/p/7.mkv"},
        StreamCase{"EmptyTypeIsMovie", "p", "7", "", "mkv", "", "http://h/movie/u/p/7.mkv"},
        StreamCase{"EmptyPasswordSegmentDisappears", "", "42", "movie", "mp4", "", "http://h/movie/u/42.mp4"},
        StreamCase{"EmptyExtensionBareId", "p", "42", "movie", "", "", "http://h/movie/u/p/42"},
        StreamCase{"IdAndExtensionEncoded", "p", "../../x y", "movie", "m p4", "",
                   "http://h/movie/u/p/..%2F..%2Fx%20y.m%20p4"},
        StreamCase{"OwnLinkUnchanged", "p", "42", "movie", "mp4", "https://cdn.example/a.m3u8?x=1",
                   "https://cdn.example/a.m3u8?x=1"},
        StreamCase{"RtspLinkAllowed", "p", "1", "movie", "", "rtsp://cam.example/1", "rtsp://cam.example/1"},
        StreamCase{"FileLinkRefused", "p", "1", "movie", "", "file:///etc/passwd", ""},
        StreamCase{"ScreenLinkRefused", "p", "1", "movie", "", "screen://", ""}),
    test::CaseName());

TEST(XStreamAddresses, BaseWithForbiddenSchemeIsRefused)
{
    XStream item;
    item.streamId = QStringLiteral("1");
    // The item has no link, so the scheme check must also cover an address built from the source's
    // own URL.
    const StreamUrl url = XStreamUtils::buildStreamUrl(
        source(QStringLiteral("smb://nas"), QStringLiteral("u"), QStringLiteral("p")), item);
    EXPECT_FALSE(url.ok());
    EXPECT_TRUE(url.url.isEmpty());
}

}  // namespace
}  // namespace korvid
