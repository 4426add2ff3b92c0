// The management dialog of a linked server, on stand-in media servers: which address it loads from, what it saves
// (every connection, only listed sections, Live TV only when ticked), when it asks, and the drawer's way.
#include "app/plex_client/plex_provider_registry.h"
#include "app/plex_ui/plex_server_management.h"
#include "tests/plex_ui/plex_ui_fixture.h"
#include "tests/support/case_names.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace korvid::plex_ui::test {
namespace {

const PeerJson kFilmsAndSeries = PeerJson::array(
    {{{"key", "1"}, {"title", "Films"}, {"type", "movie"}}, {{"key", "2"}, {"title", "Series"}, {"type", "show"}}});

class Management : public PlexUiFixture, public testing::Test {
public:
    bool done = false;
    std::vector<peers::PlexMediaServer*> extra;

    Management()
    {
        // Signing in also sets an empty list of Home users, so tests that do not replace it meet
        // no chooser before the sections.
        signedIn();
        setSections(kFilmsAndSeries);
    }

    // Returns a copy, so edits to it do not touch the registry by themselves. Of the two sections
    // it enables, 1 is in kFilmsAndSeries and 9 is not, which makes 9 a section the server no
    // longer has.
    plex::PlexProviderEntry entry(const std::vector<const peers::PeerServer*>& servers, bool cached = true)
    {
        listServers(PeerJson::array({device(servers)}));
        registry.syncWithServers({plex::PlexServer::fromJson(Json::parse(device(servers).dump()))});
        plex::PlexProviderEntry made = registry.entries().front();
        made.enabledSections.insertOrAssign(QStringLiteral("1"), QStringLiteral("Films|movie"));
        made.enabledSections.insertOrAssign(QStringLiteral("9"), QStringLiteral("Gone|movie"));
        if (cached)
            made.serverJson = Json::parse(device(servers).dump());
        return made;
    }

    void open(plex::PlexProviderEntry shown, ManagementWay way = ManagementWay::SetupEntry)
    {
        // The lambda object is gone once this statement ends, while its coroutine may still be
        // suspended. So everything arrives as a parameter, which the coroutine frame keeps, and
        // nothing is captured.
        start([](Management* self, plex::PlexProviderEntry e, ManagementWay w) -> QCoro::Task<> {
            co_await showPlexServerManagementDialog(self->home, self->uiServices(), std::move(e), w);
            self->done = true;
        }(this, std::move(shown), way));
    }

    bool dialogShown()
    {
        return settle([&] { return find(QStringLiteral("PlexCollectionsDialog")) != nullptr; });
    }

    bool ticked(const QString& id) const { return find<QCheckBox>(QStringLiteral("Collection_") + id)->isChecked(); }
};

TEST_F(Management, AWorkingStoredConnectionLoadsWithoutARace)
{
    prefs.setString(QStringLiteral("plex.connection.server-1"), QString::fromStdString(media.baseUrl()));
    open(entry({&media}));
    ASSERT_TRUE(dialogShown());
    screenshot(find(QStringLiteral("PlexCollectionsDialog")), QStringLiteral("plex_management"));
    // A connection race asks /identity, so a count of zero shows that the stored address was used
    // straight away.
    EXPECT_EQ(media.countRequests("/identity"), 0u);
    EXPECT_TRUE(ticked(QStringLiteral("1")));
    EXPECT_FALSE(ticked(QStringLiteral("2")));
    EXPECT_EQ(find(QStringLiteral("Collection___plex_live_tv__")), nullptr) << "no DVR, no Live TV row";
}

TEST_F(Management, AConnectionHangingPastTenSecondsRacesAndStoresTheWinner)
{
    // Has the same server id as media but another loopback address: one server with two
    // connections, of which the stored one leaves its requests hanging.
    peers::PlexMediaServer stalled{"server-1"};
    stalled.start("127.0.0.2");
    stalled.setFaults("/library/sections", hanging());
    stalled.setFaults("/identity", hanging());
    prefs.setString(QStringLiteral("plex.connection.server-1"), QString::fromStdString(stalled.baseUrl()));
    open(entry({&stalled, &media}));
    ASSERT_TRUE(settle([&] { return stalled.countRequests("/library/sections") == 1; }));
    // Time moves only once the request has reached the stalled server, so it is this fetch that
    // runs into its limit and sets off the race.
    advance(kManagementFirstFetchLimitMs);
    // The good address has to answer before the clock jumps by the connection test's time limit,
    // or its own test could run out along with the stalled one.
    ASSERT_TRUE(connectionsAnswered(1));
    advance(plex::PlexService::kConnectionTestTimeoutMs);
    ASSERT_TRUE(dialogShown());
    EXPECT_EQ(prefs.getString(QStringLiteral("plex.connection.server-1")), QString::fromStdString(media.baseUrl()));
    EXPECT_EQ(stalled.countRequests("/library/sections"), 1u);
    stalled.stop();
}

TEST_F(Management, AnEntryWhoseServerIsGoneFailsAndSavesNothing)
{
    plex::PlexProviderEntry gone = entry({&media}, false);
    // Has to come after entry(), since that call lists server-1 itself; from here on the account
    // knows only server-7.
    listServers(PeerJson::array({device({&media}, "Other", "server-7")}));
    const std::vector<plex::PlexProviderEntry> before = registry.entries();
    open(gone);
    ASSERT_TRUE(settle([&] { return done; }));
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts.front(), QStringLiteral("Error loading collections: Server server-1 not found. Available: Other"));
    EXPECT_EQ(registry.entries(), before);
    EXPECT_EQ(kit().navigator().depth(), 1) << "the loading dialog closed";
}

TEST_F(Management, SaveKeepsEveryConnectionAndDropsSectionsTheServerNoLongerHas)
{
    peers::PlexMediaServer second{"server-1"};
    second.start("127.0.0.2");
    // A DVR makes the Live TV row appear; it starts unticked because the entry holds no Live TV
    // section.
    hasDvr = [](auto, auto) {
        return withDvr();
    };
    open(entry({&media, &second}));
    ASSERT_TRUE(dialogShown());
    EXPECT_FALSE(ticked(QStringLiteral("__plex_live_tv__")));
    ASSERT_TRUE(select(QStringLiteral("Collection_2")));
    ASSERT_TRUE(select(QStringLiteral("PlexCollectionsSave")));
    ASSERT_TRUE(settle([&] { return done; }));
    // The entry came with 1 and 9, and 2 was ticked here. The server does not offer 9, which
    // leaves 1 and 2, the two that the toast counts.
    EXPECT_EQ(toasts.back(), QStringLiteral("Updated 2 collection(s)"));
    const plex::PlexProviderEntry saved = registry.entries().front();
    EXPECT_EQ(saved.enabledSections.keys(), (std::vector<QString>{QStringLiteral("1"), QStringLiteral("2")}))
        << "the gone section dropped, Live TV unticked and so not saved";
    EXPECT_EQ(plex::PlexServer::fromJson(*saved.serverJson).connections.size(), 2u);
    second.stop();
}

TEST_F(Management, BackAsksOnlyAfterAChangeAndAnEmptyChoiceTurnsSaveOff)
{
    open(entry({&media}));
    ASSERT_TRUE(dialogShown());
    ASSERT_TRUE(select(QStringLiteral("Collection_1")));
    ASSERT_TRUE(select(QStringLiteral("Collection_1")));
    press(Qt::Key_Escape);
    ASSERT_TRUE(settle([&] { return done; })) << "ticked and unticked again: no change, no question";

    done = false;
    // Clears away the first dialog's widgets, which carry the same object names, so that find()
    // cannot return one of them for the second dialog.
    deleteLaterNow();
    plex::PlexProviderEntry filmsOnly = entry({&media});
    filmsOnly.enabledSections = {};
    filmsOnly.enabledSections.insertOrAssign(QStringLiteral("1"), QStringLiteral("Films|movie"));
    open(filmsOnly);
    ASSERT_TRUE(dialogShown());
    ASSERT_TRUE(select(QStringLiteral("Collection_1")));
    EXPECT_FALSE(enabled(QStringLiteral("PlexCollectionsSave")));
    press(Qt::Key_Escape);
    ASSERT_TRUE(settle([&] { return find(QStringLiteral("SaveChangesPrompt")) != nullptr; }));
    // Right and Return pick the prompt's Save, which works although the dialog's own Save button
    // is off.
    press(Qt::Key_Right);
    press(Qt::Key_Return);
    ASSERT_TRUE(settle([&] { return done; }));
    EXPECT_TRUE(registry.entries().front().enabledSections.empty()) << "its Save writes the empty choice";
}

TEST_F(Management, AStoredLivetvKeyIsTickedLiveTvOnTheDrawersWay)
{
    plex::PlexProviderEntry old = entry({&media});
    old.enabledSections = {};
    old.enabledSections.insertOrAssign(QStringLiteral("livetv"), QStringLiteral("Live TV|livetv"));
    // Without a DVR there would be no Live TV row to look at. With one, the stored key livetv has
    // to tick the row that goes by __plex_live_tv__.
    hasDvr = [](auto, auto) {
        return withDvr();
    };
    open(old, ManagementWay::Drawer);
    ASSERT_TRUE(dialogShown());
    EXPECT_TRUE(ticked(QStringLiteral("__plex_live_tv__")));
}

TEST_F(Management, ClosingTheLoadingDialogMidRequestShowsNothingMore)
{
    // The delay keeps the sections request open, so that Escape falls between the request and its
    // reply.
    media.setFaults("/library/sections", delayedBy(300));
    open(entry({&media}), ManagementWay::Drawer);
    ASSERT_TRUE(settle([&] { return media.countRequests("/library/sections") == 1; }));
    press(Qt::Key_Escape);
    ASSERT_TRUE(settle([&] { return done; }));
    EXPECT_EQ(find(QStringLiteral("PlexCollectionsDialog")), nullptr);
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_EQ(kit().navigator().depth(), 1);
}

// Applying a Home user stores their token as the account's: the chooser lists only users with a token of their
// own and says how many it left out; the load goes on with whatever was applied.
struct HomeUserRow {
    const char* name;
    const char* users;                // the account service's reply
    std::vector<const char*> listed;  // the rows' user ids
    const char* notListed;            // the chooser's note, "" for none
    const char* press;                // what is pressed in the chooser
    const char* applied;              // the Home user stored afterwards, "" for none
};

// Management already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ManagementHomeUsers : public Management, public testing::WithParamInterface<HomeUserRow> {};

TEST_P(ManagementHomeUsers, ListOnlyUsersThatCanBeApplied)
{
    const HomeUserRow& row = GetParam();
    account.setReply("/api/v2/home/users", row.users);
    open(entry({&media}));
    ASSERT_TRUE(settle([&] { return find(QStringLiteral("PlexHomeUserChooser")) != nullptr; }));
    QStringList listed;
    // Keeps the user rows only: the prefix HomeUser_ is 9 characters long, so mid(9) turns
    // HomeUser_2 into 2, and UseSelectedHomeUser does not match it.
    for (const QPushButton* button : find(QStringLiteral("PlexHomeUserChooser"))->findChildren<QPushButton*>())
        if (button->objectName().startsWith(QStringLiteral("HomeUser_")))
            listed << button->objectName().mid(9);
    QStringList expected;
    for (const char* id : row.listed)
        expected << QString::fromUtf8(id);
    EXPECT_EQ(listed, expected);
    const auto* note = find<QLabel>(QStringLiteral("HomeUsersNotListed"));
    EXPECT_EQ(note ? note->text() : QString(), QString::fromUtf8(row.notListed));
    screenshot(find(QStringLiteral("PlexHomeUserChooser")), QStringLiteral("plex_management_home_users"));

    ASSERT_TRUE(select(QString::fromUtf8(row.press)));
    ASSERT_TRUE(dialogShown()) << "the load goes on";
    EXPECT_EQ(prefs.getString(QStringLiteral("plex.home.user.name")), QString::fromUtf8(row.applied));
}

// Having a token decides, not the restricted flag: Guest is not marked restricted and is still
// left out. Pressing Bob's row applies him at once. The use-selected button takes Ann, the first
// user, when no row was pressed, and stores no name when no user is listed.
INSTANTIATE_TEST_SUITE_P(
    Users, ManagementHomeUsers,
    testing::Values(HomeUserRow{"AManagedUserIsLeftOut",
                                R"({"users":[{"id":1,"title":"Ann","authToken":"token-a"},{"id":2,"title":"Bob",)"
                                R"("authToken":"token-b"},{"id":3,"title":"Kid","restricted":true}]})",
                                {"1", "2"},
                                "Not listed: 1 user without a token of their own, which cannot be used here.",
                                "HomeUser_2",
                                "Bob"},
                    HomeUserRow{"NoneCanBeAppliedAndUseSelectedKeepsTheAccount",
                                R"({"users":[{"id":3,"title":"Kid","restricted":true},{"id":4,"title":"Guest"}]})",
                                {},
                                "Not listed: 2 users without a token of their own, which cannot be used here.",
                                "UseSelectedHomeUser",
                                ""},
                    HomeUserRow{"EveryoneListed",
                                R"({"users":[{"id":1,"title":"Ann","authToken":"token-a"},{"id":2,"title":"Bob",)"
                                R"("authToken":"token-b"}]})",
                                {"1", "2"},
                                "",
                                "UseSelectedHomeUser",
                                "Ann"}),
    korvid::test::CaseName());

TEST_F(Management, RemoveAsksAndRemoves)
{
    open(entry({&media}));
    ASSERT_TRUE(dialogShown());
    ASSERT_TRUE(select(QStringLiteral("PlexRemoveServer")));
    ASSERT_TRUE(settle([&] { return find(QStringLiteral("RemovePlexServerPrompt")) != nullptr; }));
    // Right and Return give the prompt's confirming answer; the registry is read only after done,
    // when the dialog's coroutine has returned.
    press(Qt::Key_Right);
    press(Qt::Key_Return);
    ASSERT_TRUE(settle([&] { return done; }));
    EXPECT_TRUE(registry.entries().empty());
    EXPECT_EQ(toasts.back(), QStringLiteral("Removed Office · Plex"));
}

}  // namespace
}  // namespace korvid::plex_ui::test
