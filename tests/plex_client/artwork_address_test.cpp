/*
 * Checks which picture address plexArtworkAddress gives for an item and whether a token is
 * attached to it. Each table row describes a server, the item's pictures and the account token;
 * the test builds the objects from it and compares the complete encoded address, so a token that
 * is wrongly added shows up just as a missing one does. A separate test covers an item that has no
 * server at all.
 */
#include "app/plex_client/plex_artwork.h"
#include "tests/plex_client/plex_fixture.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

namespace korvid::plex::test {
namespace {

// One row of the table: the first fields describe the server, then come the item's two pictures,
// the account's token and the address that should result.
struct ArtworkCase {
    const char* name;
    const char* connection;  // "" for a server without connections
    // The flag given to the connection, which need not fit its host: one row sets it on a public
    // address, and there it is not enough to get a token sent over plain http.
    bool local;
    bool owned;
    // Empty braces in a row mean the server has no token of its own, which leaves the account
    // token as the one candidate.
    std::optional<QString> ownToken;
    // With nullptr the field of the item is not touched, while "" stores an empty text; the art
    // row uses the latter to show that an empty thumb gives way to art.
    const char* thumb;  // nullptr for none
    const char* art;
    std::optional<QString> accountToken;
    const char* expected;  // "-" for no address
};

class ArtworkAddress : public testing::TestWithParam<ArtworkCase> {};

// The connection decides where a relative picture path leads, and together with owned and the two
// tokens it decides what may be added to the address.
TEST_P(ArtworkAddress, CarriesOnlyTheTokenItsServerMayBeSent)
{
    const ArtworkCase& row = GetParam();
    auto server = std::make_shared<PlexServer>();
    server->clientIdentifier = QStringLiteral("s");
    server->owned = row.owned;
    server->accessToken = row.ownToken;
    // Tests the first character, so "" leaves the list of connections empty instead of adding a
    // blank one.
    if (*row.connection)
        server->connections = {connectionAt(QString::fromUtf8(row.connection), row.local)};
    PlexItem item;
    item.server = server;
    if (row.thumb)
        item.thumb = QString::fromUtf8(row.thumb);
    if (row.art)
        item.art = QString::fromUtf8(row.art);
    const std::optional<QUrl> address = plexArtworkAddress(item, row.accountToken);
    // Full encoding keeps escapes such as %2F and %26 visible in the comparison, where a decoded
    // form could hide a badly encoded token. A missing address is turned into "-" to match the
    // table.
    EXPECT_EQ(address ? address->toString(QUrl::FullyEncoded).toStdString() : "-", row.expected);
}

// Also passed in rows that expect no token, so its absence there shows that it was held back, not
// that there was none to send.
const std::optional<QString> kAccount = QStringLiteral("account");

// A server's own token comes first; the account token is used for owned servers alone. Relative
// paths are joined to the connection with one slash: /base/ and t/1 give /base/t/1. An absolute
// address gets a token when scheme, host and port match the connection, with 443 implied for
// https. Plain http gets one in the rows with a private or loopback host flagged local. The token
// joins an existing query with an ampersand, is form-encoded (a b&c becomes a+b%26c) and never
// replaces one already there.
INSTANTIATE_TEST_SUITE_P(
    Addresses, ArtworkAddress,
    testing::Values(
        ArtworkCase{"AnOwnedServerTakesTheAccountToken",
                    "http://192.168.1.5:32400",
                    true,
                    true,
                    {},
                    "/t/1",
                    nullptr,
                    kAccount,
                    "http://192.168.1.5:32400/t/1?X-Plex-Token=account"},
        ArtworkCase{"TheServersOwnTokenWins", "https://10.0.0.2:32400", true, true, QStringLiteral("own"), "/t/1",
                    nullptr, kAccount, "https://10.0.0.2:32400/t/1?X-Plex-Token=own"},
        ArtworkCase{"ASharedServerGetsItsOwnToken", "https://plex.example:32400", false, false,
                    QStringLiteral("shared"), "/t/1", nullptr, kAccount,
                    "https://plex.example:32400/t/1?X-Plex-Token=shared"},
        ArtworkCase{"ASharedServerWithoutItsOwnTokenGetsNone",
                    "https://plex.example:32400",
                    false,
                    false,
                    {},
                    "/t/1",
                    nullptr,
                    kAccount,
                    "https://plex.example:32400/t/1"},
        ArtworkCase{"OneSlashUnderABasePath",
                    "https://10.0.0.2:32400/base/",
                    true,
                    true,
                    {},
                    "t/1",
                    nullptr,
                    kAccount,
                    "https://10.0.0.2:32400/base/t/1?X-Plex-Token=account"},
        ArtworkCase{"APicturesOwnQueryStaysAQuery",
                    "http://192.168.1.5:32400",
                    true,
                    true,
                    {},
                    "/photo/:/transcode?width=300&url=%2Flibrary%2F1",
                    nullptr,
                    kAccount,
                    "http://192.168.1.5:32400/photo/:/transcode?width=300&url=%2Flibrary%2F1&X-Plex-Token=account"},
        ArtworkCase{"TheTokenIsFormEncoded",
                    "http://192.168.1.5:32400",
                    true,
                    true,
                    {},
                    "/t/1",
                    nullptr,
                    QStringLiteral("a b&c"),
                    "http://192.168.1.5:32400/t/1?X-Plex-Token=a+b%26c"},
        ArtworkCase{"AbsoluteOnTheSameOrigin",
                    "http://192.168.1.5:32400",
                    true,
                    true,
                    {},
                    "http://192.168.1.5:32400/photo/a.png",
                    nullptr,
                    kAccount,
                    "http://192.168.1.5:32400/photo/a.png?X-Plex-Token=account"},
        ArtworkCase{"TheDefaultPortIsTheSameOrigin",
                    "https://plex.example",
                    false,
                    true,
                    {},
                    "https://plex.example:443/a.png",
                    nullptr,
                    kAccount,
                    "https://plex.example:443/a.png?X-Plex-Token=account"},
        ArtworkCase{"AnotherHostGetsNone", "https://10.0.0.2:32400", true, true, QStringLiteral("own"),
                    "https://images.example/p.jpg", nullptr, kAccount, "https://images.example/p.jpg"},
        ArtworkCase{"AnotherPortGetsNone",
                    "https://10.0.0.2:32400",
                    true,
                    true,
                    {},
                    "https://10.0.0.2:8080/p.jpg",
                    nullptr,
                    kAccount,
                    "https://10.0.0.2:8080/p.jpg"},
        ArtworkCase{"AnotherSchemeGetsNone",
                    "https://10.0.0.2:32400",
                    true,
                    true,
                    {},
                    "http://10.0.0.2:32400/p.jpg",
                    nullptr,
                    kAccount,
                    "http://10.0.0.2:32400/p.jpg"},
        ArtworkCase{"ATokenAlreadyThereStays",
                    "http://192.168.1.5:32400",
                    true,
                    true,
                    {},
                    "/a.png?X-Plex-Token=given",
                    nullptr,
                    kAccount,
                    "http://192.168.1.5:32400/a.png?X-Plex-Token=given"},
        ArtworkCase{"PlainHttpToARemoteHostGetsNone", "http://plex.example:32400", false, true, QStringLiteral("own"),
                    "/a.png", nullptr, kAccount, "http://plex.example:32400/a.png"},
        ArtworkCase{"PlainHttpFlaggedLocalOnAPublicHostGetsNone",
                    "http://203.0.113.5:32400",
                    true,
                    true,
                    {},
                    "/a.png",
                    nullptr,
                    kAccount,
                    "http://203.0.113.5:32400/a.png"},
        ArtworkCase{"ArtWithoutAThumb",
                    "http://127.0.0.1:32400",
                    true,
                    true,
                    {},
                    "",
                    "/art/2",
                    kAccount,
                    "http://127.0.0.1:32400/art/2?X-Plex-Token=account"},
        ArtworkCase{"AnEmptyAccountTokenAddsNothing",
                    "http://192.168.1.5:32400",
                    true,
                    true,
                    {},
                    "/t/1",
                    nullptr,
                    QString(),
                    "http://192.168.1.5:32400/t/1"},
        ArtworkCase{"NoPictureNoAddress", "http://192.168.1.5:32400", true, true, {}, nullptr, nullptr, kAccount, "-"},
        ArtworkCase{"APathWithoutAConnectionHasNoAddress", "", true, true, {}, "/t/1", nullptr, kAccount, "-"}),
    korvid::test::CaseName());

// Without a server there is no connection to complete a path and no origin to compare with, so the
// account token passed in must not turn up in the result.
TEST(ArtworkAddressWithoutServer, KeepsOnlyAnAbsoluteAddressAndNoToken)
{
    PlexItem item;
    item.thumb = QStringLiteral("/t/1");
    // A relative path has nothing to be joined to, so the result is no address, not the bare path.
    EXPECT_FALSE(plexArtworkAddress(item, kAccount));
    item.thumb = QStringLiteral("https://images.example/p.jpg");
    // The address comes back unchanged, with no query added.
    EXPECT_EQ(plexArtworkAddress(item, kAccount), QUrl(QStringLiteral("https://images.example/p.jpg")));
}

}  // namespace
}  // namespace korvid::plex::test
