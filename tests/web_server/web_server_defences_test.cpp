// The web server's defences, each over a real connection to 127.0.0.1: the token, the Host and Origin checks,
// the pages that never come from disk, body caps and types, the back-off and ban of wrong codes however they come,
// and where it listens.
#include "app/web_server/api_routes.h"
#include "app/web_server/http_front.h"
#include "app/web_server/sign_in_guard.h"
#include "tests/support/case_names.h"
#include "tests/web_server/web_server_fixture.h"

#include <QTcpServer>

namespace korvid::test {
namespace {

// Drives a real server over raw sockets and checks the status and JSON that come back. A test
// usually calls startServer, which lets the system pick the port, and then builds its Host and
// Authorization lines from the running server, so those helpers make sense only after the start.
// Code renewal, back-off, ban, address checks and the delayed shutdown follow the fixture's
// virtual clock, which stands still until a test advances it, so waits can be checked to the
// second. Clients become different addresses by binding to other 127.0.0.x addresses.
// Parameterised cases exist before any server does, so they hold only fixed text.
struct TokenCase {
    const char* name;
    const char* header;  // a whole line, or "" for none; "<code>" stands for the current code
};

class RefusedTokens : public WebServerFixture, public testing::WithParamInterface<TokenCase> {};

// Each case gets a fresh fixture and sends a single request, so no earlier wrong token can turn
// the expected 401 into a 429.
TEST_P(RefusedTokens, GetUnauthorized)
{
    startServer();
    std::string header = GetParam().header;
    // The code is known only once the server has started, so it is put into the header here. The 6
    // is the length of the placeholder; headers without one go out as they are.
    if (const std::size_t at = header.find("<code>"); at != std::string::npos)
        header.replace(at, 6, server.accessCode().toStdString());
    const RawAnswer answer = request("GET", "/api/providers", header);
    EXPECT_EQ(answer.status, 401);
    EXPECT_EQ(answer.json().value("error", ""), "Unauthorized");
}

// Apart from Missing and WrongCode, the cases carry the right code in a header of the wrong form.
// They pin an exact match: the scheme's case, the single blank and the end of the line all count.
INSTANTIATE_TEST_SUITE_P(Headers, RefusedTokens,
                         testing::Values(TokenCase{"Missing", ""},
                                         TokenCase{"LowerCaseScheme", "Authorization: bearer <code>\r\n"},
                                         TokenCase{"MoreAfterTheCode", "Authorization: Bearer <code> x\r\n"},
                                         TokenCase{"TwoBlanks", "Authorization: Bearer  <code>\r\n"},
                                         TokenCase{"WrongCode", "Authorization: Bearer ABCDEFGH\r\n"},
                                         TokenCase{"NoScheme", "Authorization: <code>\r\n"}),
                         CaseName());

TEST_F(WebServerFixture, SignsInWithTheRightCodeOnly)
{
    startServer();
    const QString code = server.accessCode();
    EXPECT_EQ(code.size(), 8);
    EXPECT_EQ(prefs.getString(QStringLiteral("web_server_password")), QString()) << "a generated code is not stored";
    // A successful sign-in hands back the access code itself as the token, so the same text serves
    // in the JSON body here and in the bearer header of later requests.
    const RawAnswer right = request("POST", "/api/auth", {}, R"({"code":")" + code.toStdString() + R"("})");
    EXPECT_EQ(right.status, 200);
    EXPECT_EQ(right.json(),
              (Json{{"success", true}, {"token", code.toStdString()}, {"message", "Authentication successful"}}));
    // Letter case counts in a code. This is the first wrong one from this address, so 9 of the 10
    // attempts are left.
    const RawAnswer lower = request("POST", "/api/auth", {}, R"({"code":")" + code.toLower().toStdString() + R"("})");
    EXPECT_EQ(lower.status, 401);
    EXPECT_EQ(lower.json().value("attemptsRemaining", 0), 9);
    // A code that is not a string and a body that is not JSON are malformed requests, answered
    // with 400 rather than the 401 of a wrong code.
    EXPECT_EQ(request("POST", "/api/auth", {}, R"({"code":5})").status, 400);
    EXPECT_EQ(request("POST", "/api/auth", {}, "not json").status, 400);
    EXPECT_EQ(signedIn("GET", "/api/providers").status, 200);
}

TEST_F(WebServerFixture, AStoredPasswordOfEightOrMoreIsTheCodeAndIsNeverRenewed)
{
    // The password has to be in the settings before the start. Its 11 characters pass the minimum
    // of eight, and no generated code takes its place.
    globals.settings.webServerPassword = QStringLiteral("Long-Enough");
    startServer();
    EXPECT_EQ(server.accessCode(), QStringLiteral("Long-Enough"));
    // Goes one second past the moment at which a generated code would have been renewed, so an
    // unchanged code shows that no renewal applies to a stored one.
    clock.advance(web::WebServer::kRenewalMs + 1000);
    EXPECT_EQ(server.accessCode(), QStringLiteral("Long-Enough"));
}

TEST_F(WebServerFixture, AShortStoredPasswordIsNotUsed)
{
    globals.settings.webServerPassword = QStringLiteral("abcd");
    startServer();
    EXPECT_NE(server.accessCode(), QStringLiteral("abcd"));
    // The four-letter password must also fail at the sign-in itself; comparing accessCode alone
    // would not show that it is no longer accepted there.
    EXPECT_EQ(request("POST", "/api/auth", {}, R"({"code":"abcd"})").status, 401);
}

TEST_F(WebServerFixture, AGeneratedCodeIsRenewedAfterAnHourAndTheOldOneStopsWorking)
{
    startServer();
    // bearer() reads the current code whenever it is called, so the old header has to be kept as
    // text before the renewal. Built later, it would hold the new code and the 401 below could not
    // occur.
    const std::string oldBearer = bearer();
    int changes = 0;
    QObject::connect(&server, &web::WebServer::accessCodeChanged, [&] { ++changes; });
    // Stops one second short of the renewal and then takes the last second, which pins both that
    // nothing changes early and that one signal comes exactly on time.
    clock.advance(web::WebServer::kRenewalMs - 1000);
    EXPECT_EQ(changes, 0);
    clock.advance(1000);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(request("GET", "/api/status", oldBearer).status, 401);
    EXPECT_EQ(signedIn("GET", "/api/status").status, 200);
}

TEST_F(WebServerFixture, PreflightsAndPagesNeedNoTokenAndCorsNamesOnlyTheOwnOrigin)
{
    startServer();
    const std::string own = "Origin: http://127.0.0.1:" + std::to_string(server.port()) + "\r\n";
    const RawAnswer preflight = request("OPTIONS", "/api/providers", own);
    EXPECT_EQ(preflight.status, 200);
    EXPECT_TRUE(preflight.hasHeader("Access-Control-Allow-Origin: http://127.0.0.1:" + std::to_string(server.port())));
    // The preflight is answered with 200 for a foreign origin and an unknown path too. What holds
    // a foreign page back is the missing allow header, without which a browser does not let it
    // read the answers.
    const RawAnswer foreign = request("OPTIONS", "/anything", "Origin: http://evil.example\r\n");
    EXPECT_EQ(foreign.status, 200);
    EXPECT_FALSE(foreign.hasHeader("Access-Control-Allow-Origin"));
    for (const char* page : {"/", "/index.html", "/app.js", "/styles.css"}) {
        const RawAnswer answer = request("GET", page);
        EXPECT_EQ(answer.status, 200) << page;
        EXPECT_FALSE(answer.body.empty()) << page;
    }
    // A page is chosen by its path and not by the method: a POST to /index.html gives the same
    // body as a GET of the root.
    EXPECT_EQ(request("GET", "/").body, request("POST", "/index.html").body);
}

TEST_F(WebServerFixture, PathsOutsideThePagesNeverReachTheDisk)
{
    startServer();
    // Plain and percent-encoded parent steps, a doubled slash, absolute paths and the pages' own
    // folder name. The raw exchange sends them unchanged, where an HTTP client library might tidy
    // them up first.
    for (const char* path : {"/../", "/%2e%2e/", "//etc/passwd", "/web_ui/../app.js", "/etc/passwd",
                             "/../../../../etc/passwd", "/web_ui/app.js"}) {
        const RawAnswer answer = request("GET", path);
        // Several statuses are allowed because a path such as /../ may be reduced to the root,
        // refused as malformed or not found. The two checks below settle what matters, the
        // content.
        EXPECT_TRUE(answer.status == 404 || answer.status == 400 || answer.status == 200) << path;
        EXPECT_EQ(answer.body.find("root:"), std::string::npos) << path;
        // Reads as: if the status is 200, the body must be the start page. The comparing request
        // is sent only in that case, because the left side of the or decides first.
        EXPECT_TRUE(answer.status != 200 || answer.body == request("GET", "/").body) << path;
    }
}

TEST_F(WebServerFixture, ForeignHostsOriginsAndBodiesThatAreNotJsonAreRefused)
{
    startServer();
    const std::string code = R"({"code":")" + server.accessCode().toStdString() + R"("})";
    const std::string port = std::to_string(server.port());
    // The request is written by hand because request() always adds the right Host line. The start
    // page needs no token, so the 403 can only come from the Host.
    const RawAnswer foreignHost =
        rawExchange(server.port(), "GET / HTTP/1.1\r\nHost: evil.example:" + port + "\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(foreignHost.status, 403);
    const RawAnswer localhost = rawExchange(server.port(), "GET /api/status HTTP/1.1\r\nHost: localhost:" + port +
                                                               "\r\n" + bearer() + "Connection: close\r\n\r\n");
    EXPECT_EQ(localhost.status, 200);
    // The body holds the right code, so without the Origin check this sign-in would succeed with
    // 200.
    EXPECT_EQ(request("POST", "/api/auth", "Origin: http://evil.example\r\n", code).status, 403);
    // Token and Host are right and only the content type is wrong, which makes the 415 the result
    // of that check alone. A request that reached the route would begin a shutdown.
    const RawAnswer notJson = rawExchange(server.port(), "POST /api/shutdown HTTP/1.1\r\n" + hostHeader() + bearer() +
                                                             "Content-Type: text/plain\r\nContent-Length: 2\r\n"
                                                             "Connection: close\r\n\r\n{}");
    EXPECT_EQ(notJson.status, 415);
    EXPECT_TRUE(server.isRunning());
}

TEST_F(WebServerFixture, BodiesOverTheirCapAreRefusedBeforeTheyAreRead)
{
    startServer();
    // Announces a size but sends only two bytes. A server that waited for the rest would leave the
    // client reading until its 30-second limit and give status 0, so a 413 shows that the decision
    // rests on the Content-Length line.
    const auto announced = [&](const char* path, std::size_t size) {
        return rawExchange(server.port(), std::string("POST ") + path + " HTTP/1.1\r\n" + hostHeader() + bearer() +
                                              "Content-Type: application/json\r\nContent-Length: " +
                                              std::to_string(size) + "\r\nConnection: close\r\n\r\n{}")
            .status;
    };
    EXPECT_EQ(announced("/api/auth", 1536 * 1024), 413);
    // The import route has a limit of its own, tested here at one byte over it.
    EXPECT_EQ(announced("/api/import", web::HttpFront::kImportBodyLimit + 1), 413);
    // Now the bytes are really sent: 1,572,864 blanks and two braces. The client must still get
    // its 413 although the server refuses while a large body is on its way.
    const std::string big(1536 * 1024, ' ');
    EXPECT_EQ(request("POST", "/api/auth", {}, "{" + big + "}").status, 413);
}

TEST_F(WebServerFixture, WrongCodesSlowAndThenBanOneAddressWhileOthersSignIn)
{
    startServer();
    // The sender's address is a parameter because wrong codes are counted by address; binding to
    // another 127.0.0.x makes the same process look like another client.
    const auto tryCode = [&](const std::string& code, const char* from) {
        return request("POST", "/api/auth", {}, R"({"code":")" + code + R"("})", from);
    };
    // The first four wrong codes cost no waiting time, so they can follow one another without
    // moving the clock.
    for (int i = 1; i < web::SignInGuard::kBackOffFrom; ++i)
        EXPECT_EQ(tryCode("WRONG", "127.0.0.1").status, 401) << i;
    std::int64_t backOff = 1000;
    // Wrong codes five to nine are each still answered with 401 but start a wait of 1, 2, 4, 8 and
    // then 16 seconds. The clock must pass each wait, or the next wrong code would meet 429
    // instead of being judged.
    for (int i = web::SignInGuard::kBackOffFrom; i < web::SignInGuard::kAttemptLimit; ++i) {
        EXPECT_EQ(tryCode("WRONG", "127.0.0.1").status, 401) << i;
        // Requests refused during a wait do not count as attempts. If they did, the tenth attempt
        // and its ban would come before this loop ends.
        const RawAnswer early = tryCode(server.accessCode().toStdString(), "127.0.0.1");
        EXPECT_EQ(early.status, 429) << "even the right code waits out the back-off";
        EXPECT_EQ(early.json().value("retryAfterSeconds", 0), backOff / 1000);
        clock.advance(backOff);
        backOff *= 2;
    }
    const RawAnswer tenth = tryCode("WRONG", "127.0.0.1");
    EXPECT_EQ(tenth.status, 429);
    EXPECT_EQ(tryCode("WRONG", "127.0.0.2").status, 401) << "another address is not banned";
    EXPECT_EQ(tryCode(server.accessCode().toStdString(), "127.0.0.3").status, 200);
    EXPECT_TRUE(server.isRunning());
    // The clock has not moved since the tenth wrong code, so the ban is measured from there: one
    // second before its end the right code is still refused, and at its end it is accepted.
    clock.advance(web::SignInGuard::kBanMs - 1000);
    EXPECT_EQ(tryCode(server.accessCode().toStdString(), "127.0.0.1").status, 429);
    clock.advance(1000);
    EXPECT_EQ(tryCode(server.accessCode().toStdString(), "127.0.0.1").status, 200);
}

// How a guessing client sends its wrong codes.
enum class Guess { SignIn, BearerToken, Alternating };

struct GuessCase {
    const char* name;
    Guess guess;
};

class GuessedCodes : public WebServerFixture, public testing::WithParamInterface<GuessCase> {
protected:
    // Sends one wrong code by the way the case names. When alternating, odd turns go to the
    // sign-in and even turns carry a bearer token; the loops count from 1, so the first guess is a
    // sign-in and the tenth a token.
    RawAnswer guessWrong(int turn)
    {
        const bool signIn = GetParam().guess == Guess::SignIn || (GetParam().guess == Guess::Alternating && turn % 2);
        if (signIn)
            return request("POST", "/api/auth", {}, R"({"code":"WRONG-CODE"})");
        return request("GET", "/api/providers", "Authorization: Bearer WRONG-CODE\r\n");
    }
};

// The alternating case is the one that proves a shared count: with a count for each way, ten mixed
// guesses would make only five of each and never reach the ban.
TEST_P(GuessedCodes, CountTowardOneBackOffAndBanThatHoldOnEveryRoute)
{
    startServer();
    for (int i = 1; i < web::SignInGuard::kBackOffFrom; ++i)
        EXPECT_EQ(guessWrong(i).status, 401) << i;
    std::int64_t backOff = 1000;
    for (int i = web::SignInGuard::kBackOffFrom; i < web::SignInGuard::kAttemptLimit; ++i) {
        EXPECT_EQ(guessWrong(i).status, 401) << i;
        const RawAnswer early = signedIn("GET", "/api/status");
        EXPECT_EQ(early.status, 429) << "even the right token waits out the back-off";
        EXPECT_EQ(early.json().value("retryAfterSeconds", 0), backOff / 1000);
        clock.advance(backOff);
        backOff *= 2;
    }
    const RawAnswer tenth = guessWrong(web::SignInGuard::kAttemptLimit);
    EXPECT_EQ(tenth.status, 429);
    EXPECT_EQ(tenth.json().value("retryAfterSeconds", 0), web::SignInGuard::kBanMs / 1000);
    // Walks the server's own route table, so a new route is covered without touching this test.
    // Wildcard segments become x, which need not name anything: the ban has to answer before the
    // route looks at its path or body.
    for (const web::ApiRoute& route : web::apiRoutes()) {
        std::string path = "/api";
        for (const std::string_view part : route.pattern)
            path += "/" + std::string(part == "*" ? "x" : part);
        const char* method = route.method == web::Method::Get    ? "GET"
                             : route.method == web::Method::Post ? "POST"
                             : route.method == web::Method::Put  ? "PUT"
                                                                 : "DELETE";
        EXPECT_EQ(request(method, path, bearer(), "{}").status, 429) << method << " " << path;
    }
    EXPECT_EQ(request("GET", "/api/status", bearer(), {}, "127.0.0.2").status, 200) << "another address is served";
    // The walk above also covers routes that change things, all with a right token, and the server
    // must still be running after it.
    EXPECT_TRUE(server.isRunning());
    clock.advance(web::SignInGuard::kBanMs);
    EXPECT_EQ(signedIn("GET", "/api/status").status, 200);
}

INSTANTIATE_TEST_SUITE_P(Guesses, GuessedCodes,
                         testing::Values(GuessCase{"AtTheSignIn", Guess::SignIn},
                                         GuessCase{"AsBearerTokens", Guess::BearerToken},
                                         GuessCase{"BothInTurn", Guess::Alternating}),
                         CaseName());

// The server's threads answer a guessing address on their own: the window's thread, held here, is never asked.
TEST_F(WebServerFixture, WrongTokensAreCountedAndAWaitingAddressRefusedWhileTheWindowIsHeld)
{
    startServer();
    // Uses the blocking exchange, since it already runs on a worker thread and must not depend on
    // the event loop of the window's thread.
    const auto status = [&](const std::string& authorization) {
        return blockingExchange(server.port(), "GET /api/status HTTP/1.1\r\n" + hostHeader() + authorization +
                                                   "Connection: close\r\n\r\n")
            .status;
    };
    const std::string right = bearer();
    // Calling get() at once parks the window's thread until all eleven requests are answered. A
    // request that needed that thread would get no answer within the client's 30 seconds and show
    // up as status 0.
    std::vector<int> statuses = std::async(std::launch::async, [&] {
                                    std::vector<int> found;
                                    for (int i = 0; i < web::SignInGuard::kAttemptLimit; ++i)
                                        found.push_back(status("Authorization: Bearer WRONG-CODE\r\n"));
                                    found.push_back(status(right));
                                    return found;
                                }).get();
    // The fifth wrong token starts a back-off that every later request, sent at once, meets.
    std::vector<int> expected(web::SignInGuard::kBackOffFrom, 401);
    // resize fills only the new places, so the list is five times 401 followed by six times 429:
    // the wrong tokens six to ten and then the right one. The clock never moves, so the back-off
    // cannot run out in between.
    expected.resize(web::SignInGuard::kAttemptLimit + 1, 429);
    EXPECT_EQ(statuses, expected);
}

struct ContentTypeCase {
    const char* name;
    const char* header;  // a whole line, or "" for none
    // True expects the route's own 200, false a 415 given before the route sees the body.
    bool taken;
};

class ContentTypes : public WebServerFixture, public testing::WithParamInterface<ContentTypeCase> {};

TEST_P(ContentTypes, OnlyJsonBodiesReachTheRoutes)
{
    startServer();
    // Written by hand because request() always adds a JSON content type. The body is exactly 14
    // bytes, as announced, and its two-letter query is long enough for the search to answer 200.
    const RawAnswer answer =
        rawExchange(server.port(), "POST /api/search HTTP/1.1\r\n" + hostHeader() + bearer() + GetParam().header +
                                       "Content-Length: 14\r\nConnection: close\r\n\r\n{\"query\":\"ab\"}");
    if (GetParam().taken)
        EXPECT_EQ(answer.status, 200) << answer.body;
    else
        EXPECT_EQ(answer.status, 415) << answer.body;
}

// The media type is compared as a whole and without regard to case, and parameters after the
// semicolon are ignored. The jsonx and json-patch cases would pass a mere prefix test.
INSTANTIATE_TEST_SUITE_P(
    Headers, ContentTypes,
    testing::Values(ContentTypeCase{"Json", "Content-Type: application/json\r\n", true},
                    ContentTypeCase{"JsonWithCharset", "Content-Type: application/json; charset=utf-8\r\n", true},
                    ContentTypeCase{"JsonInCapitals", "Content-Type: Application/JSON\r\n", true},
                    ContentTypeCase{"JsonWithALongerName", "Content-Type: application/jsonx\r\n", false},
                    ContentTypeCase{"JsonPatch", "Content-Type: application/json-patch+json\r\n", false},
                    ContentTypeCase{"PlainText", "Content-Type: text/plain\r\n", false},
                    ContentTypeCase{"Empty", "Content-Type: \r\n", false}, ContentTypeCase{"Missing", "", false}),
    CaseName());

// Where the server listens, by the machine's LAN addresses as the address source reports them (127.0.0.2 and
// 127.0.0.3 stand in for two networks: loopback answers on all of 127.0.0.0/8).
struct LanCase {
    const char* name;
    bool atStart;  // the addresses are there when the server starts; else they appear after
};

class LanAddresses : public WebServerFixture, public testing::WithParamInterface<LanCase> {
protected:
    RawAnswer statusAt(const char* address)
    {
        const std::string host = std::string("Host: ") + address + ":" + std::to_string(server.port()) + "\r\n";
        return rawExchange(server.port(),
                           "GET /api/status HTTP/1.1\r\n" + host + bearer() + "Connection: close\r\n\r\n", "127.0.0.1",
                           address);
    }
};

TEST_P(LanAddresses, EveryNetworkIsServedAndTheFirstIsShown)
{
    const QStringList networks{QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.3")};
    // The server's address source reads this list whenever it is asked, so filling it before or
    // after the start is all that separates the two cases.
    if (GetParam().atStart)
        lanAddresses = networks;
    startServer();
    int changes = 0;
    QObject::connect(&server, &web::WebServer::lanAddressChanged, [&] { ++changes; });
    if (!GetParam().atStart) {
        EXPECT_EQ(statusAt("127.0.0.2").status, 0) << "nothing listens there yet";
        EXPECT_EQ(server.lanAddress(), QString());
        lanAddresses = networks;
        // The server looks for new addresses at this interval. Two networks appear at once, yet
        // the signal comes only once, because the one address shown changes once.
        clock.advance(web::WebServer::kAddressCheckMs);
        EXPECT_EQ(changes, 1);
    }
    EXPECT_EQ(server.lanAddress(), QStringLiteral("127.0.0.2"));
    const RawAnswer first = statusAt("127.0.0.2");
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.json().value("localIp", ""), "127.0.0.2");
    EXPECT_EQ(statusAt("127.0.0.3").status, 200) << "the second network is served too";
    EXPECT_EQ(statusAt("127.0.0.1").status, 200) << "loopback stays";
    EXPECT_EQ(statusAt("127.0.0.4").status, 0) << "never every address";
}

INSTANTIATE_TEST_SUITE_P(Networks, LanAddresses,
                         testing::Values(LanCase{"FoundAtTheStart", true}, LanCase{"JoinedAfterTheStart", false}),
                         CaseName());

TEST_F(WebServerFixture, AnAddressThatWentIsNoLongerShownAndOneThatCameBackIsServedAgain)
{
    lanAddresses = {QStringLiteral("127.0.0.2")};
    startServer();
    lanAddresses = {QStringLiteral("127.0.0.3")};
    // Asks for the check directly instead of waiting for the timed one, so the clock can stay
    // where it is.
    server.takeUpNewAddresses();
    EXPECT_EQ(server.lanAddress(), QStringLiteral("127.0.0.3"));
    lanAddresses = {QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.3")};
    server.takeUpNewAddresses();
    EXPECT_EQ(server.lanAddress(), QStringLiteral("127.0.0.2"));
    const std::string host = "Host: 127.0.0.2:" + std::to_string(server.port()) + "\r\n";
    EXPECT_EQ(rawExchange(server.port(), "GET /api/status HTTP/1.1\r\n" + host + bearer() + "Connection: close\r\n\r\n",
                          "127.0.0.1", "127.0.0.2")
                  .status,
              200);
}

TEST_F(WebServerFixture, ListensOnLoopbackNotOnEveryAddress)
{
    startServer();
    // With no LAN address reported, a connection to another loopback address must find no
    // listener. Status 0 stands for that, since any HTTP answer would carry a status.
    EXPECT_EQ(rawExchange(server.port(), "GET / HTTP/1.1\r\n\r\n", "127.0.0.2", "127.0.0.2").status, 0);
    EXPECT_EQ(server.lanAddress(), QString());
}

TEST_F(WebServerFixture, ATakenConfiguredPortGivesTheNextFreeCandidate)
{
    QTcpServer taken;
    // Listening without a port number lets the system choose one, so the test does not depend on a
    // fixed port being free.
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost));
    globals.settings.webServerPort = taken.serverPort();
    // start() is called directly because startServer() would set the configured port back to 0 and
    // so lose the clash.
    server.start();
    ASSERT_TRUE(server.isRunning());
    EXPECT_NE(server.port(), taken.serverPort());
}

// Another korvid's server on the configured port: this one takes its next candidate rather than sharing the port,
// where the system would hand each connection to either of them.
TEST_F(WebServerFixture, APortAnotherServerOfOursHoldsGivesTheNextFreeCandidate)
{
    startServer();
    web::WebServer second{globals, web::WebServer::Options{[] {
                              return QStringList();
                          }}};
    // Set after startServer(), which puts 0 here, and before second.start(). The first server
    // keeps running, so its port is truly held when the second one tries it.
    globals.settings.webServerPort = server.port();
    second.start();
    ASSERT_TRUE(second.isRunning());
    EXPECT_NE(second.port(), server.port());
}

TEST_F(WebServerFixture, ShutdownAnswersAndThenNothingListens)
{
    startServer();
    // Kept now, because the last request has to go to this port after the server has stopped.
    const int port = server.port();
    EXPECT_EQ(signedIn("POST", "/api/shutdown", "{}").json(),
              (Json{{"success", true}, {"message", "Server shutting down"}}));
    // The stop comes after a delay on the virtual clock, so the answer above arrives while the
    // server is still up and nothing ends until this step.
    clock.advance(web::WebServer::kShutdownDelayMs);
    EXPECT_FALSE(server.isRunning());
    EXPECT_EQ(rawExchange(port, "GET / HTTP/1.1\r\n\r\n").status, 0);
}

}  // namespace
}  // namespace korvid::test
