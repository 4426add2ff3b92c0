/*
 * Drives Plex sign-in and home-user selection against scripted replies of an account server, and
 * checks how PINs and users are read from JSON. The client tests set a reply, run a call to its
 * end, then look at the newest recorded request, the preferences or the captured log lines. Two
 * tokens are kept apart throughout: the account token lists the home users, while a chosen user's
 * own token serves other requests. Signing out has to remove both.
 */
#include "app/plex_client/plex_service.h"
#include "tests/plex_client/plex_fixture.h"
#include "tests/support/case_names.h"

#include <filesystem>

#include <gtest/gtest.h>

namespace korvid::plex::test {
namespace {

// The service is built from context() of the base, which works in a member initializer because a
// base is constructed before the members of the derived struct.
struct SignInFixture : PlexFixture {
    std::shared_ptr<PlexService> service = PlexService::bootstrap(context());

    const PlexAuthClient& auth() const { return service->repository().auth(); }
    // Looks at the newest request only, so it has to be called straight after the request in
    // question, and at least one must have been made. A request without the header reads as an
    // empty string.
    std::string lastToken() const { return account.requests().back().header("X-Plex-Token"); }
};

TEST(PlexSignIn, PollsUntilTheUserLinksThePinThenEveryRequestCarriesTheToken)
{
    SignInFixture f;
    const PlexPin pin = runTask(f.auth().createPin());
    EXPECT_EQ(pin.id, QStringLiteral("4711"));
    EXPECT_EQ(pin.userCode(), QStringLiteral("W7QZ"));
    EXPECT_EQ(f.account.requests().back().param("strong"), "false");
    EXPECT_EQ(f.account.requests().back().header("Content-Type"), "application/json");
    EXPECT_EQ(f.lastToken(), "");

    // Polling before the user has linked the PIN is not an error: the result is empty and nothing
    // is written to the preferences.
    EXPECT_FALSE(runTask(f.auth().pollForToken(pin.id)));
    f.clock.advance(3000);
    EXPECT_FALSE(runTask(f.auth().pollForToken(pin.id)));
    EXPECT_FALSE(f.prefs.contains(kAccountTokenKey));

    f.account.linkPin("linked-token");
    f.clock.advance(3000);
    EXPECT_EQ(runTask(f.auth().pollForToken(pin.id)), QStringLiteral("linked-token"));
    EXPECT_EQ(f.prefs.getString(kAccountTokenKey), QStringLiteral("linked-token"));
    // The store is flushed first so that the mode is read from a file that has been written. The
    // comparison is exact: one extra bit for group or others fails it.
    ASSERT_TRUE(f.store.flush());
    EXPECT_EQ(std::filesystem::status(f.store.filePath().toStdString()).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // The reply stays set for the second listing after the sign-out, so the two requests differ
    // only in the token they carry.
    f.account.setReply("/api/v2/home/users", R"({"users":[]})");
    runTask(f.auth().listHomeUsers());
    EXPECT_EQ(f.lastToken(), "linked-token");

    f.auth().signOut();
    runTask(f.auth().listHomeUsers());
    EXPECT_EQ(f.lastToken(), "");
    // The code is what links an account: nobody reading the log may use it.
    EXPECT_TRUE(f.lines.filter(QStringLiteral("Plex PIN created.")).size() == 1);
    // The search ignores case because codes are raised to upper case when read, and a line showing
    // the code as "w7qz" would give it away just as well.
    EXPECT_TRUE(f.lines.filter(QStringLiteral("W7QZ"), Qt::CaseInsensitive).isEmpty())
        << f.lines.join(u'\n').toStdString();
    EXPECT_TRUE(f.lines.filter(QStringLiteral("linked-token")).isEmpty());
}

TEST(PlexSignIn, ANullOrEmptyTokenKeepsTheStoredOne)
{
    // Each reply gets a fixture of its own, so the token kept in the second round cannot be a
    // leftover of the first.
    for (const char* reply : {R"({"id":1,"authToken":null})", R"({"id":1,"authToken":""})"}) {
        SignInFixture f;
        f.prefs.setString(kAccountTokenKey, QStringLiteral("kept"));
        f.account.setReply("/api/v2/pins/1", reply);
        EXPECT_FALSE(runTask(f.auth().pollForToken(QStringLiteral("1"))));
        EXPECT_EQ(f.prefs.getString(kAccountTokenKey), QStringLiteral("kept"));
    }
}

// rawCode is the whole cleaned code that is expected, userCode the part of it shown to the user.
struct CodeCase {
    const char* name;
    Json reply;
    const char* rawCode;
    const char* userCode;
};

class PinCode : public testing::TestWithParam<CodeCase> {};

TEST_P(PinCode, PicksTheCandidate)
{
    // The time passed in has no bearing here, since only the two codes are compared.
    const PlexPin pin = PlexPin::fromJson(GetParam().reply, QDateTime::currentDateTimeUtc(), QStringLiteral("page"));
    EXPECT_EQ(pin.rawCode, QString::fromUtf8(GetParam().rawCode));
    EXPECT_EQ(pin.userCode(), QString::fromUtf8(GetParam().userCode));
}

// Codes are upper-cased and lose their punctuation, and at most four characters are shown:
// "ab12cd34" becomes AB12CD34 and shows AB12. "ab-12" becomes AB12 and wins over "zzzz9999"
// because it comes from userCode. " -.- " leaves nothing, so both results are empty, and "x1" is
// too short to be cut.
INSTANTIATE_TEST_SUITE_P(Replies, PinCode,
                         testing::Values(CodeCase{"EightLowerCaseCharacters", Json{{"code", "ab12cd34"}}, "AB12CD34",
                                                  "AB12"},
                                         CodeCase{"UserCodeWinsOverALongerCode",
                                                  Json{{"code", "zzzz9999"}, {"userCode", "ab-12"}}, "AB12", "AB12"},
                                         CodeCase{"PunctuationOnly", Json{{"code", " -.- "}}, "", ""},
                                         CodeCase{"ShortCodeShownWhole", Json{{"pin", "x1"}}, "X1", "X1"}),
                         korvid::test::CaseName());

TEST(PlexPinLifetime, ExpiresByItsLifetime)
{
    const QDateTime now(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);
    const PlexPin none = PlexPin::fromJson(Json{{"code", "abcd"}}, now, QStringLiteral("page"));
    // With neither a lifetime nor an instant in the reply, the PIN has run out one millisecond
    // after it was read.
    EXPECT_TRUE(none.isExpired(now.addMSecs(1)));
    EXPECT_EQ(none.verificationUrl, QStringLiteral("page"));
    const PlexPin lasting = PlexPin::fromJson(Json{{"expiresIn", 900}}, now, QStringLiteral("page"));
    // The last second still counts: at exactly 900 seconds the PIN is valid, at 901 it is not.
    EXPECT_FALSE(lasting.isExpired(now.addSecs(900)));
    EXPECT_TRUE(lasting.isExpired(now.addSecs(901)));
    // An instant that cannot be parsed is passed over without an error as long as a lifetime is
    // there.
    EXPECT_EQ(PlexPin::fromJson(Json{{"expiresIn", 900}, {"expiresAt", "soon"}}, now, {}).expiresAt, now.addSecs(900));
    // The service's clock two hours behind this machine's: its instant lies in the past, the lifetime holds.
    const Json skewed{{"expiresIn", 900}, {"createdAt", "2024-05-01T10:00:00Z"}, {"expiresAt", "2024-05-01T10:15:00Z"}};
    EXPECT_EQ(PlexPin::fromJson(skewed, now, {}).expiresAt, now.addSecs(900));
    const PlexPin instantOnly = PlexPin::fromJson(Json{{"expiresAt", "2024-05-01T12:10:00Z"}}, now, {});
    EXPECT_EQ(instantOnly.expiresAt, now.addSecs(600)) << "without a lifetime the service's instant counts";
    // A lifetime given as text is not converted but throws, unlike the unreadable instant above.
    EXPECT_THROW(PlexPin::fromJson(Json{{"expiresIn", "900"}}, now, {}), TypeError);
}

struct UserCase {
    const char* name;
    Json json;
    PlexHomeUser expected;
};

class HomeUserReading : public testing::TestWithParam<UserCase> {};

TEST_P(HomeUserReading, Reads)
{
    EXPECT_EQ(PlexHomeUser::fromJson(GetParam().json), GetParam().expected);
}

// A numeric id 7 turns into the text "7" and doubles as the name when there is no other. "FALSE"
// is read as false whatever its case, while "no" is not understood and leaves the field empty,
// which is not the same as false.
INSTANTIATE_TEST_SUITE_P(Users, HomeUserReading,
                         testing::Values(UserCase{"TitledByIdWithoutNames",
                                                  Json{{"id", 7}},
                                                  {QStringLiteral("7"), QStringLiteral("7"), {}, {}}},
                                         UserCase{"RestrictedFalseInCapitals",
                                                  Json{{"id", "1"}, {"username", "ann"}, {"restricted", "FALSE"}},
                                                  {QStringLiteral("1"), QStringLiteral("ann"), {}, false}},
                                         UserCase{"RestrictedNoIsAbsent",
                                                  Json{{"id", "1"}, {"title", "Ann"}, {"restricted", "no"}},
                                                  {QStringLiteral("1"), QStringLiteral("Ann"), {}, std::nullopt}}),
                         korvid::test::CaseName());

TEST(PlexHomeUsers, ChoosingAUserKeepsTheAccountTokenForListingUsers)
{
    SignInFixture f;
    f.prefs.setString(kAccountTokenKey, QStringLiteral("account-token"));
    // Of the four entries, the bare 5 and the one without an id are dropped without failing the
    // rest, which leaves Ann and Bob.
    f.account.setReply("/api/v2/home/users",
                       R"({"users":[{"id":1,"title":"Ann","authToken":"token-a"},5,{"title":"no id"},)"
                       R"({"id":2,"title":"Bob","authToken":"token-b"}]})");
    const std::vector<PlexHomeUser> users = runTask(f.service->listHomeUsers());
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(f.lastToken(), "account-token");

    f.service->applyHomeUser(users[1]);
    EXPECT_EQ(f.service->getSelectedHomeUserName(), QStringLiteral("Bob"));
    EXPECT_EQ(f.prefs.getString(kAccountTokenKey), QStringLiteral("account-token"));
    EXPECT_EQ(f.service->readToken(), QStringLiteral("token-b"));

    // Listing has to go on using the account token after Bob was chosen; the resources request
    // below is the one that carries his.
    EXPECT_EQ(runTask(f.service->listHomeUsers()).size(), 2u);
    EXPECT_EQ(f.lastToken(), "account-token");
    f.account.setReply("/api/v2/resources", "[]");
    runTask(f.service->repository().directory().listResources());
    EXPECT_EQ(f.lastToken(), "token-b");

    // A user without a token changes the selected name only. The token in use stays Bob's.
    f.service->applyHomeUser(PlexHomeUser{QStringLiteral("3"), QStringLiteral("Cy"), {}, {}});
    EXPECT_EQ(f.service->readToken(), QStringLiteral("token-b"));
    EXPECT_EQ(f.service->getSelectedHomeUserName(), QStringLiteral("Cy"));

    f.service->repository().auth().signOut();
    EXPECT_FALSE(f.prefs.contains(kAccountTokenKey));
    EXPECT_FALSE(f.prefs.contains(kHomeUserTokenKey));
    EXPECT_FALSE(f.service->readToken());
}

}  // namespace
}  // namespace korvid::plex::test
