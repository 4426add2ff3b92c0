// The account test of the Xtream form, against the stand-in panel.
#include "tests/sources/sources_test_support.h"

#include "app/caches/file_cache_manager.h"
#include "tests/support/test_environment.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

namespace korvid {
namespace {

// Checks the message the Xtream account form gets for each kind of reply from the panel, and that
// the password never appears in it. Each table row sets up the panel's account and faults, sends
// one password through testProviderWorking, and compares the text, where an empty string means the
// account works. The last test does the same for a server that is not there, by way of
// getProviderBasics.
struct AccountCase {
    const char* name;
    peers::XtreamAccount account;
    peers::PeerFaults faults;
    const char* password;  // what the source sends
    const char* expected;  // exact result, or a prefix when prefixOnly
    bool prefixOnly = false;
};

// User name and password are the same for every row, so the leak check can look for one fixed
// text. An expiry of 0 does not count as expired: GoodAccount uses it and passes.
peers::XtreamAccount account(int auth, const char* status, std::int64_t expDate = 0, const char* message = "")
{
    return {"user", "secret-pw", auth, status, expDate, message};
}

// A part left as nullopt is not overridden: answer(404) changes the status and sets no body of its
// own.
peers::PeerFaults answer(std::optional<int> status, std::optional<std::string> body = std::nullopt)
{
    peers::PeerFaults faults;
    faults.status = status;
    faults.body = std::move(body);
    return faults;
}

class AccountTest : public testing::TestWithParam<AccountCase> {};

TEST_P(AccountTest, AnswersTheForm)
{
    const AccountCase& c = GetParam();
    peers::XtreamPanelOptions options;
    options.account = c.account;
    peers::XtreamPanel panel(options);
    const std::string base = panel.start();
    panel.setFaults("account", c.faults);

    test::SourcesHarness h;
    NoCachePlainManager noCache(h.logger, h.clock, h.network);
    noCache.emptyCache();  // the store is shared by the process: no earlier reply may answer
    XtreamAccountContext ctx{h.logger, noCache, {}, h.clock};
    ProviderDetails source = test::panelSource(panel, base);
    // Replaces the panel's own password, so that a row such as WrongPassword can send a different
    // one.
    source.password = QString::fromUtf8(c.password);

    const QString result = test::runTask(XStreamUtils::testProviderWorking(ctx, source));
    if (c.prefixOnly) {
        EXPECT_TRUE(result.startsWith(QString::fromUtf8(c.expected))) << result.toStdString();
    } else {
        EXPECT_EQ(result, QString::fromUtf8(c.expected));
    }
    EXPECT_FALSE(result.contains(u"secret-pw")) << result.toStdString();
    // One request per check, also when the reply is an error or unreadable: a failure is not tried
    // again.
    EXPECT_EQ(panel.countRequests("account"), 1u);
}

const char kAuthFailed[] = "Invalid username or password, authentication failed.";
const char kUnreadable[] = "The server's answer could not be read: check the server address and try again.";

// 4102444800 is the start of the year 2100, so that account is still running, while 1600000000 is
// the 2020 date in the expected text. The reply nested 100000 levels deep must end in the ordinary
// "could not be read" message and not exhaust the stack. ListReply compares only the start of its
// message.
INSTANTIATE_TEST_SUITE_P(
    Table, AccountTest,
    testing::Values(
        AccountCase{"GoodAccount", account(1, "Active"), {}, "secret-pw", ""},
        AccountCase{"UnexpiredAccount", account(1, "Active", 4102444800), {}, "secret-pw", ""},
        AccountCase{"Status511", account(1, "Active"), answer(511), "secret-pw", kAuthFailed},
        AccountCase{"Status404", account(1, "Active"), answer(404), "secret-pw",
                    "Invalid URL - Not Found 404 error, check your URL."},
        AccountCase{"ListReply", account(1, "Active"), answer(200, "[{\"auth\":1}]"), "secret-pw",
                    "Unexpected provider basics payload type: ", true},
        AccountCase{"NonJsonReply", account(1, "Active"), answer(200, "<html>Welcome</html>"), "secret-pw",
                    kUnreadable},
        AccountCase{"NestedDeepReply", account(1, "Active"),
                    answer(200, std::string(100000, '[') + std::string(100000, ']')), "secret-pw", kUnreadable},
        AccountCase{"WrongPassword", account(1, "Active"), {}, "other", kAuthFailed},
        AccountCase{"FailedLoginReportedInsideObject", account(0, "Active"), {}, "secret-pw", kAuthFailed},
        AccountCase{"ServerMessageShown",
                    account(0, "Disabled", 0, "Your line was disabled by the reseller"),
                    {},
                    "secret-pw",
                    "Your line was disabled by the reseller"},
        AccountCase{
            "InactiveAccount", account(1, "Banned"), {}, "secret-pw", "The account is not active (status: Banned)."},
        AccountCase{"ExpiredAccount",
                    account(1, "Active", 1600000000),
                    {},
                    "secret-pw",
                    "The account expired on 2020-09-13T12:26:40Z."},
        AccountCase{"NoAccountInformation", account(1, "Active"), answer(200, "{\"server_info\":{}}"), "secret-pw",
                    "The server did not answer with account information: check the server address."}),
    test::CaseName());

TEST(AccountBasics, UnreachableServerGivesAMaskedError)
{
    test::SourcesHarness h;
    NoCachePlainManager noCache(h.logger, h.clock, h.network);
    XtreamAccountContext ctx{h.logger, noCache, {}, h.clock};
    ProviderDetails source;
    {
        // A port that was free a moment ago: nothing listens there any more.
        peers::XtreamPanel closed;
        // start() gives the address, and the panel is destroyed at the end of this block, so the
        // requests below find no server on that port.
        source.url = QString::fromStdString(closed.start());
    }
    source.username = QStringLiteral("someone");
    source.password = QStringLiteral("secret-pw");
    const Json basics = test::runTask(XStreamUtils::getProviderBasics(ctx, source));
    // The failure comes back inside the JSON under "caught_error" and not as an exception. The key
    // is asserted because the next line reads it.
    ASSERT_TRUE(basics.contains("caught_error"));
    const QString error = qs(basics["caught_error"].get<std::string>());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(error.contains(u"secret-pw")) << error.toStdString();
    // The form shows the same masked text that getProviderBasics reported, without rewording it.
    EXPECT_EQ(test::runTask(XStreamUtils::testProviderWorking(ctx, source)), error);
}

}  // namespace
}  // namespace korvid
