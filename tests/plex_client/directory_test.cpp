/*
 * Drives the directory client against two local peers: the account peer answers the resource list,
 * the media peer answers everything asked of a server. A test sets a canned reply, runs one
 * directory call to its end, then checks both the parsed values and the request the peer recorded.
 * Most replies mix good and bad entries, because one unreadable entry must cost only itself and
 * not the whole list. The last suite skips the network and reads single items straight from JSON.
 */
#include "app/plex_client/plex_errors.h"
#include "app/plex_client/plex_service.h"
#include "tests/plex_client/plex_fixture.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

namespace korvid::plex::test {
namespace {

// Adds a media peer and a server entry pointing at it to the base fixture. The peer is started
// first and its address read only afterwards, when server.connections is filled.
struct DirectoryFixture : PlexFixture {
    peers::PlexMediaServer media;
    std::shared_ptr<PlexService> service;
    PlexServer server;

    DirectoryFixture()
    {
        media.start();
        service = PlexService::bootstrap(context());
        // Written after bootstrap, yet the requests below carry it, so the service must read the
        // account token later than at start-up.
        prefs.setString(kAccountTokenKey, QStringLiteral("account-token"));
        server.name = QStringLiteral("Office");
        server.clientIdentifier = QStringLiteral("server-1");
        server.owned = true;
        // The peer speaks plain HTTP, so the connection has to be marked local for the account
        // token to be sent. With false here, the token checks against this server would see an
        // empty header.
        server.connections = {connectionTo(media, true)};
    }

    static PlexConnection connectionTo(const peers::PeerServer& peer, bool local)
    {
        return connectionAt(QString::fromStdString(peer.baseUrl()), local);
    }

    const PlexDirectoryClient& directory() const { return service->repository().directory(); }
};

// The identifier is derived from the name, so "A" gets "A-id". Connections default to an empty
// list, and a device without connections still counts as a server in the list tests.
Json device(const char* name, const char* provides, Json connections = Json::array())
{
    return Json{{"name", name},
                {"clientIdentifier", std::string(name) + "-id"},
                {"provides", provides},
                {"connections", std::move(connections)}};
}

QStringList namesOf(const std::vector<PlexServer>& servers)
{
    QStringList names;
    for (const PlexServer& server : servers)
        names << server.name;
    return names;
}

struct ResourcesCase {
    const char* name;
    Json reply;
};

class ResourceList : public testing::TestWithParam<ResourcesCase> {};

TEST_P(ResourceList, KeepsTheServersInOrder)
{
    DirectoryFixture f;
    f.account.setReply("/api/v2/resources", GetParam().reply.dump());
    const std::vector<PlexServer> servers = runTask(f.directory().listResources());
    // B is dropped because it provides only "player". A stays although "server" is just one entry
    // of its comma-separated "server,player", and the order of the reply is kept.
    EXPECT_EQ(namesOf(servers), (QStringList{QStringLiteral("A"), QStringLiteral("C")}));
    const peers::PeerRequest sent = f.account.requests().back();
    EXPECT_EQ(sent.param("includeHttps"), "1");
    EXPECT_EQ(sent.param("includeRelay"), "1");
    EXPECT_EQ(sent.header("X-Plex-Token"), "account-token");
}

// Both rows use this same list, once bare and once inside a MediaContainer, so one expectation
// proves that the two shapes are read alike.
const Json kDevices = Json::array({device("A", "server,player"), device("B", "player"), device("C", "server")});

INSTANTIATE_TEST_SUITE_P(Shapes, ResourceList,
                         testing::Values(ResourcesCase{"BareList", kDevices},
                                         ResourcesCase{"ContainerDevices",
                                                       Json{{"MediaContainer", {{"devices", kDevices}}}}}),
                         korvid::test::CaseName());

// Only the connection whose text does not work as an address is lost; the device and its other
// connection stay. The log line names the device, and exactly one is expected because only one
// connection is bad.
TEST(PlexDirectory, ADeviceWithOneBadConnectionIsKeptWithoutItAndLogged)
{
    DirectoryFixture f;
    f.account.setReply(
        "/api/v2/resources",
        Json::array({device("A", "server",
                            Json::array({Json{{"uri", "not an address"}}, Json{{"uri", "https://a.example:32400"}}}))})
            .dump());
    const std::vector<PlexServer> servers = runTask(f.directory().listResources());
    ASSERT_EQ(servers.size(), 1u);
    ASSERT_EQ(servers[0].connections.size(), 1u);
    EXPECT_EQ(servers[0].connections[0].uri, QUrl(QStringLiteral("https://a.example:32400")));
    EXPECT_EQ(f.lines.filter(QStringLiteral("skipped a connection of A")).size(), 1);
}

// An item is skipped when a field has the wrong JSON type, but not when its text is unfamiliar.
// Here "type": 7 removes item 2, while "Movie" with a capital stays in as unknown, since only the
// lower-case "movie" is recognised. Three entries therefore give two items.
TEST(PlexDirectory, APageKeepsItsReadableItems)
{
    DirectoryFixture f;
    f.media.setReply("/library/sections/1/all",
                     Json{{"MediaContainer",
                           {{"totalSize", "120"},
                            {"Metadata", Json::array({Json{{"ratingKey", "1"}, {"type", "Movie"}},
                                                      Json{{"ratingKey", "2"}, {"type", 7}},
                                                      Json{{"ratingKey", "3"}, {"type", "movie"}}})}}}}
                         .dump());
    const PlexItemsPage page = runTask(f.directory().listItems(f.server, QStringLiteral("1"), 50, 0));
    // The total arrives as the text "120" and is read as a number. It is the server's count for
    // the whole section, so neither the page size of 50 nor the skipped item changes it.
    EXPECT_EQ(page.totalSize, 120);
    EXPECT_EQ(page.pageSize, 50);
    ASSERT_EQ(page.items.size(), 2u);
    EXPECT_EQ(page.items[0].type, PlexItemType::unknown);
    EXPECT_EQ(page.items[1].type, PlexItemType::movie);
    // Each item keeps a reference to the server it was listed from; the comparison is by value.
    EXPECT_EQ(*page.items[1].server, f.server);
    EXPECT_EQ(f.lines.filter(QStringLiteral("skipped an item")).size(), 1);
    const peers::PeerRequest sent = f.media.requests().back();
    EXPECT_EQ(sent.param("X-Plex-Container-Start"), "0");
    EXPECT_EQ(sent.param("X-Plex-Container-Size"), "50");

    // With neither a total nor any items in the reply, the total is 0 rather than an error.
    f.media.setReply("/library/sections/2/all", R"({"MediaContainer":{"Metadata":[]}})");
    EXPECT_EQ(runTask(f.directory().listItems(f.server, QStringLiteral("2"), 50, 0)).totalSize, 0);
}

// The children come in pages that the client joins: 450 episodes take three requests. The size
// alone would not notice a page fetched twice in place of another, so the last index is checked as
// well.
TEST(PlexDirectory, ALongSeasonGivesEveryEpisode)
{
    DirectoryFixture f;
    f.media.setChildren("season-1", 450);
    const std::vector<PlexItem> episodes = runTask(f.directory().fetchChildren(f.server, QStringLiteral("season-1")));
    ASSERT_EQ(episodes.size(), 450u);
    EXPECT_EQ(episodes.back().index, 450);
    EXPECT_EQ(f.media.countRequests("/library/metadata/season-1/children"), 3u);
}

TEST(PlexDirectory, DetailsGenresAndHubs)
{
    DirectoryFixture f;
    f.media.setReply("/library/metadata/9", R"({"MediaContainer":{"Metadata":[]}})");
    // runTask rethrows what the task threw. An empty Metadata list is an ordinary successful
    // reply, so the client itself has to turn it into the missing-item exception.
    try {
        runTask(f.directory().fetchDetails(f.server, QStringLiteral("9")));
        FAIL() << "no exception";
    } catch (const PlexMissingItemException& error) {
        EXPECT_EQ(error.message, QStringLiteral("Metadata not found"));
    }

    f.media.setReply("/library/sections/1/genre",
                     R"({"MediaContainer":{"Directory":[{"key":"","tag":"Drama"},{"key":"5","tag":"Comedy"}]}})");
    // A genre with an empty key is left out, even though it has a title, so only Comedy remains.
    const std::vector<PlexGenre> genres = runTask(f.directory().listGenres(f.server, QStringLiteral("1")));
    EXPECT_EQ(genres, (std::vector<PlexGenre>{{QStringLiteral("5"), QStringLiteral("Comedy")}}));

    // Builds a hub whose items are numbered from 0 behind a prefix, so a position in the merged
    // result shows which hub an item came from.
    const auto hub = [](int count, const std::string& prefix) {
        Json metadata = Json::array();
        for (int i = 0; i < count; ++i)
            metadata.push_back({{"ratingKey", prefix + std::to_string(i)}});
        return Json{{"Metadata", metadata}};
    };
    f.media.setReply("/hubs/search",
                     Json{{"MediaContainer", {{"Hub", Json::array({hub(40, "a"), hub(30, "b")})}}}}.dump());
    const PlexItemsPage found = runTask(f.directory().searchHubs(f.server, QStringLiteral("x y"), 60));
    // The hubs are joined in order and cut at the limit: 40 "a" items and 30 "b" items make 70, of
    // which 60 stay. Position 39 is the last "a" item, and position 59 is b19, the twentieth "b"
    // item. The total is the count after the cut, not 70.
    ASSERT_EQ(found.items.size(), 60u);
    EXPECT_EQ(found.totalSize, 60);
    EXPECT_EQ(found.items[39].ratingKey, QStringLiteral("a39"));
    EXPECT_EQ(found.items[59].ratingKey, QStringLiteral("b19"));
    // The space reaches the peer as part of one parameter value, so the query has to be encoded on
    // the way out.
    EXPECT_EQ(f.media.requests().back().param("query"), "x y");
}

// The first call, over the local connection, is the control: it shows that the token would be
// there. The second must still succeed and return its section, only without the token.
TEST(PlexDirectory, PlainHttpToARemoteConnectionGoesWithoutTheToken)
{
    DirectoryFixture f;
    f.media.setReply("/library/sections",
                     R"({"MediaContainer":{"Directory":[{"key":"1","title":"Films","type":"movie"}]}})");
    runTask(f.directory().listSections(f.server));
    EXPECT_EQ(f.media.requests().back().header("X-Plex-Token"), "account-token");
    // Same peer and same address, with only the local flag changed. The flag decides whether the
    // token travels, not the loopback host in the address.
    const PlexServer remote = f.server.copyWith({DirectoryFixture::connectionTo(f.media, false)});
    const std::vector<PlexLibrarySection> sections = runTask(f.directory().listSections(remote));
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].title, QStringLiteral("Films"));
    EXPECT_EQ(f.media.requests().back().header("X-Plex-Token"), "");
}

// The check is a function because each row looks at a different part of the item.
struct ItemCase {
    const char* name;
    Json json;
    std::function<void(const PlexItem&)> check;
};

class ItemReading : public testing::TestWithParam<ItemCase> {};

TEST_P(ItemReading, Reads)
{
    // No server is passed: the fields checked here depend on the JSON alone.
    GetParam().check(PlexItem::fromJson(GetParam().json, nullptr));
}

INSTANTIATE_TEST_SUITE_P(
    Items, ItemReading,
    testing::Values(ItemCase{"AddedAtInSecondsOrMilliseconds",
                             Json{{"addedAt", 1700000000}, {"originallyAvailableAt", 1700000000000}},
                             [](const PlexItem& item) {
                                 // 1700000000 seconds and 1700000000000 milliseconds are the same
                                 // instant, so the two fields match only if the smaller number is
                                 // scaled by 1000 and the larger one is left as it is.
                                 EXPECT_EQ(item.addedAt, item.originallyAvailableAt);
                             }},
                    ItemCase{"NoResumeJustBelowElevenSeconds", Json{{"viewOffset", 10999}},
                             [](const PlexItem& item) {
                                 // The limit is inclusive: 10999 ms gives no resume point and
                                 // 11000 ms in the next row does. That row also writes the offset
                                 // as text, which has to be read like a number.
                                 EXPECT_FALSE(item.hasResume());
                             }},
                    ItemCase{"ResumeAtElevenSeconds", Json{{"viewOffset", "11000"}},
                             [](const PlexItem& item) {
                                 EXPECT_TRUE(item.hasResume());
                             }},
                    ItemCase{"PrimaryPartOfTheFirstMediaWithParts",
                             Json{{"Media",
                                   Json::array({Json::object(), Json{{"Part", Json::array({Json{{"key", "/p1"}},
                                                                                           Json{{"key", "/p2"}}})}}})}},
                             [](const PlexItem& item) {
                                 // The first media entry has no parts and is passed over. The
                                 // second one has two, and the first of them, /p1, is the primary.
                                 ASSERT_TRUE(item.primaryPart());
                                 EXPECT_EQ(item.primaryPart()->key, QStringLiteral("/p1"));
                             }},
                    ItemCase{"NoPartsNoPrimaryPart", Json{{"Media", Json::array({Json::object()})}},
                             [](const PlexItem& item) {
                                 // A media entry without parts gives an empty result, which
                                 // callers have to check before using it.
                                 EXPECT_FALSE(item.primaryPart());
                             }}),
    korvid::test::CaseName());

}  // namespace
}  // namespace korvid::plex::test
