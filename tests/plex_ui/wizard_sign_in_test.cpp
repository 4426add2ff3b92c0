// The setup wizard's first step on the account service stand-in: PIN sign-in polled every 3 s, the link page, the
// Plex Home user and sign-out; and the page frame: its gates, the bootstrap's failure view and its release.
#include "app/plex_ui/plex_poc_page.h"
#include "tests/plex_ui/plex_ui_fixture.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

namespace korvid::plex_ui::test {
namespace {

const QString kPinPolls = QStringLiteral("/api/v2/pins/4711");

class WizardSignIn : public PlexUiFixture, public testing::Test {
public:
    PlexPocPage* page = nullptr;

    void openSignedOut()
    {
        // An empty user list keeps the Plex Home card out of tests that do not ask for it; a test
        // that wants users must set its own reply after this call.
        account.setReply("/api/v2/home/users", R"({"users":[]})");
        listServers(PeerJson::array({device({&media})}));
        page = openWizard();
        // The service comes from the bootstrap, so the PIN button can be used once that has
        // finished.
        ASSERT_TRUE(settle([&] { return page->hasService() && enabled(QStringLiteral("GeneratePin")); }));
    }

    std::size_t polls() const { return account.countRequests(kPinPolls.toStdString()); }
    // Polls whose answer the wizard has read: a test goes on only with none in flight.
    std::size_t answered() const
    {
        return static_cast<std::size_t>(lines.filter(QStringLiteral("pollForToken response")).size());
    }
};

TEST_F(WizardSignIn, PinIsPolledEveryThreeSecondsUntilTheTestLinksIt)
{
    openSignedOut();
    EXPECT_FALSE(enabled(QStringLiteral("WizardNext"))) << "no token: Next stays off";
    ASSERT_TRUE(select(QStringLiteral("GeneratePin")));
    // The first poll goes out without the clock being moved; the 3 s apply between polls.
    ASSERT_TRUE(settle([&] { return polls() == 1; }));
    EXPECT_EQ(find<QLabel>(QStringLiteral("PinCode"))->text(), QStringLiteral("W7QZ"));
    screenshot(page, QStringLiteral("plex_wizard_pin"));
    advance(2999);
    // Gives a poll sent too early the chance to show itself before the count is checked. With 2999
    // ms gone there is still one poll, and 1 ms more brings the second.
    QCoreApplication::processEvents();
    EXPECT_EQ(polls(), 1u) << "the next poll waits its 3 s";
    advance(1);
    ASSERT_TRUE(settle([&] { return polls() == 2; }));
    // Linking changes nothing on the page by itself; the next poll has to fetch the token.
    account.linkPin("linked-token");
    advance(3000);
    ASSERT_TRUE(settle([&] { return page->step() == WizardStep::SelectServer; }));
    EXPECT_EQ(prefs.getString(QStringLiteral("plex.auth.token")), QStringLiteral("linked-token"));
    EXPECT_FALSE(page->isPolling());
    ASSERT_TRUE(settle([&] { return page->selectedServer().has_value(); }));
    EXPECT_EQ(page->selectedServer()->clientIdentifier, QStringLiteral("server-1")) << "a fresh sign-in discovers";
}

TEST_F(WizardSignIn, APinLastsItsLifetimeOnThisMachinesClockWhateverTheServicesClockSays)
{
    // The machine's clock runs two hours ahead of the service's: the reply's expiresAt lies in its past.
    clock.setWallMs(QDateTime::currentMSecsSinceEpoch());
    account.setClockOffset(std::chrono::hours(-2));
    openSignedOut();
    ASSERT_TRUE(select(QStringLiteral("GeneratePin")));
    // Waits for an answer, since a PIN wrongly taken for expired would send no automatic poll at
    // all.
    ASSERT_TRUE(settle([&] { return answered() == 1; })) << "the PIN was never polled";
    EXPECT_TRUE(page->isPolling());
    EXPECT_EQ(find(QStringLiteral("PinExpired")), nullptr);
    account.linkPin("linked-token");
    advance(PlexPocPage::kPollIntervalMs);
    ASSERT_TRUE(settle([&] { return page->step() == WizardStep::SelectServer; }));
    EXPECT_EQ(prefs.getString(QStringLiteral("plex.auth.token")), QStringLiteral("linked-token"));
    ASSERT_TRUE(settle([&] { return page->selectedServer().has_value(); }));
}

TEST_F(WizardSignIn, APinThatRunsOutSaysSoAndOffersANewOne)
{
    openSignedOut();
    ASSERT_TRUE(select(QStringLiteral("GeneratePin")));
    ASSERT_TRUE(settle([&] { return answered() == 1; }));
    // Its 900 s pass unlinked, each poll answered: the first poll after them finds it expired.
    for (std::size_t asked = 2; page->isPolling(); ++asked) {
        advance(PlexPocPage::kPollIntervalMs);
        // The advance may itself end the polling; no further answer would come then, and the wait
        // would fail.
        if (page->isPolling()) {
            ASSERT_TRUE(settle([&] { return answered() == asked; }));
        }
    }
    // Every 3 s from the first poll through the PIN's lifetime (899 or 900 s left when the service answered).
    EXPECT_NEAR(static_cast<double>(polls()), 301.0, 1.0);
    ASSERT_TRUE(settle([&] { return find(QStringLiteral("PinExpired")) != nullptr; }));
    screenshot(page, QStringLiteral("plex_wizard_pin_expired"));
    const std::size_t pollsWhenExpired = polls();
    advance(PlexPocPage::kPollIntervalMs);
    QCoreApplication::processEvents();
    EXPECT_EQ(polls(), pollsWhenExpired) << "an expired PIN is polled no more";
    ASSERT_NE(focused(), nullptr);
    EXPECT_EQ(focused()->objectName(), QStringLiteral("GeneratePin")) << "a new PIN is one key away";

    // Return acts on the focused button, so this also proves that the focus is of use.
    press(Qt::Key_Return);
    // The path has to match as a whole: the hundreds of polls below it are not counted, just the
    // two PIN requests.
    ASSERT_TRUE(settle([&] { return account.countRequests("/api/v2/pins") == 2 && page->isPolling(); }));
    ASSERT_TRUE(settle([&] { return find(QStringLiteral("PinExpired")) == nullptr; }));
    // By now each poll of the first PIN has been answered, so one more answer must belong to the
    // new PIN.
    ASSERT_TRUE(settle([&] { return answered() == pollsWhenExpired + 1; }));
    account.linkPin("linked-token");
    advance(PlexPocPage::kPollIntervalMs);
    ASSERT_TRUE(settle([&] { return page->step() == WizardStep::SelectServer; }));
    ASSERT_TRUE(settle([&] { return page->selectedServer().has_value(); }));
}

TEST_F(WizardSignIn, AnExpiredPinStopsPolling)
{
    // The reply has an expiresAt long past and no expiresIn, so the absolute time is what decides
    // here, unlike with a PIN whose lifetime is known.
    account.setPinReply(R"({"id":4711,"code":"wxyz2345","expiresAt":"2020-01-01T00:00:00Z"})");
    openSignedOut();
    ASSERT_TRUE(select(QStringLiteral("GeneratePin")));
    ASSERT_TRUE(settle([&] { return find(QStringLiteral("PinCode")) != nullptr; }));
    EXPECT_FALSE(page->isPolling()) << "the first automatic poll found it expired";
    advance(PlexPocPage::kPollIntervalMs);
    QCoreApplication::processEvents();
    // Zero requests: the automatic poll checks the expiry before it asks the service.
    EXPECT_EQ(polls(), 0u);
    ASSERT_TRUE(select(QStringLiteral("PollForToken")));
    EXPECT_TRUE(settle([&] { return polls() == 1; })) << "a poll on request still asks";
}

TEST_F(WizardSignIn, WithoutAVerificationAddressTheLinkPageOpens)
{
    openSignedOut();
    ASSERT_TRUE(select(QStringLiteral("GeneratePin")));
    ASSERT_TRUE(settle([&] { return find(QStringLiteral("OpenLinkPage")) != nullptr; }));
    ASSERT_TRUE(select(QStringLiteral("OpenLinkPage")));
    // The page's request to open a link is recorded in this list, so the test can check its
    // target.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front(), QUrl(QStringLiteral("https://link.example/pin")));
}

TEST_F(WizardSignIn, CopyPinWithoutACodeSaysThereIsNone)
{
    // The dashes stand where a code would be. The copy button is still shown, but it must treat
    // them as no code.
    account.setPinReply(R"({"id":4711,"code":"--","expiresIn":900})");
    openSignedOut();
    ASSERT_TRUE(select(QStringLiteral("GeneratePin")));
    ASSERT_TRUE(settle([&] { return find(QStringLiteral("CopyPin")) != nullptr; }));
    ASSERT_TRUE(select(QStringLiteral("CopyPin")));
    EXPECT_TRUE(snackShown(QStringLiteral("No PIN available yet")));
}

TEST_F(WizardSignIn, AFreshSignInKeepsTheAccountTokenAndAChosenUserGetsItsOwn)
{
    openSignedOut();
    // A leftover from an earlier sign-in. If it survived the new one, requests would go on in the
    // name of the old user.
    prefs.setString(QStringLiteral("plex.home.user.token"), QStringLiteral("old-user-token"));
    // Has to follow openSignedOut, which sets an empty user list.
    account.setReply("/api/v2/home/users", R"({"users":[{"id":1,"title":"Ann","authToken":"token-a"},)"
                                           R"({"id":2,"title":"Bob","authToken":"token-b"},{"id":3,"title":"Kid"}]})");
    ASSERT_TRUE(select(QStringLiteral("GeneratePin")));
    account.linkPin("linked-token");
    // The PIN may be linked before or after its first poll is served; one more interval covers
    // both cases.
    advance(PlexPocPage::kPollIntervalMs);
    ASSERT_TRUE(settle([&] { return page->step() == WizardStep::SelectServer; }));
    // Discovery must be over before going back, so that the later count of 2 can come from
    // choosing a user alone.
    ASSERT_TRUE(settle(
        [&] { return account.countRequests("/api/v2/resources") == 1 && enabled(QStringLiteral("WizardBack")); }));
    EXPECT_FALSE(prefs.contains(QStringLiteral("plex.home.user.token"))) << "no user acts for the new sign-in";
    EXPECT_EQ(prefs.getString(QStringLiteral("plex.auth.token")), QStringLiteral("linked-token"));

    press(Qt::Key_Escape);  // back to the sign-in step, where the users are listed
    ASSERT_EQ(page->step(), WizardStep::SignIn);
    ASSERT_TRUE(settle([&] { return find(QStringLiteral("HomeUserCard")) != nullptr; }));
    // Nobody is preselected, although the first user has a token.
    EXPECT_FALSE(find<QAbstractButton>(QStringLiteral("HomeUser_1"))->isChecked());
    EXPECT_FALSE(enabled(QStringLiteral("HomeUser_3"))) << "a user without a token cannot be chosen";
    screenshot(page, QStringLiteral("plex_wizard_home_users"));
    // Choosing Bob stores his token under its own key. The account token stays as it was, and the
    // header of the repeated discovery shows that his is the one sent.
    ASSERT_TRUE(select(QStringLiteral("HomeUser_2")));
    ASSERT_TRUE(settle([&] { return account.countRequests("/api/v2/resources") == 2; })) << "discovers again";
    EXPECT_EQ(prefs.getString(QStringLiteral("plex.home.user.token")), QStringLiteral("token-b"));
    EXPECT_EQ(prefs.getString(QStringLiteral("plex.auth.token")), QStringLiteral("linked-token"));
    EXPECT_EQ(account.requests().back().header("X-Plex-Token"), "token-b");
}

TEST_F(WizardSignIn, OneHomeUserShowsNoCard)
{
    signedIn();
    account.setReply("/api/v2/home/users", R"({"users":[{"id":1,"title":"Ann","authToken":"token-a"}]})");
    page = openWizard();
    ASSERT_TRUE(settle([&] { return page->isSignedIn() && account.countRequests("/api/v2/home/users") == 1; }));
    ASSERT_TRUE(settle([&] { return account.requests().back().status == 200; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(find(QStringLiteral("HomeUserCard")), nullptr);
    EXPECT_EQ(account.countRequests("/api/v2/resources"), 0u) << "mode 0 without a lock waits for Discover Servers";
}

TEST_F(WizardSignIn, SignOutClearsTokensLastServerAndSectionAndEveryLinkedServer)
{
    signedIn();
    // Fills in what an earlier session leaves behind, so that sign-out has something to remove.
    prefs.setString(QStringLiteral("plex.home.user.token"), QStringLiteral("user-token"));
    prefs.setString(QStringLiteral("plex.selected.server"), QStringLiteral("server-1"));
    prefs.setString(QStringLiteral("plex.selected.section"), QStringLiteral("1"));
    plex::PlexServer linked;
    linked.name = QStringLiteral("Office");
    linked.clientIdentifier = QStringLiteral("server-1");
    registry.syncWithServers({linked});
    page = openWizard();
    ASSERT_TRUE(settle([&] { return enabled(QStringLiteral("SignOut")); }));
    ASSERT_TRUE(select(QStringLiteral("SignOut")));
    // Waits for both effects, the page's signed-in state and the emptied registry, before the
    // preferences are read.
    ASSERT_TRUE(settle([&] { return !page->isSignedIn() && registry.entries().empty(); }));
    for (const char* key : {"plex.auth.token", "plex.home.user.token", "plex.selected.server"})
        EXPECT_FALSE(prefs.contains(QString::fromUtf8(key))) << key;
    EXPECT_EQ(page->step(), WizardStep::SignIn);
}

TEST_F(WizardSignIn, LockedToAServerItDiscoversByItselfAndSelectsIt)
{
    signedIn();
    // The wanted server is listed second, so the lock has to choose it, not its place in the list.
    listServers(PeerJson::array({device({&media}, "Other", "server-0"), device({&media})}));
    setSections(PeerJson::array({{{"key", "1"}, {"title", "Films"}, {"type", "movie"}}}));
    page = openWizard({2, QStringLiteral("server-1"), QStringLiteral("Office · Plex"), QStringLiteral("movie")});
    ASSERT_TRUE(settle([&] { return page->selectedServer().has_value(); }));
    EXPECT_EQ(page->selectedServer()->clientIdentifier, QStringLiteral("server-1"));
    // Discovery and selection run ahead by themselves, yet the wizard stays on its first step.
    EXPECT_EQ(page->step(), WizardStep::SignIn) << "the step waits for Next";
    EXPECT_EQ(find<QLabel>(QStringLiteral("PlexTitle"))->text(), QStringLiteral("Office · Plex"));
}

TEST_F(WizardSignIn, ABootstrapFailureShowsItsTextAndRetryRecovers)
{
    int attempts = 0;
    PlexUiServices failing = uiServices();
    // The original function is copied into the lambda before the member is overwritten. Calling
    // failing.bootstrap from inside would call the lambda itself again and never end.
    failing.bootstrap = [&, inner = failing.bootstrap](const plex::PlexIdentity& identity) {
        // Fails on the first attempt and passes later ones on; the exception's text becomes the
        // end of the message shown.
        if (++attempts == 1)
            throw std::runtime_error("no network");
        return inner(identity);
    };
    // Built by hand, not through openWizard, so that the page gets the altered services.
    page = new PlexPocPage(failing, {});
    kit().navigator().pushPageRoute(page, QStringLiteral("PlexSetup"));
    ASSERT_TRUE(settle([&] { return find(QStringLiteral("PlexError")) != nullptr; }));
    EXPECT_EQ(find<QLabel>(QStringLiteral("PlexError"))->text(),
              QStringLiteral("Failed to initialize Plex: no network"));
    ASSERT_TRUE(select(QStringLiteral("PlexRetry")));
    EXPECT_TRUE(settle([&] { return page->hasService() && enabled(QStringLiteral("GeneratePin")); }));
}

TEST_F(WizardSignIn, ClosingThePageReleasesItsService)
{
    signedIn();
    page = openWizard();
    // Makes sure that a service existed, or the check for its release at the end would hold
    // without proving anything.
    ASSERT_TRUE(settle([&] { return !lastService.expired(); }));
    // Lets the user request finish first, as a request under way keeps the service alive past the
    // page.
    ASSERT_TRUE(settle(
        [&] { return account.countRequests("/api/v2/home/users") == 1 && account.requests().back().status == 200; }));
    QCoreApplication::processEvents();
    // Turns null when the page is destroyed, which the plain pointer cannot show.
    const QPointer<PlexPocPage> shown(page);
    kit().navigator().pop();
    // Runs the pending deletions now, because popping the route leaves the page to be deleted
    // later.
    deleteLaterNow();
    EXPECT_TRUE(shown.isNull());
    // A request still in flight holds the service until its reply; then nothing does.
    EXPECT_TRUE(settle([&] { return lastService.expired(); }));
    EXPECT_EQ(kit().navigator().depth(), 1);
}

}  // namespace
}  // namespace korvid::plex_ui::test
