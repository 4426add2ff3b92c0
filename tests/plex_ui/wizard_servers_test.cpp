// The setup wizard's server steps on stand-in media servers: the connection race, the collections with Live TV,
// their save into the registry, the fail-over of a timed-out load and the fall-back of a locked server.
#include "app/plex_client/plex_provider_registry.h"
#include "app/plex_ui/plex_poc_page.h"
#include "tests/plex_ui/plex_ui_fixture.h"

#include <gtest/gtest.h>

namespace korvid::plex_ui::test {
namespace {

// Drives the wizard from server discovery to the saved collections, with local media servers whose
// replies can be delayed, failed or left hanging. A test first lists the devices the account
// offers, then opens the wizard, which discovers and selects a server, races its addresses, loads
// its sections and writes the ticked ones to the registry. The fixture supplies the registry, the
// preferences, the captured log lines and a clock moved by hand, and the tests read results from
// these as well as from the page. Faults and device lists must be in place before the step that
// uses them.
const PeerJson kSections = PeerJson::array({{{"key", "1"}, {"title", "Films"}, {"type", "movie"}},
                                            {{"key", "__plex_live_tv__"}, {"title", "Fake"}, {"type", "movie"}},
                                            {{"key", "2"}, {"title", "Series"}, {"type", "show"}},
                                            {{"key", "3"}, {"title", "More Films"}, {"type", "movie"}}});

class WizardServers : public PlexUiFixture, public testing::Test {
public:
    // Null until openAtServerStep or the test itself opens the wizard; the navigator then shows
    // the page.
    PlexPocPage* page = nullptr;

    // Signed in, the server discovered and selected, the wizard at "Select Server".
    void openAtServerStep()
    {
        // Account and sections are prepared before the page opens. The device list is left to the
        // caller, which must call listServers first, or discovery has nothing from the test to
        // select.
        signedIn();
        setSections(kSections);
        page = openWizard();
        ASSERT_TRUE(settle([&] { return enabled(QStringLiteral("WizardNext")); }));
        ASSERT_TRUE(select(QStringLiteral("WizardNext")));
        ASSERT_TRUE(select(QStringLiteral("DiscoverServers")));
        ASSERT_TRUE(settle([&] { return page->selectedServer().has_value(); }));
    }

    // "Next" past the connection test (its stand-ins answer at once) to the collections.
    void toCollections(const QString& button = QStringLiteral("WizardNext"))
    {
        ASSERT_TRUE(select(QStringLiteral("WizardNext")));
        // The step is checked together with the button because WizardNext is already enabled on
        // the server step; without that check the wait could end before the connection test is
        // shown.
        ASSERT_TRUE(settle([&] { return enabled(button) && page->step() == WizardStep::TestConnection; }));
        ASSERT_TRUE(select(button));
        // Waits for the ticks as well as the rows, since callers go on to read or change both.
        ASSERT_TRUE(settle([&] { return !page->sections().empty() && !page->enabledSectionKeys().isEmpty(); }));
    }

    // Gives the ids in the page's own order, so comparisons also catch a wrong order.
    QStringList sectionIds() const
    {
        QStringList ids;
        for (const plex::PlexLibrarySection& section : page->sections())
            ids << section.id;
        return ids;
    }
};

TEST_F(WizardServers, TheRacePicksTheFastestAnsweringAddressAndStoresIt)
{
    // Both carry the id of the fixture's media server, so the device below is one server with
    // three addresses, not three servers.
    peers::PlexMediaServer stalled{"server-1"}, slow{"server-1"};
    stalled.start("127.0.0.2");
    slow.start("127.0.0.3");
    // One address never answers, one takes 2000 ms and the fixture's takes 50 ms, so the last
    // should win although it is listed last.
    stalled.setFaults("/identity", hanging());
    slow.setFaults("/identity", delayedBy(2000));
    media.setFaults("/identity", delayedBy(50));
    listServers(PeerJson::array({device({&stalled, &slow, &media})}));
    openAtServerStep();
    ASSERT_TRUE(select(QStringLiteral("WizardNext")));
    ASSERT_EQ(page->step(), WizardStep::TestConnection);
    // The two that answer do so in real time; the hanging one drops out at 5 s of the window's clock.
    // The fast one answers first; the slow one at least 300 ms later on the window's clock.
    ASSERT_TRUE(connectionsAnswered(1));
    advance(300);
    ASSERT_TRUE(connectionsAnswered(2));
    // Moves the clock by the full test timeout, so the hanging address is given up and the step
    // can finish.
    advance(plex::PlexService::kConnectionTestTimeoutMs);
    ASSERT_TRUE(settle([&] { return enabled(QStringLiteral("ConnectionContinue")); }));
    screenshot(page, QStringLiteral("plex_wizard_connection"));
    // The winner is kept per server: the key ends in the server's identifier and the value is the
    // address itself.
    EXPECT_EQ(prefs.getString(QStringLiteral("plex.connection.server-1")), QString::fromStdString(media.baseUrl()));
    stalled.stop();
}

TEST_F(WizardServers, AFailedConnectionTestShowsItsStepsRetry)
{
    listServers(PeerJson::array({device({&media})}));
    // An HTTP 500 from the sole address counts as no connection, just as silence would.
    media.setFaults("/identity", plex::test::answering(500));
    openAtServerStep();
    ASSERT_TRUE(select(QStringLiteral("WizardNext")));
    ASSERT_TRUE(settle([&] { return find(QStringLiteral("ConnectionError")) != nullptr; }));
    EXPECT_EQ(find<QLabel>(QStringLiteral("ConnectionError"))->text(),
              QStringLiteral("⚠ Could not connect to any server address"));
    EXPECT_FALSE(enabled(QStringLiteral("WizardNext")));
    // The fault goes before the retry, so the same address now answers; the last check shows that
    // retrying does not leave the step.
    media.clearFaults();
    ASSERT_TRUE(select(QStringLiteral("ConnectionRetry")));
    EXPECT_TRUE(settle([&] { return enabled(QStringLiteral("ConnectionContinue")); }));
    EXPECT_EQ(page->step(), WizardStep::TestConnection);
}

TEST_F(WizardServers, LiveTvComesFirstUntickedAndTheTickOrderIsSaved)
{
    listServers(PeerJson::array({device({&media})}));
    // Set before the wizard opens, because a DVR is what brings in the Live TV row; the tests that
    // set none see no such row.
    hasDvr = [](auto, auto) {
        return withDvr();
    };
    openAtServerStep();
    toCollections();
    EXPECT_EQ(sectionIds(), (QStringList{QStringLiteral("__plex_live_tv__"), QStringLiteral("1"), QStringLiteral("2"),
                                         QStringLiteral("3")}))
        << "Live TV first; the server's own section with the live id never listed";
    // Of the two movie sections, 1 and 3, the first alone is ticked; Live TV is listed first but
    // starts unticked.
    EXPECT_EQ(page->enabledSectionKeys(), (QStringList{QStringLiteral("1"), QStringLiteral("2")}))
        << "the first films and the first series are ticked";
    screenshot(page, QStringLiteral("plex_wizard_collections"));
    // The keys go from 1, 2 to 1, then 1, live, and at last 1, live, 2. A section ticked again
    // moves to the end, and the registry must keep that order rather than the order of the rows.
    ASSERT_TRUE(select(QStringLiteral("Collection_2")));  // untick series, then tick Live TV and series again
    ASSERT_TRUE(select(QStringLiteral("Collection___plex_live_tv__")));
    ASSERT_TRUE(select(QStringLiteral("Collection_2")));
    ASSERT_TRUE(select(QStringLiteral("WizardNext")));
    ASSERT_EQ(page->step(), WizardStep::Save);
    ASSERT_TRUE(select(QStringLiteral("WizardSave")));
    // Saving closes the wizard, which leaves the home route alone on the stack.
    ASSERT_TRUE(settle([&] { return kit().navigator().depth() == 1; }));
    const std::vector<plex::PlexProviderEntry> entries = registry.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].enabledSections.keys(),
              (std::vector<QString>{QStringLiteral("1"), QStringLiteral("__plex_live_tv__"), QStringLiteral("2")}));
    EXPECT_EQ(entries[0].enabledSections.keys().size(), 3u);
    EXPECT_TRUE(snackShown(QStringLiteral("Saved 3 collection(s) for main navigation")));
}

TEST_F(WizardServers, TheConnectionStepsContinueLoadsTheCollectionsAsNextDoes)
{
    listServers(PeerJson::array({device({&media})}));
    openAtServerStep();
    toCollections(QStringLiteral("ConnectionContinue"));
    // The server's own section with the live id is dropped without a DVR too, leaving three of the
    // four it sends.
    EXPECT_EQ(sectionIds(), (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    EXPECT_TRUE(enabled(QStringLiteral("WizardNext")));
    // These two are ticked by default, so selecting them unticks both and leaves an empty choice.
    for (const QString& id : {QStringLiteral("Collection_1"), QStringLiteral("Collection_2")})
        ASSERT_TRUE(select(id));
    EXPECT_FALSE(enabled(QStringLiteral("WizardNext"))) << "Continue is off with nothing ticked";
    ASSERT_TRUE(select(QStringLiteral("Collection_3")));
    ASSERT_TRUE(select(QStringLiteral("WizardNext")));
    ASSERT_TRUE(select(QStringLiteral("Collection_3")) == false) << "the save step has no collection rows";
}

TEST_F(WizardServers, ASaveForAServerTheRegistryLacksLinksItFirst)
{
    listServers(PeerJson::array({device({&media})}));
    openAtServerStep();
    toCollections();
    // Cleared after the collections have loaded, so the wizard still holds a selected server that
    // the registry no longer knows. The save must put the server in before it can enable sections
    // for it.
    registry.clear();
    ASSERT_TRUE(select(QStringLiteral("WizardNext")));
    ASSERT_TRUE(select(QStringLiteral("BodySave")));
    ASSERT_EQ(registry.entries().size(), 1u);
    // The two sections ticked by default, one of movies and one of series.
    EXPECT_EQ(registry.entries()[0].enabledSections.size(), 2);
}

TEST_F(WizardServers, ATimedOutLoadTriesEachOtherAddressOnce)
{
    peers::PlexMediaServer second{"server-1"}, third{"server-1"};
    second.start("127.0.0.2");
    third.start("127.0.0.3");
    // The section path alone hangs; /identity still answers, so the connection test passes and the
    // wizard gets as far as loading.
    for (peers::PlexMediaServer* server : {&media, &second, &third})
        server->setFaults("/library/sections", hanging());
    listServers(PeerJson::array({device({&media, &second, &third})}));
    openAtServerStep();
    ASSERT_TRUE(select(QStringLiteral("WizardNext")));
    ASSERT_TRUE(settle([&] { return enabled(QStringLiteral("WizardNext")); }));
    ASSERT_TRUE(select(QStringLiteral("WizardNext")));
    // The sum over the three servers leaves open in which order the addresses are tried.
    const auto asked = [&] {
        return media.countRequests("/library/sections") + second.countRequests("/library/sections") +
               third.countRequests("/library/sections");
    };
    // Each address hangs until the client's own 15 s limit; then the next one is asked, each once.
    for (std::size_t attempt = 1; attempt <= 3; ++attempt) {
        // Waiting for the request before moving the clock makes sure that its 15 s have begun.
        // Three rounds therefore take 45 s of the window's clock.
        ASSERT_TRUE(settle([&] { return asked() == attempt; })) << attempt;
        advance(15'000);
    }
    ASSERT_TRUE(runUntil([&] { return snackText().startsWith(QStringLiteral("Loading sections failed: ")); }, 30'000));
    // Counted again after the failure message, to show that no fourth request follows.
    EXPECT_EQ(asked(), 3u);
    second.stop();
    third.stop();
}

TEST_F(WizardServers, ALateLoadForAServerNoLongerSelectedIsDropped)
{
    peers::PlexMediaServer den{"server-2"};
    den.start("127.0.0.2");
    listServers(PeerJson::array({device({&media}), device({&den}, "Den", "server-2")}));
    // The delay leaves time to go back and choose the other server while this load is still under
    // way.
    media.setFaults("/library/sections", delayedBy(1500));
    openAtServerStep();
    ASSERT_TRUE(select(QStringLiteral("WizardNext")));
    ASSERT_TRUE(settle([&] { return enabled(QStringLiteral("WizardNext")); }));
    ASSERT_TRUE(select(QStringLiteral("WizardNext")));
    // The request must have reached the first server before the wizard goes back, or there would
    // be no late reply to drop.
    ASSERT_TRUE(settle([&] { return media.countRequests("/library/sections") == 1; }));
    // Each Escape goes back one step: from the collections to the connection test, then to the
    // server list.
    press(Qt::Key_Escape);
    press(Qt::Key_Escape);
    ASSERT_EQ(page->step(), WizardStep::SelectServer);
    ASSERT_TRUE(select(QStringLiteral("Server_server-2")));
    // Waits for the log line that reports the drop. An empty section list alone would prove
    // nothing, as it is also empty before the reply arrives.
    ASSERT_TRUE(
        settle([&] { return lines.filter(QStringLiteral("Dropped the collections of server-1")).size() == 1; }));
    EXPECT_TRUE(page->sections().empty()) << "Office's collections must not be offered for Den";
    EXPECT_EQ(lines.filter(QStringLiteral("[Plex] Loaded")).size(), 0);
    den.stop();
}

TEST_F(WizardServers, ALockedServerMissingFromDiscoveryFallsBackToTheSavedOne)
{
    signedIn();
    prefs.setString(QStringLiteral("plex.selected.server"), QStringLiteral("server-2"));
    // The saved server is listed second, so simply taking the first device would fail the test.
    listServers(PeerJson::array({device({&media}, "First", "server-1"), device({&media}, "Saved", "server-2")}));
    setSections(kSections);
    // Locks the wizard to an identifier that is not among the listed devices.
    page = openWizard({2, QStringLiteral("gone"), QStringLiteral("Gone · Plex"), {}});
    ASSERT_TRUE(settle([&] { return page->selectedServer().has_value(); }));
    EXPECT_EQ(page->selectedServer()->clientIdentifier, QStringLiteral("server-2"));
}

}  // namespace
}  // namespace korvid::plex_ui::test
