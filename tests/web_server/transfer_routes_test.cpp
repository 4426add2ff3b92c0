// Export and import of the whole configuration from a signed-in page: a round trip onto an emptied window, a
// document refused whole, settings of the wrong kind skipped, and secrets replaced only when the TV says so.
#include "tests/support/case_names.h"
#include "tests/web_server/web_server_fixture.h"

#include "app/filters/hidden_filters.h"
#include "app/plex_client/plex_provider_registry.h"

namespace korvid::test {
namespace {

// Stands in for the question on the TV with an answer that is ready at once, so an import never
// waits on it.
QCoro::Task<bool> answered(bool replace)
{
    co_return replace;
}

// The last-seen time is fixed, so entries can be compared as whole records after a round trip. The
// token is built from the id, which lets a test search the stored text for token-of-attic and know
// whose it is.
plex::PlexProviderEntry plexServer(const char* id, const char* name)
{
    plex::PlexProviderEntry server;
    server.serverId = QString::fromLatin1(id);
    server.displayName = QString::fromLatin1(name);
    server.lastSeenMillis = 1'700'000'000'000;
    server.enabledSections.insertOrAssign(QStringLiteral("1"), QStringLiteral("Films|movie"));
    server.serverJson = Json{{"accessToken", std::string("token-of-") + id}};
    return server;
}

// Keeps the registry's order, so the comparisons below check the order of the servers as well as
// which ones are there.
std::vector<QString> serverIds(const plex::PlexProviderRegistry& registry)
{
    std::vector<QString> ids;
    for (const plex::PlexProviderEntry& server : registry.entries())
        ids.push_back(server.serverId);
    return ids;
}

class TransferFixture : public WebServerFixture {
protected:
    // Fills each place an export reads from: the sources, the filters, the settings, the
    // preferences and the Plex registry. The Plex token sits in the preferences, not in globals.
    // The state and the callbacks are in place before the server starts, so the first request sees
    // them complete.
    void SetUp() override
    {
        ProviderDetails details;
        details.name = QStringLiteral("S");
        details.url = QStringLiteral("http://panel.example:8080");
        details.username = QStringLiteral("user");
        details.password = QStringLiteral("secret-pass");
        details.vodEnabled = false;
        putProvider(globals.pds, details);
        globals.hiddenCategories = Json::parse(R"({"S":["News"]})");
        globals.hiddenChannels = Json::parse(R"({"S":{"2":[21]}})");
        globals.settings.networkCacheDurationMs = 7100;
        globals.settings.defaultAudioLanguage = QStringLiteral("German");
        globals.settings.webServerPassword = QStringLiteral("old-password-1");
        prefs.setString(QStringLiteral("plex.auth.token"), QStringLiteral("old-plex-token"));
        plexServers.importEntries({plexServer("attic", "Attic"), plexServer("basement", "Basement")});
        web::WindowSources sources;
        sources.plexServers = &plexServers;
        // Reads replaceSecrets when the import asks, so a test sets it before sending the request.
        // The count shows whether the TV was asked, and that one import does not ask twice.
        sources.confirmSecretsReplace = [this] {
            ++prompts;
            return answered(replaceSecrets);
        };
        server.setSources(std::move(sources));
        startServer();
    }

    // The password and port 0 are carried across the reset because the server keeps running and
    // still has an import to answer. Fresh settings would also bring back the default port, and
    // the later comparison with the saved settings expects 0.
    void emptyWindow()
    {
        globals.pds = {};
        globals.hiddenCategories = Json::object();
        globals.hiddenChannels = Json::object();
        const QString password = globals.settings.webServerPassword;
        globals.settings = AppSettings{};
        globals.settings.webServerPassword = password;
        globals.settings.webServerPort = 0;
        plexServers.clear();
    }

    plex::PlexProviderRegistry plexServers{prefs, globals.logger(), clock};
    // The default is to keep the current secrets; a test has to opt in to replacing them.
    bool replaceSecrets = false;
    int prompts = 0;
};

// Copies of the state are taken before the window is emptied, then the exported body is posted
// back byte for byte. Comparing with those copies shows that a field lost on either the way out or
// the way in is noticed.
TEST_F(TransferFixture, AnExportImportedIntoAnEmptiedWindowGivesTheSameConfiguration)
{
    const RawAnswer exported = signedIn("GET", "/api/export");
    ASSERT_EQ(exported.status, 200);
    const Json document = exported.json();
    EXPECT_EQ(document.value("version", ""), "1.0");
    EXPECT_EQ(document["providers"]["S"].value("p", ""), "secret-pass") << "only the export carries secrets";
    EXPECT_EQ(document["plex"].value("token", ""), "old-plex-token");
    EXPECT_EQ(document["plex"]["entries"].size(), 2U);
    const ProviderRegistry sources = globals.pds;
    const AppSettings settings = globals.settings;
    const std::vector<plex::PlexProviderEntry> linked = plexServers.entries();

    emptyWindow();
    // Needed for the Plex servers too, not just the password: with the answer "keep", the import
    // leaves the registry alone and reports 0 servers, as the KeepCurrent case below shows.
    replaceSecrets = true;
    const RawAnswer imported = signedIn("POST", "/api/import", exported.body);
    ASSERT_EQ(imported.status, 200) << imported.body;
    EXPECT_EQ(imported.json()["providersImported"], 1);
    EXPECT_EQ(imported.json()["appSettingsImported"], true);
    EXPECT_EQ(imported.json()["plexServersImported"], 2);
    EXPECT_EQ(imported.json()["secretsApplied"], true);
    EXPECT_EQ(prompts, 1) << "the Plex servers' records hold their access tokens: the TV is asked";
    EXPECT_EQ(plexServers.entries(), linked);
    EXPECT_TRUE(prefs.getString(QStringLiteral("plex.providers")).contains(QStringLiteral("token-of-attic")));
    EXPECT_EQ(globals.pds.find(QStringLiteral("S"))->details, sources.find(QStringLiteral("S"))->details);
    EXPECT_EQ(globals.hiddenCategories, Json::parse(R"({"S":["News"]})"));
    EXPECT_EQ(globals.hiddenChannels, Json::parse(R"({"S":{"2":[21]}})"));
    EXPECT_EQ(globals.settings, settings);
    // The checks on prefs show that the import was also saved, and did not only change the values
    // in memory.
    EXPECT_EQ(prefs.getInt(QStringLiteral("network_cache_duration_ms")), 7100);
    EXPECT_TRUE(prefs.getString(filters::kHiddenCategoriesKey).contains(QStringLiteral("News")));
    EXPECT_TRUE(prefs.getString(QStringLiteral("providerDetails")).contains(QStringLiteral("secret-pass")));
}

struct BadDocument {
    const char* name;
    const char* body;
};

class BadDocuments : public TransferFixture, public testing::WithParamInterface<BadDocument> {};

// A document is checked in full before any of it is applied. Where a good source T stands beside a
// bad part, an import that applied pieces as it read them would leave T behind. A cache duration
// of 1 in place of 7100 would give away settings that were applied too early.
TEST_P(BadDocuments, AreRefusedWholeAndChangeNothing)
{
    const RawAnswer answer = signedIn("POST", "/api/import", GetParam().body);
    EXPECT_EQ(answer.status, 400) << answer.body;
    EXPECT_EQ(answer.json().value("error", ""), "Invalid import data");
    EXPECT_EQ(globals.pds.size(), 1U);
    EXPECT_EQ(globals.pds.find(QStringLiteral("T")), nullptr);
    EXPECT_EQ(globals.hiddenCategories, Json::parse(R"({"S":["News"]})"));
    EXPECT_EQ(globals.settings.networkCacheDurationMs, 7100);
    EXPECT_EQ(serverIds(plexServers), (std::vector<QString>{QStringLiteral("attic"), QStringLiteral("basement")}));
}

// A provider record, flag, filter or section of the wrong shape is enough to refuse everything. A
// list at the top level is refused even though the object inside it would be acceptable.
INSTANTIATE_TEST_SUITE_P(
    Transfer, BadDocuments,
    testing::Values(
        BadDocument{"OneRecordNotAnObject",
                    R"({"providers":{"T":{"n":"T"},"U":"x"},"appSettings":{"networkCacheDurationMs":1}})"},
        BadDocument{"FlagOfTheWrongKind",
                    R"({"providers":{"T":{"v":"yes"}},"appSettings":{"networkCacheDurationMs":1}})"},
        BadDocument{"FilterOfAnotherShape", R"({"providers":{"T":{}},"filters":{"hiddenCategories":{"S":"News"}}})"},
        BadDocument{"ChannelIdsNotNumbers", R"({"providers":{"T":{}},"filters":{"hiddenChannels":{"S":{"2":["a"]}}}})"},
        BadDocument{"SectionNotAnObject", R"({"providers":{"T":{}},"appSettings":[1]})"},
        BadDocument{"NotAnObject", R"([{"providers":{}}])"},
        BadDocument{"PlexServerFlagOfTheWrongKind",
                    R"({"providers":{"T":{}},"plex":{"entries":[{"serverId":"x","hasMovies":"yes"}]}})"},
        BadDocument{"PlexEntriesNotAList", R"({"providers":{"T":{}},"plex":{"entries":{"serverId":"x"}}})"}),
    CaseName());

// A single setting of the wrong kind is less severe than a section of the wrong shape: the port
// given as text is ignored and stays 0, while the duration beside it goes from 7100 to 8000.
TEST_F(TransferFixture, ASettingOfTheWrongKindIsSkipped)
{
    const RawAnswer answer =
        signedIn("POST", "/api/import", R"({"appSettings":{"webServerPort":"7000","networkCacheDurationMs":8000}})");
    ASSERT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(globals.settings.webServerPort, 0);
    EXPECT_EQ(globals.settings.networkCacheDurationMs, 8000);
}

// Entries must be a list, but items in it that are not objects are dropped. Here that leaves no
// server to import, so the TV is not asked, and the empty result does not replace the two linked
// servers.
TEST_F(TransferFixture, PlexEntriesThatAreNotRecordsLeaveTheLinkedServers)
{
    const RawAnswer answer = signedIn("POST", "/api/import", R"({"plex":{"entries":["attic",7]}})");
    ASSERT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(answer.json()["plexServersImported"], 0);
    EXPECT_EQ(prompts, 0);
    EXPECT_EQ(serverIds(plexServers), (std::vector<QString>{QStringLiteral("attic"), QStringLiteral("basement")}));
}

struct SecretCase {
    const char* name;
    bool replace;
    // From here on, the fields are what must hold after the import, not what is sent; each case
    // sends the same document.
    const char* password;
    const char* plexToken;
    std::vector<QString> plexServers;
    int plexServersImported;
};

class ImportedSecrets : public TransferFixture, public testing::WithParamInterface<SecretCase> {};

// The document carries a web password, a Plex token and a server entry, and one question covers
// all three. experimental is no secret, so it is applied whatever the answer. The password is
// checked both in the live settings and in the preferences, which must agree.
TEST_P(ImportedSecrets, ChangeOnlyWhenTheTvSaysReplace)
{
    replaceSecrets = GetParam().replace;
    const RawAnswer answer = signedIn("POST", "/api/import",
                                      R"({"appSettings":{"webServerPassword":"new-password-2","experimental":true},)"
                                      R"("plex":{"token":"new-plex-token","entries":[{"serverId":"den"}]}})");
    ASSERT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(answer.json()["secretsApplied"], GetParam().replace);
    EXPECT_TRUE(globals.settings.experimental) << "the rest is imported either way";
    EXPECT_EQ(globals.settings.webServerPassword.toStdString(), GetParam().password);
    EXPECT_EQ(prefs.getString(QStringLiteral("web_server_password")).toStdString(), GetParam().password);
    EXPECT_EQ(prefs.getString(QStringLiteral("plex.auth.token")).toStdString(), GetParam().plexToken);
    EXPECT_EQ(serverIds(plexServers), GetParam().plexServers);
    EXPECT_EQ(answer.json()["plexServersImported"], GetParam().plexServersImported);
}

// Replace swaps the whole list of servers: attic and basement are gone and only den remains, so
// entries are not merged. KeepCurrent counts 0 imported servers although the document holds a
// valid one.
INSTANTIATE_TEST_SUITE_P(
    Transfer, ImportedSecrets,
    testing::Values(SecretCase{"KeepCurrent",
                               false,
                               "old-password-1",
                               "old-plex-token",
                               {QStringLiteral("attic"), QStringLiteral("basement")},
                               0},
                    SecretCase{"Replace", true, "new-password-2", "new-plex-token", {QStringLiteral("den")}, 1}),
    CaseName());

// The server was started in SetUp, so 90'000 ms on the test's clock are 90 seconds of uptime: one
// minute and thirty seconds, written with six decimals. No real time has to pass.
TEST_F(TransferFixture, UptimeCountsFromTheStartOnTheWindowClock)
{
    clock.advance(90'000);
    EXPECT_EQ(signedIn("GET", "/api/status").json().value("uptime", ""), "0:01:30.000000");
}

}  // namespace
}  // namespace korvid::test
