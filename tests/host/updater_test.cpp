// The check-only updater against a local feed on 127.0.0.1: versions compared, notices with the release page,
// refused addresses and feeds, and nothing fetched but the feed itself.
#include "host/updater_controller.h"

#include "tests/peers/peer_server.h"
#include "tests/support/test_environment.h"

#include <httplib.h>

#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <ostream>
#include <vector>

namespace korvid::test {
namespace {

using host::UpdateNotice;
using host::UpdaterController;
using Outcome = UpdaterController::Outcome;
using Trigger = UpdaterController::Trigger;

// Serves /feed.json; each test gives the body or the fault.
class UpdateFeed : public peers::PeerServer {
public:
    // The route answers with a default reply until a test sets a body or status for the same path
    // with setFaults.
    UpdateFeed()
    {
        route("/feed.json", [](const httplib::Request&) { return peers::PeerReply{}; });
    }
};

// The current build in these tests.
const QString kCurrent = QStringLiteral("0.1.0");

// An empty outcome means that no result came in time, which stays distinct from a check that
// finished as Failed.
struct Check {
    std::optional<Outcome> outcome;
    std::vector<UpdateNotice> notices;
};

// Runs one check with a fresh updater. Both callbacks are set before the check starts, so a result
// delivered inside checkForUpdates is not lost. A time-out does not fail here: the outcome stays
// empty and the caller's comparison catches it.
Check runCheck(const QString& feedUrl, Trigger trigger = Trigger::Automatic)
{
    UpdaterController updater(feedUrl, kCurrent);
    Check check;
    updater.setNoticePresenter([&](const UpdateNotice& notice) { check.notices.push_back(notice); });
    QObject::connect(&updater, &UpdaterController::checkFinished, [&](Outcome outcome) { check.outcome = outcome; });
    updater.checkForUpdates(trigger);
    waitUntil([&] { return check.outcome.has_value(); }, 20000);
    return check;
}

// An empty status leaves the server's usual one. An empty releasePage means more than a missing
// link: the automatic check must then show no notice at all.
struct FeedCase {
    const char* name;
    std::string body;
    std::optional<int> status;
    Outcome outcome;
    std::optional<QString> releasePage;  // of the notice an automatic check shows
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. The name alone
// keeps a body of 70000 characters out of the output.
void PrintTo(const FeedCase& row, std::ostream* out)
{
    *out << row.name;
}

class UpdaterFeed : public testing::TestWithParam<FeedCase> {};

TEST_P(UpdaterFeed, ComparesTheFeedsVersionAndTellsOnlyOfANewerOne)
{
    const FeedCase& row = GetParam();
    UpdateFeed feed;
    feed.start();
    peers::PeerFaults reply;
    reply.body = row.body;
    reply.status = row.status;
    // Set before the check, which requests the feed just once.
    feed.setFaults("/feed.json", reply);
    const Check check = runCheck(QString::fromStdString(feed.baseUrl() + "/feed.json"));
    // Ends the test here when no result came, since the next line dereferences it.
    ASSERT_TRUE(check.outcome);
    EXPECT_EQ(*check.outcome, row.outcome);
    // An automatic check speaks up only for a newer version; being up to date and failing both
    // stay silent.
    if (row.releasePage) {
        ASSERT_EQ(check.notices.size(), 1U);
        EXPECT_EQ(check.notices.front().releasePage, QUrl(*row.releasePage));
    } else {
        EXPECT_TRUE(check.notices.empty());
    }
    // Only ever the feed: nothing is downloaded, not even the release page.
    ASSERT_EQ(feed.requests().size(), 1U);
    EXPECT_EQ(feed.requests().front().path, "/feed.json");
}

const std::string kPage = "https://korvid.example/releases/";

INSTANTIATE_TEST_SUITE_P(
    Feeds, UpdaterFeed,
    testing::Values(
        FeedCase{"NewerMinor",
                 R"({"version": "0.2.0", "releasePage": ")" + kPage + R"(0.2.0"})",
                 {},
                 Outcome::UpdateAvailable,
                 QString::fromStdString(kPage + "0.2.0")},
        FeedCase{"NewerWithMoreParts",
                 R"({"version": "0.1.0.1", "releasePage": ")" + kPage + R"(x"})",
                 {},
                 Outcome::UpdateAvailable,
                 QString::fromStdString(kPage + "x")},
        FeedCase{"NumericNotTextual",
                 R"({"version": "0.10.0", "releasePage": ")" + kPage + R"(10"})",
                 {},
                 Outcome::UpdateAvailable,
                 QString::fromStdString(kPage + "10")},
        FeedCase{
            "SameVersion", R"({"version": "0.1.0", "releasePage": ")" + kPage + R"("})", {}, Outcome::UpToDate, {}},
        FeedCase{
            "OlderVersion", R"({"version": "0.0.9", "releasePage": ")" + kPage + R"("})", {}, Outcome::UpToDate, {}},
        FeedCase{"VersionWithSuffix",
                 R"({"version": "0.2.0-beta", "releasePage": ")" + kPage + R"("})",
                 {},
                 Outcome::Failed,
                 {}},
        FeedCase{"VersionMissing", R"({"releasePage": ")" + kPage + R"("})", {}, Outcome::Failed, {}},
        FeedCase{"PlainHttpReleasePage",
                 R"({"version": "9.0", "releasePage": "http://korvid.example/r"})",
                 {},
                 Outcome::Failed,
                 {}},
        FeedCase{"ScriptReleasePage",
                 R"json({"version": "9.0", "releasePage": "javascript:alert(1)"})json",
                 {},
                 Outcome::Failed,
                 {}},
        FeedCase{"HtmlPage", "<html><body>Moved</body></html>", {}, Outcome::Failed, {}},
        FeedCase{"TruncatedJson", R"({"version": "9.0", "releasePage": "https://kor)", {}, Outcome::Failed, {}},
        FeedCase{"NotAnObject", R"(["9.0"])", {}, Outcome::Failed, {}},
        FeedCase{"ServerError", R"({"version": "9.0", "releasePage": ")" + kPage + R"("})", 500, Outcome::Failed, {}},
        FeedCase{"LargerThanAFeed",
                 R"({"version": "9.0", "releasePage": ")" + kPage + R"(", "pad": ")" + std::string(70000, 'x') + "\"}",
                 {},
                 Outcome::Failed,
                 {}}),
    korvid::test::CaseName());

TEST(Updater, WithoutAConfiguredFeedNothingIsCheckedAndOnlyTheUserIsTold)
{
    EXPECT_EQ(runCheck({}).outcome, Outcome::NoFeed);
    EXPECT_TRUE(runCheck({}).notices.empty());
    // Blanks alone count as no feed, just like an empty address. The user asked, so one notice
    // comes, but with no page to open.
    const Check asked = runCheck(QStringLiteral("  "), Trigger::User);
    EXPECT_EQ(asked.outcome, Outcome::NoFeed);
    ASSERT_EQ(asked.notices.size(), 1U);
    EXPECT_FALSE(asked.notices.front().releasePage);
}

// Refused before any request is made, so none of these addresses is ever contacted.
TEST(Updater, RefusesFeedsThatAreNotHttpsOrLocal)
{
    // In order: plain http to another machine, a local file, another scheme, an address without a
    // scheme, and https without a host.
    for (const char* address : {"http://192.0.2.7/feed.json", "file:///etc/passwd", "ftp://192.0.2.7/feed.json",
                                "feed.json", "https:///nohost"}) {
        EXPECT_EQ(runCheck(QString::fromLatin1(address)).outcome, Outcome::RefusedFeed) << address;
    }
    // Https is accepted for a remote host; plain http is accepted here only for this machine, by
    // number or by name, with or without a port.
    EXPECT_TRUE(UpdaterController::acceptableFeedAddress(QUrl(QStringLiteral("https://korvid.example/feed.json"))));
    EXPECT_TRUE(UpdaterController::acceptableFeedAddress(QUrl(QStringLiteral("http://127.0.0.1:8080/feed.json"))));
    EXPECT_TRUE(UpdaterController::acceptableFeedAddress(QUrl(QStringLiteral("http://localhost/feed.json"))));
}

TEST(Updater, AUserCheckAlsoReportsUpToDateAndFailures)
{
    UpdateFeed feed;
    feed.start();
    const QString address = QString::fromStdString(feed.baseUrl() + "/feed.json");
    peers::PeerFaults reply;
    // The feed does name a release page, yet the notice for an unchanged version must not offer
    // it.
    reply.body = R"({"version": "0.1.0", "releasePage": "https://korvid.example/releases/0.1.0"})";
    feed.setFaults("/feed.json", reply);
    const Check upToDate = runCheck(address, Trigger::User);
    EXPECT_EQ(upToDate.outcome, Outcome::UpToDate);
    ASSERT_EQ(upToDate.notices.size(), 1U);
    EXPECT_EQ(upToDate.notices.front().text, u"Korvid 0.1.0 is the newest version.");
    EXPECT_FALSE(upToDate.notices.front().releasePage);

    // Only the status changes. The body is still a valid feed, so the failure comes from the 404
    // alone.
    reply.status = 404;
    feed.setFaults("/feed.json", reply);
    const Check failed = runCheck(address, Trigger::User);
    EXPECT_EQ(failed.outcome, Outcome::Failed);
    ASSERT_EQ(failed.notices.size(), 1U);
    EXPECT_FALSE(failed.notices.front().releasePage);
}

TEST(Updater, FollowsARedirectOnlyToAnAcceptableAddress)
{
    httplib::Server server;
    // The handler reads this by reference on the serving thread, so it must live until that thread
    // is joined.
    const std::string feedBody = R"({"version": "0.2.0", "releasePage": "https://korvid.example/releases/0.2.0"})";
    server.Get("/feed.json", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(feedBody, "application/json");
    });
    server.Get("/moved",
               [](const httplib::Request&, httplib::Response& response) { response.set_redirect("/feed.json"); });
    // Plain http away from this machine: refused before it is followed.
    server.Get("/away", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("http://192.0.2.7/feed.json");
    });
    // Binding first makes the free port known before the thread starts. Listening blocks until
    // stop(), hence the thread.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
    const Check followed = runCheck(base + QStringLiteral("/moved"));
    const Check refused = runCheck(base + QStringLiteral("/away"));
    // Stopping makes the listening call return so that the join can finish. The expectations come
    // after it, because leaving the test with an unjoined thread would end the whole program.
    server.stop();
    serving.join();
    EXPECT_EQ(followed.outcome, Outcome::UpdateAvailable);
    // The configured address was acceptable, so refusing the redirect's target counts as a failed
    // check and not as RefusedFeed.
    EXPECT_EQ(refused.outcome, Outcome::Failed);
    EXPECT_TRUE(refused.notices.empty());
}

}  // namespace
}  // namespace korvid::test
