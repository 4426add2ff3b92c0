// The way into Plex setup: the wizard at once without linked servers, else the list of linked servers.
#include "app/plex_client/plex_provider_registry.h"
#include "app/plex_ui/plex_setup_entry.h"
#include "tests/plex_ui/plex_ui_fixture.h"

#include <gtest/gtest.h>

namespace korvid::plex_ui::test {
namespace {

// Opens Plex setup through showPlexPreviewDialog and checks which page the registry's contents
// lead to. With an empty registry the navigator goes straight to the PlexSetup route; with linked
// servers a list of cards appears, and its AddNewServer entry leads to that same route. The link
// helper fills the registry, so it has to run before the dialog is started.
class SetupEntry : public PlexUiFixture, public testing::Test {
public:
    void link(const char* id, const char* name, bool movies, bool shows)
    {
        plex::PlexServer server;
        server.clientIdentifier = QString::fromUtf8(id);
        server.name = QString::fromUtf8(name);
        // Hands over one server per call, and the list test counts on servers from earlier calls
        // staying linked. The hints follow the sync because they are filed under the server's
        // identifier.
        registry.syncWithServers({server});
        registry.updateSectionHints(server.clientIdentifier, movies, shows);
    }
};

TEST_F(SetupEntry, WithoutLinkedServersTheWizardOpensAtOnce)
{
    start(showPlexPreviewDialog(home, uiServices()));
    ASSERT_TRUE(settle([&] { return kit().navigator().currentRouteName() == u"PlexSetup"; }));
    ASSERT_TRUE(settle([&] { return enabled(QStringLiteral("GeneratePin")); }));
    screenshot(&view, QStringLiteral("plex_setup_wizard"));
}

TEST_F(SetupEntry, TheServerListShowsIconsByHintsAndCollectionCounts)
{
    link("a", "Alpha", true, false);
    link("b", "Beta", false, true);
    link("c", "Gamma", false, false);
    start(showPlexPreviewDialog(home, uiServices()));
    ASSERT_TRUE(settle([&] { return find(QStringLiteral("PlexServersList")) != nullptr; }));
    screenshot(find(QStringLiteral("PlexServersList")), QStringLiteral("plex_servers_list"));
    // A movies hint gives "Movies", a shows hint "TV", and a server with neither gets the cloud.
    const std::vector<std::pair<const char*, const char*>> icons{{"a", "Movies"}, {"b", "TV"}, {"c", "☁"}};
    for (const auto& [id, icon] : icons) {
        QWidget* card = find(QStringLiteral("PlexServerCard_") + QString::fromUtf8(id));
        ASSERT_NE(card, nullptr) << id;
        EXPECT_EQ(card->property("plexIcon").toString(), QString::fromUtf8(icon)) << id;
        bool counted = false;
        // The count label is found by its text among the card's labels; no section was enabled
        // here, hence 0.
        for (const QLabel* label : card->findChildren<QLabel*>())
            counted = counted || label->text() == u"0 collection(s) enabled";
        EXPECT_TRUE(counted) << id;
    }
    ASSERT_TRUE(select(QStringLiteral("AddNewServer")));
    EXPECT_TRUE(settle([&] { return kit().navigator().currentRouteName() == u"PlexSetup"; }));
}

}  // namespace
}  // namespace korvid::plex_ui::test
