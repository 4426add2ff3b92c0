// The route table over a window's sources, filters and catalogue: every route by its segments, names that look
// like route words, what a signed-in page sees of a source, and browsing with the filters applied.
#include "app/web_server/api_routes.h"
#include "tests/support/case_names.h"
#include "tests/web_server/web_server_fixture.h"

namespace korvid::test {
namespace {

// Sends requests to a running server for the entries of its route table and for a small catalogue,
// and checks the JSON answers against the window's state. The first test fills the table's
// patterns with a dummy segment; the others derive from a fixture that writes sources, categories,
// channels, a movie and filters straight into globals and then starts the server. Tests may change
// globals between requests and expect the next answer to follow. Filters travel both ways: an
// accepted PUT must show in globals, in the stored preferences and in the next GET.
std::string pathOf(const web::ApiRoute& route)
{
    std::string path = "/api";
    for (const std::string_view part : route.pattern)
        path += "/" + std::string(part == "*" ? "x" : part);
    return path;
}

// The switch has no default label, so a compiler that checks switches over enums can point out a
// value added later. Other has no single verb and is sent as PATCH, which none of the four named
// methods covers.
const char* methodText(web::Method method)
{
    switch (method) {
        case web::Method::Get:
            return "GET";
        case web::Method::Post:
            return "POST";
        case web::Method::Put:
            return "PUT";
        case web::Method::Delete:
            return "DELETE";
        case web::Method::Other:
            break;
    }
    return "PATCH";
}

TEST_F(WebServerFixture, EveryRouteIsReachedByItsSegments)
{
    startServer();
    for (const web::ApiRoute& route : web::apiRoutes()) {
        const RawAnswer answer = signedIn(methodText(route.method), pathOf(route), "{}");
        // The error text is compared rather than the status, because a route that was reached may
        // itself answer 404 when no source is called x.
        EXPECT_NE(answer.json().value("error", ""), "Endpoint not found") << pathOf(route);
        // Reads as: unless the route is open, a right token must never give 401. Open routes are
        // left out because, like the sign-in, they may answer 401 for reasons of their own.
        EXPECT_TRUE(route.open || answer.status != 401) << pathOf(route);
    }
}

class CatalogueFixture : public WebServerFixture {
protected:
    // Fills the state first and starts the server last, so a test begins with a running server and
    // a complete catalogue.
    void SetUp() override
    {
        addSource("S", "http://panel.example:8080", "user", "secret-pass");
        // This source is named like a route word and has no password; the next has a slash in its
        // name. Both must still be found by their path segment.
        addSource("live", "http://panel.example:8080", "u2", "");
        addSource("a/b", "", "", "");
        // The password here sits inside the address and not in the password field, so hiding that
        // field alone would not keep it out of an answer.
        globals.pds.find(QStringLiteral("a/b"))->details.m3uUrl =
            QStringLiteral("http://lists.example/get.php?username=me&password=hunter22");
        CategoryMap<XCategory>& cats = globals.p.cats[QStringLiteral("S")];
        cats.insertOrAssign(QStringLiteral("1"), XCategory{QStringLiteral("1"), QStringLiteral("News"), {}});
        cats.insertOrAssign(QStringLiteral("2"), XCategory{QStringLiteral("2"), QStringLiteral("Sports"), {}});
        cats.insertOrAssign(QStringLiteral("3"), XCategory{QStringLiteral("3"), QStringLiteral("Kids"), {}});
        CategoryMap<std::vector<XChannel>>& chans = globals.p.chans[QStringLiteral("S")];
        chans.insertOrAssign(QStringLiteral("1"), {channel("World News Today", 11)});
        chans.insertOrAssign(QStringLiteral("2"), {channel("Match", 21), channel("<img src=x onerror=alert(1)>", 22)});
        chans.insertOrAssign(QStringLiteral("3"), {channel("Cartoons", 31)});
        // The movie category has the same id, 1, as the live category News that is hidden below. A
        // filter applied by id across both kinds would wrongly drop the film.
        globals.p.vodCats[QStringLiteral("S")].insertOrAssign(
            QStringLiteral("1"), XCategory{QStringLiteral("1"), QStringLiteral("Films"), {}});
        XStream movie;
        movie.name = QStringLiteral("A Film");
        movie.streamId = QStringLiteral("501");
        movie.categoryId = QStringLiteral("1");
        globals.p.vodStreams[QStringLiteral("S")].insertOrAssign(QStringLiteral("1"), {movie});
        // Categories are hidden by name, channels by stream id under their category's id: News
        // disappears as a whole, while from Sports only channel 21, Match, does.
        globals.hiddenCategories = Json::parse(R"({"S":["News"]})");
        globals.hiddenChannels = Json::parse(R"({"S":{"2":[21]}})");
        startServer();
    }

    void addSource(const char* name, const char* url, const char* user, const char* password)
    {
        ProviderDetails details;
        details.name = QString::fromUtf8(name);
        details.url = QString::fromUtf8(url);
        details.username = QString::fromUtf8(user);
        details.password = QString::fromUtf8(password);
        putProvider(globals.pds, details);
        globals.refreshCredentialMask();
    }

    static XChannel channel(const char* name, qint64 id)
    {
        XChannel made;
        made.name = QString::fromUtf8(name);
        made.streamId = id;
        return made;
    }

    // Flattens an answer to group/item texts in the order received, so one comparison covers
    // content and order. A group without items adds nothing. The key has to exist in each group,
    // since reading a missing key of a const Json is undefined.
    static std::vector<std::string> names(const Json& groups, const char* itemsKey)
    {
        std::vector<std::string> found;
        for (const Json& group : groups) {
            for (const Json& item : group[itemsKey])
                found.push_back(group["name"].get<std::string>() + "/" + item["name"].get<std::string>());
        }
        return found;
    }
};

TEST_F(CatalogueFixture, NamesAreWholeSegmentsAndRouteWordsInsideThemDoNotRoute)
{
    // The token is checked before the route is looked up: without one, a GET of the sign-in path
    // gives 401, and only a signed-in client learns that no such route exists.
    EXPECT_EQ(request("GET", "/api/auth").status, 401);
    EXPECT_EQ(signedIn("GET", "/api/auth").status, 404);
    EXPECT_EQ(signedIn("PUT", "/api/providers/S/refresh", "{}").status, 404);
    const RawAnswer liveMovies = signedIn("GET", "/api/browse/live/movies");
    EXPECT_EQ(liveMovies.status, 200);
    EXPECT_EQ(liveMovies.json().value("provider", ""), "live");
    // The path is split before its escapes are decoded, so %2F becomes part of the name a/b
    // instead of starting a new segment. An encoded line break, as in %0A below, makes the path
    // invalid.
    const RawAnswer slashed = signedIn("GET", "/api/providers/a%2Fb");
    EXPECT_EQ(slashed.status, 200);
    EXPECT_EQ(slashed.json()["provider"].value("n", ""), "a/b");
    EXPECT_EQ(signedIn("GET", "/api/providers/a%0Ab").json(), (Json{{"error", "Invalid path"}}));
    EXPECT_EQ(signedIn("GET", "/api/providers/nobody").status, 404);
}

TEST_F(CatalogueFixture, SourcesAreShownWithoutPasswordsOrCredentialedAddresses)
{
    const RawAnswer answer = signedIn("GET", "/api/providers");
    ASSERT_EQ(answer.status, 200);
    const Json body = answer.json();
    const Json& providers = body["providers"];
    // The defaults are the opposite of the expected values, so a missing hasPassword field fails
    // both checks instead of passing by accident.
    EXPECT_EQ(providers["S"].value("hasPassword", false), true);
    EXPECT_EQ(providers["live"].value("hasPassword", true), false);
    for (const auto& [name, record] : providers.items())
        EXPECT_FALSE(record.contains("p")) << name;
    // Searches the raw text rather than chosen fields, so a password that slipped into an address
    // or a message would be found as well.
    EXPECT_EQ(answer.body.find("secret-pass"), std::string::npos);
    EXPECT_EQ(answer.body.find("hunter22"), std::string::npos);
}

TEST_F(CatalogueFixture, BrowseLeavesOutHiddenLiveCategoriesAndChannelsOnly)
{
    const RawAnswer live = signedIn("GET", "/api/browse/S/live");
    ASSERT_EQ(live.status, 200);
    // News is hidden as a category and Match as a channel, which leaves one channel in Sports and
    // one in Kids. The name that looks like HTML comes through unchanged, so escaping it is up to
    // the page.
    EXPECT_EQ(names(live.json()["categories"], "channels"),
              (std::vector<std::string>{"Sports/<img src=x onerror=alert(1)>", "Kids/Cartoons"}));
    const RawAnswer movies = signedIn("GET", "/api/browse/S/movies");
    EXPECT_EQ(names(movies.json()["categories"], "movies"), (std::vector<std::string>{"Films/A Film"}))
        << "a movie category sharing a hidden live category's id stays";
    const RawAnswer m3u = signedIn("GET", "/api/browse/a%2Fb/series");
    EXPECT_EQ(m3u.json().value("message", ""), "This provider type does not support series");
    EXPECT_EQ(signedIn("GET", "/api/browse/nobody/live").status, 404);
}

TEST_F(CatalogueFixture, SearchFindsEveryWordAndLeavesOutWhatTheBrowserHides)
{
    // Reduces the results to type:name texts, so a live channel and a movie of the same name could
    // be told apart.
    const auto found = [&](const std::string& body) {
        std::vector<std::string> items;
        const Json answer = signedIn("POST", "/api/search", body).json();
        for (const Json& item : answer["results"])
            items.push_back(item["type"].get<std::string>() + ":" + item["name"].get<std::string>());
        return items;
    };
    using Names = std::vector<std::string>;
    EXPECT_EQ(found(R"({"query":"news world"})"), Names{}) << "its live category is hidden";
    EXPECT_EQ(found(R"({"query":"match"})"), Names{}) << "a hidden channel";
    EXPECT_EQ(found(R"({"query":"film"})"), Names{"movie:A Film"}) << "movies are not hidden through live categories";
    // Changed directly in globals while the server runs: the next search must already use it. The
    // query below also has capitals and two blanks, neither of which may affect the match.
    globals.hiddenCategories = Json::object();
    EXPECT_EQ(found(R"({"query":"news  WORLD"})"), Names{"live:World News Today"});
    EXPECT_EQ(found(R"({"query":"film","showMovies":false})"), Names{});
    globals.pds.find(QStringLiteral("S"))->details.enabled = false;
    EXPECT_EQ(found(R"({"query":"film"})"), Names{}) << "a disabled source is not searched";
    EXPECT_EQ(signedIn("GET", "/api/browse/S/movies").json()["categories"].size(), 1U) << "but it is browsed";
    // Three refusals with different causes: one letter is too short, a number is no query text,
    // and a body that is a list instead of an object gives 400.
    EXPECT_EQ(signedIn("POST", "/api/search", R"({"query":"x"})").json().value("error", ""), "Query too short");
    EXPECT_EQ(signedIn("POST", "/api/search", R"({"query":5})").json().value("error", ""), "Search error");
    EXPECT_EQ(signedIn("POST", "/api/search", R"([1])").status, 400);
}

TEST_F(CatalogueFixture, SearchStopsAtOneHundredResults)
{
    // With the Cartoons channel already there, 151 channels match the query. The new ids start at
    // 1000, away from those of the fixture.
    std::vector<XChannel>& cartoons = *globals.p.chans[QStringLiteral("S")].find(QStringLiteral("3"));
    for (int i = 0; i < 150; ++i)
        cartoons.push_back(channel("Cartoon", 1000 + i));
    const Json answer = signedIn("POST", "/api/search", R"({"query":"cartoon"})").json();
    EXPECT_EQ(answer["results"].size(), 100U);
    // The total counts the results handed out and not the 151 matches, so it stops at 100 too.
    EXPECT_EQ(answer.value("totalResults", 0), 100);
}

struct FilterCase {
    const char* name;
    const char* body;
    int status;
    // This field and the next are JSON texts, parsed before comparing. For a refused body they
    // repeat the state from before the request.
    const char* categoriesAfter;  // the source's stored hidden categories
    const char* channelsAfter;    // and hidden channels
};

class UpdatingFilters : public CatalogueFixture, public testing::WithParamInterface<FilterCase> {};

TEST_P(UpdatingFilters, StoreWellFormedFiltersAndChangeNothingOtherwise)
{
    // Adds filters of a second source, which must survive a change to S. Storing the whole object
    // anew from the request would lose them.
    globals.hiddenCategories = Json::parse(R"({"S":["News"],"Other":["Kept"]})");
    const RawAnswer answer = signedIn("PUT", "/api/providers/S/filters", GetParam().body);
    EXPECT_EQ(answer.status, GetParam().status);
    EXPECT_EQ(globals.hiddenCategories["S"], Json::parse(GetParam().categoriesAfter));
    EXPECT_EQ(globals.hiddenChannels["S"], Json::parse(GetParam().channelsAfter));
    EXPECT_EQ(globals.hiddenCategories["Other"], Json::parse(R"(["Kept"])"));
    if (GetParam().status == 200) {
        // A successful change must reach the stored preferences and not only the memory, or the
        // filters would be gone after a restart.
        EXPECT_EQ(Json::parse(prefs.getString(QStringLiteral("hidden_categories")).toStdString())["S"],
                  Json::parse(GetParam().categoriesAfter));
        EXPECT_EQ(signedIn("GET", "/api/providers/S/filters").json().value("hiddenCategories", Json()),
                  Json::parse(GetParam().categoriesAfter));
    }
}

// A key left out keeps its old value, while a given one replaces the whole value: new channels for
// category 3 drop the entry for 2. Null stores an empty list or object. In IdsNotIntegers the
// categories alone would be valid, yet they stay unchanged, so both parts must be checked before
// either is stored.
INSTANTIATE_TEST_SUITE_P(
    Bodies, UpdatingFilters,
    testing::Values(FilterCase{"Categories", R"({"hiddenCategories":["Kids"]})", 200, R"(["Kids"])", R"({"2":[21]})"},
                    FilterCase{"Channels", R"({"hiddenChannels":{"3":[31]}})", 200, R"(["News"])", R"({"3":[31]})"},
                    FilterCase{"NullRemoves", R"({"hiddenCategories":null,"hiddenChannels":null})", 200, "[]", "{}"},
                    FilterCase{"CategoriesNotAList", R"({"hiddenCategories":"News"})", 400, R"(["News"])",
                               R"({"2":[21]})"},
                    FilterCase{"IdsNotIntegers", R"({"hiddenCategories":[],"hiddenChannels":{"2":["x"]}})", 400,
                               R"(["News"])", R"({"2":[21]})"},
                    FilterCase{"NotAnObject", "[]", 400, R"(["News"])", R"({"2":[21]})"}),
    CaseName());

TEST_F(CatalogueFixture, FiltersOfASourceThatDoesNotExistAreNotStored)
{
    // Taken as copies, not references; a reference would follow a change and the comparisons below
    // could never fail.
    const Json categories = globals.hiddenCategories;
    const Json channels = globals.hiddenChannels;
    const RawAnswer answer = signedIn("PUT", "/api/providers/nobody/filters",
                                      R"({"hiddenCategories":["News"],"hiddenChannels":{"1":[11]}})");
    EXPECT_EQ(answer.status, 404);
    EXPECT_EQ(answer.json().value("error", ""), "Provider not found");
    EXPECT_EQ(globals.hiddenCategories, categories);
    EXPECT_EQ(globals.hiddenChannels, channels);
    // The stored text is searched as well, since an entry for an unknown source could be written
    // there while the state in memory looks unchanged.
    EXPECT_FALSE(prefs.getString(QStringLiteral("hidden_categories")).contains(QStringLiteral("nobody")));
    EXPECT_FALSE(prefs.getString(QStringLiteral("hidden_channels")).contains(QStringLiteral("nobody")));
}

TEST_F(CatalogueFixture, StatusMeasuresUptimeFromTheStart)
{
    // The server started in SetUp and the clock has not moved since, so the uptime is exactly
    // these 90,000 ms: one minute and thirty seconds, written with six decimals.
    clock.advance(90'000);
    const Json status = signedIn("GET", "/api/status").json();
    EXPECT_EQ(status.value("uptime", ""), "0:01:30.000000");
    EXPECT_EQ(status.value("providersCount", 0), 3);
    EXPECT_EQ(status.value("port", 0), server.port());
}

}  // namespace
}  // namespace korvid::test
