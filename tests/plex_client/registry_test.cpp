/*
 * Checks how the provider registry names, saves, reloads and announces its servers. Each test
 * compares up to three views of the same change: the entries in memory, the JSON array in
 * preferences and the number of listener calls. The views differ in order, since entries are
 * sorted by display name while the saved array keeps the order of arrival. The last test puts two
 * registries on one store to show that a change is merged into what is saved.
 */
#include "app/plex_client/plex_provider_registry.h"
#include "tests/plex_client/plex_fixture.h"

#include <gtest/gtest.h>

namespace korvid::plex::test {
namespace {

const QString kProvidersKey = QStringLiteral("plex.providers");

PlexServer server(const char* id, const char* name)
{
    PlexServer made;
    made.clientIdentifier = QString::fromUtf8(id);
    made.name = QString::fromUtf8(name);
    return made;
}

PlexProviderEntry entry(const char* id, const char* name)
{
    PlexProviderEntry made;
    made.serverId = QString::fromUtf8(id);
    made.displayName = QString::fromUtf8(name);
    return made;
}

QStringList displayNames(const PlexProviderRegistry& registry)
{
    QStringList names;
    for (const PlexProviderEntry& e : registry.entries())
        names << e.displayName;
    return names;
}

struct RegistryFixture : PlexFixture {
    PlexProviderRegistry registry{prefs, logger, clock, &mask};
    int notified = 0;

    RegistryFixture()
    {
        // Registered before any listener a test adds, so this count goes up first when listeners
        // are called in order.
        registry.addListener([this] { ++notified; });
    }

    // The fallback text parses to JSON null, so a key that was never written can be told from a
    // saved empty array.
    Json stored() const { return Json::parse(utf8(prefs.getString(kProvidersKey, QStringLiteral("null")))); }
};

TEST(PlexRegistry, NamesServersUniquelyAndASecondSyncKeepsNamesAndSections)
{
    RegistryFixture f;
    // The first Office takes the plain name. The second adds its id, xyz987. The third has an id
    // that starts with the same characters, so that name is taken and it gets (2) instead. The
    // servers with an empty id or an empty name are left out.
    f.registry.syncWithServers({server("abcdef123", "Office"), server("xyz987", "Office"),
                                server("xyz987654", "Office"), server("", "Nameless id"), server("q", "")});
    EXPECT_EQ(displayNames(f.registry),
              (QStringList{QStringLiteral("Office · Plex"), QStringLiteral("Office · Plex (2)"),
                           QStringLiteral("Office · Plex (xyz987)")}));
    EXPECT_EQ(f.registry.entryForDisplayName(QStringLiteral("Office · Plex (2)"))->serverId,
              QStringLiteral("xyz987654"));
    // One sync notifies once, however many servers it brings.
    EXPECT_EQ(f.notified, 1);

    PlexProviderRegistry::Sections sections;
    sections.insertOrAssign(QStringLiteral("1"), QStringLiteral("Films|movie"));
    f.registry.updateEnabledSections(QStringLiteral("xyz987"), sections, server("xyz987", "Office").toJson());
    EXPECT_EQ(f.notified, 2);
    // Section hints are saved without a notification, unlike the enabled sections above.
    f.registry.updateSectionHints(QStringLiteral("xyz987"), true, true);
    EXPECT_EQ(f.notified, 2);
    PlexServer withToken = server("xyz987", "Office");
    withToken.accessToken = QStringLiteral("server-secret-1");
    // The sections are the same as before and only the server record differs, yet listeners are
    // told again.
    f.registry.updateEnabledSections(QStringLiteral("xyz987"), sections, withToken.toJson());
    EXPECT_EQ(f.notified, 3);
    // The stored record's token is a secret of the window from now on: the log's mask hides it.
    EXPECT_EQ(f.logger.mask(QStringLiteral("token server-secret-1")).contains(QStringLiteral("server-secret-1")),
              false);

    // Moves time on so that the second sync's last-seen value differs from the first one's.
    f.clock.advance(60'000);
    // The server now calls itself Renamed but keeps the display name it was given first. The third
    // server is missing from this sync and still stays registered.
    f.registry.syncWithServers({server("xyz987", "Renamed"), server("abcdef123", "Office")});
    EXPECT_EQ(f.notified, 4);
    const std::optional<PlexProviderEntry> kept =
        f.registry.entryForDisplayName(QStringLiteral("Office · Plex (xyz987)"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->enabledSections, sections);
    EXPECT_EQ(kept->lastSeenMillis, f.clock.nowMs());
    EXPECT_EQ(f.stored().size(), 3u);
    // Index 1 is xyz987 by order of arrival. Sorted by name, that place would belong to xyz987654,
    // which this sync did not see.
    EXPECT_EQ(f.stored()[1]["lastSeen"], f.clock.nowMs());
}

TEST(PlexRegistry, FreshEntriesHaveFourKeysAndSortIgnoringCase)
{
    RegistryFixture f;
    EXPECT_EQ(entry("a", "x").toJson().size(), 4u);
    // A plain character comparison would put Gamma first, because capitals come before small
    // letters. The entry without an id is dropped.
    f.registry.importEntries({entry("g", "Gamma"), entry("b", "beta"), entry("a", "alpha"), entry("", "no id")});
    EXPECT_EQ(displayNames(f.registry),
              (QStringList{QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("Gamma")}));
    EXPECT_EQ(f.stored(),
              (Json::array({entry("g", "Gamma").toJson(), entry("b", "beta").toJson(), entry("a", "alpha").toJson()})));
}

TEST(PlexRegistry, ChangesOnAbsentDataStaySilentButAnEmptyImportSavesAndNotifies)
{
    RegistryFixture f;
    f.registry.removeServer(QStringLiteral("none"));
    f.registry.clear();
    f.registry.updateSectionHints(QStringLiteral("none"), false, false);
    EXPECT_EQ(f.notified, 0);
    // Not even an empty array may be written when nothing changed.
    EXPECT_FALSE(f.prefs.contains(kProvidersKey));
    f.registry.importEntries({});
    EXPECT_EQ(f.notified, 1);
    EXPECT_EQ(f.stored(), Json::array());
}

TEST(PlexRegistry, AnUnreadableEntryIsSkippedLoggedAndKeptAside)
{
    RegistryFixture f;
    const Json good = entry("s1", "Office · Plex").toJson();
    // A number where the id should be text makes the record unreadable, and its token must not
    // reach the log along with it.
    const Json bad{{"serverId", 42}, {"serverJson", {{"accessToken", "secret-token"}}}};
    // Three records are stored: one unreadable, one good and one with an empty id. The last is
    // dropped without being logged or set aside.
    f.prefs.setString(kProvidersKey, qs(Json::array({bad, good, Json{{"serverId", ""}}}).dump()));
    runTask(f.registry.ensureInitialized());
    EXPECT_EQ(displayNames(f.registry), QStringList{QStringLiteral("Office · Plex")});
    EXPECT_EQ(f.lines.filter(QStringLiteral("[PlexProviderRegistry] skipped an unreadable stored server")).size(), 1);
    EXPECT_TRUE(f.lines.filter(QStringLiteral("secret-token")).isEmpty());

    // This change saves the list, which now holds the good entry alone. The unreadable record
    // survives under its own key as dumped text.
    f.registry.updateSectionHints(QStringLiteral("s1"), false, true);
    EXPECT_EQ(f.stored().size(), 1u);
    EXPECT_EQ(Json::parse(utf8(f.prefs.getString(QStringLiteral("plex.providers.unreadable")))),
              Json::array({bad.dump()}));
}

TEST(PlexRegistry, AThrowingListenerEndsTheNotificationAndReachesTheCaller)
{
    RegistryFixture f;
    int later = 0;
    f.registry.addListener([] { throw std::runtime_error("listener failed"); });
    f.registry.addListener([&later] { ++later; });
    // Listeners run in the order they were added, so the counter has run, the second throws and
    // the third is never reached. The entry was added before the notification and stays.
    EXPECT_THROW(f.registry.importEntries({entry("a", "A")}), std::runtime_error);
    EXPECT_EQ(f.notified, 1);
    EXPECT_EQ(later, 0);
    EXPECT_EQ(displayNames(f.registry), QStringList{QStringLiteral("A")});
}

TEST(PlexRegistry, TwoWindowsChangeDifferentServersWithoutUndoingEachOther)
{
    RegistryFixture a;
    a.registry.importEntries({entry("keep", "Keep"), entry("gone", "Gone")});
    glaze::Preferences windowB(a.store);
    PlexProviderRegistry registryB(windowB, a.logger, a.clock);
    // Both registries load before either one changes anything, so each then holds a list that
    // lacks the other's change.
    runTask(registryB.ensureInitialized());
    runTask(a.registry.ensureInitialized());

    registryB.syncWithServers({server("new", "Den")});
    // Registry a has not been told about the server new. Writing back its own list would erase
    // that server, so the removal has to be applied to what the store holds now.
    a.registry.removeServer(QStringLiteral("gone"));

    QStringList storedIds;
    for (const Json& stored : a.stored())
        storedIds << qs(stored["serverId"].get<std::string>());
    EXPECT_EQ(storedIds, (QStringList{QStringLiteral("keep"), QStringLiteral("new")}));
    EXPECT_EQ(displayNames(a.registry), (QStringList{QStringLiteral("Den · Plex"), QStringLiteral("Keep")}));
}

}  // namespace
}  // namespace korvid::plex::test
