// Plex search on the search screen: two linked servers as local stand-ins (the account's own and a friend's shared
// one), the screen offscreen in a window with its UI kit, driven by QTest keys in virtual time. Replies come in real
// time while the window's clock stands still.
#include "app/plex_client/plex_provider_registry.h"
#include "app/plex_client/plex_service.h"
#include "app/search/filter_bar.h"
#include "app/plex_client/plex_artwork.h"
#include "app/search/plex_result.h"
#include "app/search/plex_search.h"
#include "app/search/plex_text.h"
#include "app/search/search_engine.h"
#include "app/search/search_list.h"
#include "glaze/ui/navigator.h"
#include "glaze/ui/snack_bars.h"
#include "glaze/ui/ui_kit.h"
#include "tests/peers/plex_peers.h"
#include "tests/plex_client/plex_fixture.h"
#include "tests/search/search_catalogue.h"
#include "tests/support/case_names.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

using namespace korvid;
using namespace korvid::search;
using PeerJson = nlohmann::ordered_json;
using test::describe;
using test::texts;

// One library item in the reply shape of the media server.
PeerJson item(const char* ratingKey, const char* title, const char* type, const char* section)
{
    // The key is derived from the rating key: "11" gives "/library/metadata/11". The JSON copies
    // the texts it is given, so a pointer into a temporary string will do, as in the test that
    // makes 120 films in a loop.
    return PeerJson{{"ratingKey", ratingKey},
                    {"key", std::string("/library/metadata/") + ratingKey},
                    {"title", title},
                    {"type", type},
                    {"librarySectionID", section}};
}

// Gives the item one medium with one part, whose key is the path a play plan ends up with. An item
// that has not been through here cannot be planned, which the case
// AnItemWithoutPartsCannotBePlanned relies on.
PeerJson playable(PeerJson entry)
{
    // The arrays are spelled out because the JSON library turns a braced list of name and value
    // pairs into an object.
    entry["Media"] = PeerJson::array({{{"Part", PeerJson::array({{{"key", "/library/parts/1/file.mkv"}}})}}});
    return entry;
}

class PlexSearchTest : public test::SearchCatalogueTest {
protected:
    PlexSearchTest()
    {
        // Started before device() below, which copies each server's base URL into the account's
        // reply as fixed text.
        account.start();
        office.start();
        shared.start();
        // The log is part of what is tested: some tests wait for a line to learn that the set-up
        // ended, others check that a failure is reported or that no token is written.
        globals->logger().setLineSink([this](const QString& line) { lines << line; });
        prefs.setString(QStringLiteral("plex.auth.token"), QStringLiteral("account-token"));
        PeerJson devices = PeerJson::array();
        devices.push_back(device(office, "Office", "server-1", true));
        devices.push_back(device(shared, "Friend", "server-2", false));
        // The last device is the friend's. The office entry gets no token of its own, and its
        // searches are expected to carry the account's.
        devices.back()["accessToken"] = "shared-token";
        account.setReply("/api/v2/resources", devices.dump());
        // The office shows its films (1) and series (2), not its music (3); the friend's server its films (7).
        link("server-1", "Office Plex", {{"1", "Movies|movie"}, {"2", "TV Shows|show"}});
        link("server-2", "Friend's Plex", {{"7", "Films|movie"}});
        // The kit goes on the window before the screen exists, and the screen's parent becomes the
        // navigator's home, so that dialogs opened later are found through the same navigator.
        kit = glaze::UiKit::install(&view, clock);
        home = new QWidget(&view);
        kit->navigator().setHome(home);
    }
    ~PlexSearchTest() override
    {
        // The screen's callbacks write to members of this fixture, and some of those are destroyed
        // before the window that owns the screen. Deleting the screen here, while every member
        // still stands, avoids a late call into a dead one. If the test has closed the screen
        // already, the pointer is null and this does nothing.
        delete screen.data();
        // Objects handed to deleteLater() are freed now, since the fixture runs no event loop
        // after this that would do it while its members are alive.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // One server as the account lists it. The identifier must equal the one given to link(), which
    // joins the two. The names differ on purpose: rows show the linked name ("Office Plex"), while
    // the log names the device ("Office").
    static PeerJson device(const peers::PeerServer& server, const char* name, const char* id, bool owned)
    {
        return PeerJson{{"name", name},
                        {"clientIdentifier", id},
                        {"provides", "server"},
                        {"owned", owned},
                        {"connections", PeerJson::array({{{"uri", server.baseUrl()}, {"local", true}}})}};
    }

    // Links one more server, with its shown sections as pairs of an id and a text such as "1" and
    // "Movies|movie". An empty list links the server without showing anything of it.
    void link(const char* id, const char* name, std::vector<std::pair<const char*, const char*>> sections)
    {
        plex::PlexProviderEntry entry;
        entry.serverId = QString::fromUtf8(id);
        entry.displayName = QString::fromUtf8(name);
        for (const auto& [key, value] : sections)
            entry.enabledSections.insertOrAssign(QString::fromUtf8(key), QString::fromUtf8(value));
        // The registry is handed the whole list each time, not just the new entry. A test that
        // wants other links must therefore empty this list as well as the registry, or the old
        // entries come back with the next link().
        linked.push_back(entry);
        registry.importEntries(linked);
    }

    plex::PlexContext plexContext()
    {
        plex::PlexContext context{scope, prefs, globals->logger(), &globals->credentialMask()};
        context.config.accountService = QUrl(QString::fromStdString(account.baseUrl()));
        return context;
    }

    // Builds the screen, shows it and gives it the keyboard. The set-up goes on in the background
    // after this returns, so a test that needs Plex in its first search waits for plexAvailable()
    // before it types.
    SearchList& open()
    {
        SearchScreenServices services;
        services.globals = globals;
        services.caches = &caches;
        services.guide = guide.asSearchGuide();
        services.closeEndDrawer = [] {
        };
        services.closeLeftDrawer = [] {
        };
        services.plex.registry = &registry;
        // Counts the services started and keeps only a weak reference to the last one. A strong
        // one would keep the service alive and hide whether the screen lets go of it.
        services.plex.bootstrap = [this](const plex::PlexIdentity& identity) {
            ++servicesStarted;
            std::shared_ptr<plex::PlexService> service = plex::PlexService::bootstrap(plexContext(), identity);
            lastService = service;
            return service;
        };
        // This lambda only passes its arguments on and is no coroutine itself. play() takes them
        // by value, so they live in the coroutine's own frame and stay valid after the lambda has
        // returned.
        services.playPlex = [this](plex::PlexItem played, plex::PlexPlayPlan plan, QString source,
                                   std::optional<qint64> startMs, std::optional<QString>,
                                   std::shared_ptr<plex::PlexService>) {
            return play(played, plan, source, startMs);
        };
        screen = new SearchList(std::move(services), home);
        view.resize(1280, 720);
        home->resize(view.size());
        screen->resize(view.size());
        view.show();
        // The tests send their keys to QApplication::focusWidget(), which is null as long as no
        // window of the program is active.
        QApplication::setActiveWindow(&view);
        advance(20);
        return *screen;
    }

    // Stands in for the player. It writes down one line for each play, for example "Alien on
    // Office Plex from 61000 at /library/parts/1/file.mkv"; a missing start would read as -1,
    // which tells it apart from a start at 0.
    QCoro::Task<> play(plex::PlexItem played, plex::PlexPlayPlan plan, QString source, std::optional<qint64> startMs)
    {
        // Thrown before anything is written down, so a refused play leaves the list of plays
        // empty.
        if (playerFails)
            throw std::runtime_error("the player refused");
        plays << QStringLiteral("%1 on %2 from %3 at %4")
                     .arg(played.title, source)
                     .arg(startMs.value_or(-1))
                     .arg(plan.uri.path());
        // Makes this function a coroutine. The exception above therefore travels in the task to
        // whoever awaits it, as a real player's late failure would, instead of leaving the call
        // itself.
        co_return;
    }

    // Waits in real time, the window's clock standing still, for what the stand-ins answer; generous, as the
    // machine may be busy.
    static bool settled(const std::function<bool()>& done) { return test::waitUntil(done, 30'000); }

    // Lets virtual time pass a millisecond at a time, so the searches' pauses pass as they would.
    void advance(int ms)
    {
        for (int i = 0; i < ms; ++i)
            clock.advance(1);
    }
    // False if the set-up has not finished in time. Without this wait the first search may run
    // without the Plex servers, and counts of requests or rows would depend on timing.
    bool plexAvailable()
    {
        return settled([&] { return screen->engine().plexSearchAvailable(); });
    }
    // Enters the query (as an input method would: it need not be ASCII) and waits, in real time, for the search
    // after the debounce to put its rows on screen.
    bool typeQuery(const QString& query)
    {
        // The text goes in at the cursor and does not replace what is there: "alien" followed by a
        // second call with " cov" searches for "alien cov".
        screen->searchField()->insert(query);
        // The debounce runs on the window's clock, which moves only here. Without this step the
        // search would never begin, however long the real wait below took.
        advance(SearchEngine::kDebounceMs);
        return settled([&] { return !screen->engine().isSearching(); });
    }
    // The filter is case-sensitive and looks for "plex " with its blank, so the heading "# Plex"
    // drops out and only the item rows stay, in screen order.
    QStringList plexRows() const { return describe(screen->engine().searchResults()).filter(QStringLiteral("plex ")); }
    QStringList filterLabels() const
    {
        QStringList out;
        for (const FilterBar::Button& button : screen->filterBar()->buttons())
            out << button.label;
        return out;
    }
    // Null when no Plex row has exactly this title. The pointer leads into the engine's list of
    // results, so it is for use before the next search changes that list.
    const XChannelSearch* rowTitled(const QString& title) const
    {
        for (const XChannelSearch& row : screen->engine().searchResults())
            if (row.plex && row.plex->item.title == title)
                return &row;
        return nullptr;
    }
    // Compares the whole path, without its parameters: asking for "/search" does not count the
    // requests to "/hubs/search". The result is a copy, so requests arriving later do not change
    // it.
    std::vector<peers::PeerRequest> requestsTo(const peers::PlexMediaServer& server, const std::string& path) const
    {
        std::vector<peers::PeerRequest> out;
        for (const peers::PeerRequest& request : server.requests())
            if (request.path == path)
                out.push_back(request);
        return out;
    }

    std::shared_ptr<glaze::Scope> scope = std::make_shared<glaze::Scope>(clock);
    peers::PlexAccountService account;
    peers::PlexMediaServer office{"server-1"};
    peers::PlexMediaServer shared{"server-2"};
    plex::PlexProviderRegistry registry{prefs, globals->logger(), clock, &globals->credentialMask()};
    std::vector<plex::PlexProviderEntry> linked;
    QWidget view;
    glaze::UiKit* kit = nullptr;
    QWidget* home = nullptr;
    // Becomes null by itself when a test deletes the screen early, which keeps the destructor from
    // deleting it twice.
    QPointer<SearchList> screen;
    QStringList lines;
    QStringList plays;
    bool playerFails = false;
    int servicesStarted = 0;
    std::weak_ptr<plex::PlexService> lastService;
};

// --- Set-up ---

struct NoSearchCase {
    std::string name;
    std::vector<std::pair<const char*, const char*>> officeSections;
    bool linkedAtAll;
};

class PlexSearchNotSetUp : public PlexSearchTest, public testing::WithParamInterface<NoSearchCase> {};

TEST_P(PlexSearchNotSetUp, OffersNoPlexFilterAndStartsNoService)
{
    // Undoes the two links made by the constructor, in the list and in the registry.
    linked.clear();
    registry.importEntries({});
    if (GetParam().linkedAtAll)
        link("server-1", "Office Plex", GetParam().officeSections);
    SearchList& search = open();
    // No filter appears and no service starts in these cases, so there is no change on screen to
    // wait for. The log line shows that the set-up has really ended; without it the checks below
    // could pass merely because they came too early.
    ASSERT_TRUE(settled([&] { return lines.filter(QStringLiteral("; skipping")).size() > 0; }));
    EXPECT_EQ(servicesStarted, 0);
    EXPECT_FALSE(search.engine().plexSearchAvailable());
    EXPECT_EQ(filterLabels(), texts({"Live TV", "Movies", "Series", "Detailed", "Future"}));
    // The set-up gives up from the registry alone and sends the account service nothing.
    EXPECT_TRUE(account.requests().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, PlexSearchNotSetUp,
                         testing::Values(NoSearchCase{"NoLinkedServer", {}, false},
                                         NoSearchCase{"LinkedWithoutSections", {}, true}),
                         test::CaseName());

TEST_F(PlexSearchTest, AQueryTypedBeforeTheSetUpEndsIsSearchedAgainWithPlexRows)
{
    office.setSearchItems(PeerJson::array({item("11", "Alien", "movie", "1")}).dump());
    // Keeps back the answer that lists the account's servers, so the set-up cannot end before the
    // query has been typed and searched.
    account.holdResources(true);
    SearchList& search = open();
    ASSERT_TRUE(typeQuery(QStringLiteral("alien")));
    ASSERT_FALSE(search.engine().plexSearchAvailable());
    EXPECT_EQ(describe(search.engine().searchResults()), texts({"# No results found"}));
    account.holdResources(false);
    ASSERT_TRUE(plexAvailable());
    // Nothing is typed after the set-up ends: the rows must come from a search the screen starts
    // itself for the text already in the field.
    ASSERT_TRUE(settled([&] { return !plexRows().isEmpty(); }));
    EXPECT_EQ(describe(search.engine().searchResults()), texts({"# Plex", "plex Office Plex/Alien"}));
    EXPECT_EQ(filterLabels(), texts({"Live TV", "Movies", "Series", "Plex", "Detailed", "Future"}));
    // The Plex button is put into the bar while the person is typing, and it must not bring the
    // focus to the bar.
    EXPECT_EQ(search.filterBar()->focusIndex(), -1);
    EXPECT_EQ(servicesStarted, 1);
}

TEST_F(PlexSearchTest, AScreenClosedDuringTheSetUpReleasesItsService)
{
    account.holdResources(true);
    open();
    // Waits until the set-up is under way, as a screen closed before that would have no service to
    // release. The held answer is let go only after the screen is gone, so the set-up resumes
    // without it.
    ASSERT_TRUE(settled([&] { return servicesStarted == 1; }));
    delete screen.data();
    account.holdResources(false);
    // The weak reference expires when the last owner is gone, which shows that the resumed set-up
    // has dropped its share too.
    ASSERT_TRUE(settled([&] { return lastService.expired(); }));
    EXPECT_FALSE(lines.filter(QStringLiteral("Plex set-up ended after the screen closed")).isEmpty());
}

// --- Searching ---

struct RankingCase {
    std::string name;
    const char* query;
    PeerJson officeItems;
    QStringList plexRows;
};

class PlexSearchRanking : public PlexSearchTest, public testing::WithParamInterface<RankingCase> {};

TEST_P(PlexSearchRanking, ListsTheItemsOfShownSectionsThatHoldTheQuerysWordsInPlexOrder)
{
    office.setSearchItems(GetParam().officeItems.dump());
    open();
    ASSERT_TRUE(plexAvailable());
    ASSERT_TRUE(typeQuery(QString::fromUtf8(GetParam().query)));
    EXPECT_EQ(plexRows(), GetParam().plexRows);
}

// An episode of the series section. With a title such as "Pilot" the query "Alien" can match only
// through the name of the show, "Alien Nation".
PeerJson episode(const char* ratingKey, const char* title, const char* show)
{
    PeerJson entry = item(ratingKey, title, "episode", "2");
    entry["grandparentTitle"] = show;
    return entry;
}

// In the first case the album is left out because section 3 is not shown, and item 2, sent twice,
// is listed once. In the second "Cafe Racer" falls out since e is not é, while the title with a
// separate accent matches and is shown as it was sent. "Café Noir" before "Café Society" agrees
// with their distances from "café": 5 of 9 letters against 8 of 12. "?!" has no words left once
// normalised, so only the section decides.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlexSearchRanking,
    testing::Values(
        RankingCase{"AlienRanksAnEpisodeThenTheExactTitleThenTheCloserOne", "Alien",
                    PeerJson::array({item("1", "Aliens", "movie", "1"), item("2", "Alien", "movie", "1"),
                                     item("3", "Alien Songs", "album", "3"), episode("4", "Pilot", "Alien Nation"),
                                     item("2", "Alien", "movie", "1")}),
                    texts({"plex Office Plex/Pilot", "plex Office Plex/Alien", "plex Office Plex/Aliens"})},
        RankingCase{"AnAccentedQueryKeepsItsLetters", "Café",
                    PeerJson::array({item("1", "Cafe Racer", "movie", "1"), item("2", "Café Society", "movie", "1"),
                                     item("3", "Cafe\xcc\x81 Noir", "movie", "1")}),
                    texts({"plex Office Plex/Cafe\xcc\x81 Noir", "plex Office Plex/Café Society"})},
        RankingCase{"ACyrillicQueryMatchesOnlyTitlesHoldingItsWords", "Брат",
                    PeerJson::array({item("1", "Сестра", "movie", "1"), item("2", "Брат 2", "movie", "1"),
                                     item("3", "Alien", "movie", "1")}),
                    texts({"plex Office Plex/Брат 2"})},
        RankingCase{"PunctuationOnlyKeepsEveryItemOfTheShownSections", "?!",
                    PeerJson::array({item("1", "Up", "movie", "1"), item("2", "Hidden", "track", "3")}),
                    texts({"plex Office Plex/Up"})}),
    test::CaseName());

TEST_F(PlexSearchTest, FailingHubsFallBackToThePlainSearchOfSixtyWhoseLargerTotalMarksTheSearchLimited)
{
    PeerJson many = PeerJson::array();
    // Twice as many films as one plain search asks for: 60 rows arrive out of 120, and that
    // difference is what marks the search as limited.
    for (int i = 1; i <= 120; ++i)
        many.push_back(item(std::to_string(i).c_str(), ("Movie " + std::to_string(i)).c_str(), "movie", "1"));
    office.setSearchItems(many.dump());
    // Only the hub search of the office fails. Its plain search still answers, and the friend's
    // server is left whole.
    office.setFaults("/hubs/search", plex::test::answering(500));
    SearchList& search = open();
    ASSERT_TRUE(plexAvailable());
    ASSERT_TRUE(typeQuery(QStringLiteral("movie")));
    const std::vector<peers::PeerRequest> plain = requestsTo(office, "/search");
    ASSERT_EQ(plain.size(), 1U);
    EXPECT_EQ(plain[0].param("query"), "movie");
    EXPECT_EQ(plain[0].param("X-Plex-Container-Start"), "0");
    EXPECT_EQ(plain[0].param("X-Plex-Container-Size"), "60");
    EXPECT_EQ(plexRows().size(), 60);
    EXPECT_TRUE(search.engine().lastSearchWasLimited());
    EXPECT_EQ(requestsTo(shared, "/hubs/search").size(), 1U) << "the other server is still asked";
    EXPECT_FALSE(lines.filter(QStringLiteral("falling back to legacy search")).isEmpty());
}

// What each server's searches carry: the account's token goes only to the account's own server; a friend's server
// gets its own token, or none.
struct SearchTokenCase {
    const char* name;
    bool friendHasItsOwnToken;
    const char* friendGets;
};

class PlexSearchTokens : public PlexSearchTest, public testing::WithParamInterface<SearchTokenCase> {};

TEST_P(PlexSearchTokens, EachServerIsSearchedWithTheTokenItMayBeSentOnly)
{
    // The constructor's reply gives the friend a token, so it is replaced by one without it. This
    // has to happen before open(), which is when the set-up begins to ask for the list.
    if (!GetParam().friendHasItsOwnToken) {
        PeerJson devices =
            PeerJson::array({device(office, "Office", "server-1", true), device(shared, "Friend", "server-2", false)});
        account.setReply("/api/v2/resources", devices.dump());
    }
    // The friend's hubs fail, so its plain search is asked as well.
    shared.setFaults("/hubs/search", plex::test::answering(500));
    open();
    ASSERT_TRUE(plexAvailable());
    ASSERT_TRUE(typeQuery(QStringLiteral("alien")));
    // Asserted, not just expected, because the next line reads the first element.
    ASSERT_EQ(requestsTo(office, "/hubs/search").size(), 1U);
    EXPECT_EQ(requestsTo(office, "/hubs/search")[0].header("X-Plex-Token"), "account-token");
    ASSERT_EQ(requestsTo(shared, "/hubs/search").size(), 1U);
    ASSERT_EQ(requestsTo(shared, "/search").size(), 1U);
    // Goes through everything the friend's server was asked, not only the two searches, and looks
    // at the parameters too: a token must not travel in the address either.
    for (const peers::PeerRequest& request : shared.requests()) {
        EXPECT_EQ(request.header("X-Plex-Token"), GetParam().friendGets) << request.path;
        EXPECT_EQ(request.param("X-Plex-Token"), "") << request.path;
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, PlexSearchTokens,
                         testing::Values(SearchTokenCase{"AFriendsServerWithItsOwnToken", true, "shared-token"},
                                         SearchTokenCase{"AFriendsServerWithoutOne", false, ""}),
                         test::CaseName());

// The first search brings both films. With "alien cov" the rows at hand are narrowed: "Alien:
// Covenant" reads "alien covenant" once normalised and holds both words, although the colon stands
// between them in the title. The request count stays at one.
TEST_F(PlexSearchTest, ALongerQueryNarrowsThePlexRowsByTheirNormalisedWordsWithoutAskingAgain)
{
    office.setSearchItems(
        PeerJson::array({item("11", "Alien: Covenant", "movie", "1"), item("12", "Alien Resurrection", "movie", "1")})
            .dump());
    open();
    ASSERT_TRUE(plexAvailable());
    ASSERT_TRUE(typeQuery(QStringLiteral("alien")));
    ASSERT_EQ(plexRows().size(), 2);
    ASSERT_TRUE(typeQuery(QStringLiteral(" cov")));
    EXPECT_EQ(plexRows(), texts({"plex Office Plex/Alien: Covenant"}));
    EXPECT_EQ(requestsTo(office, "/hubs/search").size(), 1U);
}

TEST_F(PlexSearchTest, TurningThePlexFilterOffSearchesAgainWithoutAskingTheServers)
{
    office.setSearchItems(PeerJson::array({item("11", "Alien", "movie", "1")}).dump());
    SearchList& search = open();
    ASSERT_TRUE(plexAvailable());
    ASSERT_TRUE(typeQuery(QStringLiteral("alien")));
    ASSERT_EQ(plexRows().size(), 1);
    // The first Right leaves the end of the text for "Live TV", and the fourth reaches "Plex", the
    // fourth button; Return switches it off. The focus widget is asked for again before each key,
    // as the focus may have moved.
    for (const Qt::Key k : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Return})
        QTest::keyClick(QApplication::focusWidget(), k);
    ASSERT_TRUE(settled([&] { return !search.engine().isSearching(); }));
    EXPECT_FALSE(search.engine().filters().showPlex);
    EXPECT_EQ(describe(search.engine().searchResults()), texts({"# No results found"}));
    EXPECT_EQ(requestsTo(office, "/hubs/search").size(), 1U);
}

TEST_F(PlexSearchTest, AServerThatFailsIsReportedAndTheOtherServersRowsStay)
{
    // Both ways of searching must fail, or the office would still deliver rows through its plain
    // search.
    office.setFaults("/hubs/search", plex::test::answering(500));
    office.setFaults("/search", plex::test::answering(500));
    shared.setSearchItems(PeerJson::array({item("71", "Alien", "movie", "7")}).dump());
    open();
    ASSERT_TRUE(plexAvailable());
    ASSERT_TRUE(typeQuery(QStringLiteral("alien")));
    EXPECT_EQ(plexRows(), texts({"plex Friend's Plex/Alien"}));
    EXPECT_FALSE(lines.filter(QStringLiteral("Failed to search server Office with query 'alien'")).isEmpty());
}

// Four kinds of address are tried: a path on the account's own server, a path on the friend's
// server, a picture on another host, and a full address on the friend's server that has a token in
// it already. The first two get the token of their own server, and the last two stay as they were
// sent.
TEST_F(PlexSearchTest, ArtworkCarriesTheTokenOfItsOwnServerOnlyAndNeverTheAccountTokenToAFriendsServer)
{
    PeerJson own = item("11", "Alien", "movie", "1");
    own["thumb"] = "/library/metadata/11/thumb/5";
    office.setSearchItems(PeerJson::array({own}).dump());
    PeerJson theirs = item("71", "Alien Covenant", "movie", "7");
    theirs["thumb"] = "/library/metadata/71/thumb/5";
    PeerJson elsewhere = item("72", "Alien Resurrection", "movie", "7");
    elsewhere["thumb"] = "http://images.example/poster.jpg";
    PeerJson pinned = item("73", "Alien 3", "movie", "7");
    // This item has no thumb, so its background art is what the row falls back on.
    pinned["art"] = shared.baseUrl() + "/library/metadata/73/art/5?X-Plex-Token=their-own";
    shared.setSearchItems(PeerJson::array({theirs, elsewhere, pinned}).dump());
    open();
    ASSERT_TRUE(plexAvailable());
    ASSERT_TRUE(typeQuery(QStringLiteral("alien")));
    // Gives "none" both for a row that is not there and for an item without an address, so a
    // missing row shows up as a failed comparison and not as a null access.
    const auto artwork = [&](const char* title) {
        const XChannelSearch* row = rowTitled(QString::fromUtf8(title));
        const std::optional<QUrl> address =
            row ? plex::plexArtworkAddress(row->plex->item, row->plex->accountToken) : std::nullopt;
        return address ? address->toString() : QStringLiteral("none");
    };
    const QString officeBase = QString::fromStdString(office.baseUrl());
    const QString sharedBase = QString::fromStdString(shared.baseUrl());
    EXPECT_EQ(artwork("Alien"), officeBase + QStringLiteral("/library/metadata/11/thumb/5?X-Plex-Token=account-token"));
    EXPECT_EQ(artwork("Alien Covenant"),
              sharedBase + QStringLiteral("/library/metadata/71/thumb/5?X-Plex-Token=shared-token"));
    EXPECT_EQ(artwork("Alien Resurrection"), QStringLiteral("http://images.example/poster.jpg"));
    EXPECT_EQ(artwork("Alien 3"), sharedBase + QStringLiteral("/library/metadata/73/art/5?X-Plex-Token=their-own"));
    // The tokens do go into addresses and headers, but they must not be readable in any log line
    // written on the way.
    EXPECT_TRUE(lines.filter(QStringLiteral("account-token")).isEmpty());
    EXPECT_TRUE(lines.filter(QStringLiteral("shared-token")).isEmpty());
    // Saving does not create folders, so the folder is made first. The picture is there to be
    // looked at; no check depends on it.
    QDir().mkpath(QStringLiteral(SEARCH_ARTIFACT_DIR));
    view.grab().save(QStringLiteral(SEARCH_ARTIFACT_DIR "/search_plex_rows.png"));
}

// --- Choosing a row ---

struct PlayCase {
    std::string name;
    PeerJson officeItem;
    bool playerFails;
    QString expectedSnack;
    QStringList expectedPlays;
    QStringList expectedButtons;  // the dialog's, in order
};

class PlexSearchPlay : public PlexSearchTest, public testing::WithParamInterface<PlayCase> {};

TEST_P(PlexSearchPlay, ReturnOnARowOpensItsDialogWhoseFocusedChoicePlaysIt)
{
    office.setSearchItems(PeerJson::array({GetParam().officeItem}).dump());
    playerFails = GetParam().playerFails;
    SearchList& search = open();
    ASSERT_TRUE(plexAvailable());
    ASSERT_TRUE(typeQuery(QStringLiteral("alien")));
    // Row 0 is the "# Plex" heading, so the first Down lands on row 1, the film.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    ASSERT_EQ(search.selectedIndex(), 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(settled([&] {
        const glaze::Route* top = kit->navigator().current();
        return top && top->widget() && top->widget()->objectName() == u"PlexItemDialog";
    }));
    QApplication::processEvents();
    // The brief form: the title, then the year and kind, and the summary as plain text; its own buttons.
    const QWidget* dialog = kit->navigator().current()->widget();
    QStringList shown;
    for (const QLabel* label : dialog->findChildren<QLabel*>())
        shown << label->text();
    EXPECT_EQ(shown, texts({"Alien", "1979 • Movie", "<b>Ripley</b> wakes."}));
    QStringList buttons;
    for (const QPushButton* button : dialog->findChildren<QPushButton*>())
        buttons << button->text();
    EXPECT_EQ(buttons, GetParam().expectedButtons);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    // No key moves the focus inside the dialog, so this presses whatever the dialog focused
    // itself: "Resume" when there is a place to resume from, otherwise "Play".
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Either result ends the wait. Waiting for a play alone would run into the time limit in the
    // cases that are meant to fail.
    ASSERT_TRUE(settled([&] { return !plays.isEmpty() || !kit->snackBars().currentText().isEmpty(); }));
    EXPECT_EQ(kit->snackBars().currentText(), GetParam().expectedSnack);
    EXPECT_EQ(plays, GetParam().expectedPlays);
    // Choosing the row puts the query into the history, whether or not the playing succeeds.
    EXPECT_EQ(search.searchHistory(), texts({"alien"}));
}

// The offset is in milliseconds: 61000 is 61 seconds, well over the limit of eleven, and the same
// number comes back as the start in the expected play.
PeerJson resumable(PeerJson entry)
{
    entry["viewOffset"] = 61000;
    return entry;
}

// What the details request and the search both answer for the film: a year and a summary that looks like markup.
PeerJson described(PeerJson entry)
{
    entry["year"] = 1979;
    entry["summary"] = "<b>Ripley</b> wakes.";
    return entry;
}

// An item without an offset is expected to start "from 0", so the dialog must hand over a start
// even then; a missing one would read as -1. In the last two cases the list of plays is empty and
// the snack bar speaks instead, once because there is no plan and once because the player threw.
INSTANTIATE_TEST_SUITE_P(Cases, PlexSearchPlay,
                         testing::Values(PlayCase{"PlaysFromTheStart",
                                                  described(playable(item("11", "Alien", "movie", "1"))),
                                                  false,
                                                  {},
                                                  texts({"Alien on Office Plex from 0 at /library/parts/1/file.mkv"}),
                                                  texts({"Close", "Play"})},
                                         PlayCase{
                                             "ResumeIsOfferedFirstForElevenSecondsOrMore",
                                             described(resumable(playable(item("11", "Alien", "movie", "1")))),
                                             false,
                                             {},
                                             texts({"Alien on Office Plex from 61000 at /library/parts/1/file.mkv"}),
                                             texts({"Close", "Resume", "Play"})},
                                         PlayCase{"AnItemWithoutPartsCannotBePlanned",
                                                  described(item("11", "Alien", "movie", "1")),
                                                  false,
                                                  QStringLiteral("Failed to start Plex playback."),
                                                  {},
                                                  texts({"Close", "Play"})},
                                         PlayCase{"APlayerThatFailsIsReported",
                                                  described(playable(item("11", "Alien", "movie", "1"))),
                                                  true,
                                                  QStringLiteral("Failed to start Plex playback."),
                                                  {},
                                                  texts({"Close", "Play"})}),
                         test::CaseName());

// --- Connection and texts ---

// The search takes the connection every other Plex screen takes: of a plain remote address and a secure relay the
// relay, over which the token may travel.
TEST_F(PlexSearchTest, SearchesASecureRelayRatherThanAPlainRemoteAddress)
{
    PeerJson offered = device(office, "Office", "server-1", true);
    offered["connections"] =
        PeerJson::array({{{"protocol", "http"},
                          {"address", "203.0.113.5"},
                          {"port", 32400},
                          {"uri", "http://203.0.113.5:32400"},
                          {"local", false},
                          {"relay", false},
                          {"IPv6", false}},
                         {{"protocol", "https"},
                          {"address", "10.0.0.5"},
                          {"port", 8443},
                          {"uri", "https://10-0-0-5.0123456789abcdef0123456789abcdef.plex.direct:8443"},
                          {"local", false},
                          {"relay", true},
                          {"IPv6", false}}});
    // Only the office is offered, so the friend's server, though linked, cannot turn up in the
    // set-up's result.
    account.setReply("/api/v2/resources", PeerJson::array({offered}).dump());
    PlexSearchServices services;
    services.registry = &registry;
    services.bootstrap = [this](const plex::PlexIdentity& identity) {
        return plex::PlexService::bootstrap(plexContext(), identity);
    };
    const std::optional<PlexSearchSetup> setup =
        test::runTask(setUpPlexSearch(std::move(services), &globals->logger()), 30'000);
    ASSERT_TRUE(setup) << lines.join(u'\n').toStdString();
    ASSERT_EQ(setup->servers.size(), 1U);
    // The plain address must be gone altogether, not just come second, or a later attempt could
    // still send the token over it.
    ASSERT_EQ(setup->servers[0].connections.size(), 1U);
    EXPECT_EQ(setup->servers[0].connections[0].uri.toString(),
              QStringLiteral("https://10-0-0-5.0123456789abcdef0123456789abcdef.plex.direct:8443"));
}

struct PlexTextCase {
    const char* name;
    QString text;
    QString normalised;
};

class PlexTextTable : public testing::TestWithParam<PlexTextCase> {};

// The second call checks that text already normalised can safely be given in again without
// changing, so callers need not keep track of whether it has been.
TEST_P(PlexTextTable, NormalisesEveryScriptAndOnceIsEnough)
{
    const QString once = normalizePlexText(GetParam().text);
    EXPECT_EQ(once, GetParam().normalised);
    EXPECT_EQ(normalizePlexText(once), once);
}

// Runs of blanks and punctuation become one blank, and those at the ends vanish: "БРАТ-2" gives
// "брат 2". The last two cases fix the order of the steps. Were letters composed only before they
// are made small, "J" with its caron would give a small j and a loose caron, and a second pass
// would then join them, so once would not be enough.
INSTANTIATE_TEST_SUITE_P(
    Texts, PlexTextTable,
    testing::Values(PlexTextCase{"BlanksAndPunctuation", QStringLiteral("  Café!  Society "),
                                 QStringLiteral("café society")},
                    PlexTextCase{"ADecomposedLetter", QStringLiteral("Cafe\u0301"), QStringLiteral("café")},
                    PlexTextCase{"Cyrillic", QStringLiteral("БРАТ-2"), QStringLiteral("брат 2")},
                    PlexTextCase{"OnlyPunctuation", QStringLiteral("?!"), QString()},
                    PlexTextCase{"ALetterOutsideTheBasicPlane", QStringLiteral("𝐀lien"), QStringLiteral("𝐀lien")},
                    // The capital has no composed form with the mark; its small letter has.
                    PlexTextCase{"CapitalJWithCaron", QStringLiteral("J\u030C"), QStringLiteral("\u01F0")},
                    PlexTextCase{"CapitalHWithMacronBelow", QStringLiteral("H\u0331"), QStringLiteral("\u1E96")}),
    test::CaseName());

TEST(PlexSearchText, ScoresByEditDistance)
{
    // The number of edits is divided by the longer length. Two empty texts would give 0 divided by
    // 0, so their distance is fixed at 0. From "alien" to "aliens" is one edit over six letters,
    // and from "abc" to nothing three over three, the largest distance there is.
    EXPECT_DOUBLE_EQ(normalizedLevenshtein(QString(), QString()), 0.0);
    EXPECT_DOUBLE_EQ(normalizedLevenshtein(QStringLiteral("alien"), QStringLiteral("aliens")), 1.0 / 6.0);
    EXPECT_DOUBLE_EQ(normalizedLevenshtein(QStringLiteral("abc"), QString()), 1.0);
}

}  // namespace
