#include "app/foundation/globals.h"
#include "glaze/clock.h"
#include "glaze/preferences.h"
#include "tests/foundation/stdout_capture.h"
#include "tests/support/test_environment.h"

#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QUuid>

#include <memory>

namespace korvid {
namespace {

class GlobalsTest : public testing::Test {
protected:
    GlobalsTest()
        : store(QDir(test::sandboxRoot())
                    .filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".json"))),
          prefs(store),
          globals(std::make_unique<Globals>(clock, prefs))
    {
    }

    glaze::VirtualClock clock;
    glaze::PreferencesStore store;
    glaze::Preferences prefs;
    std::unique_ptr<Globals> globals;
};

TEST_F(GlobalsTest, EmptyStoreGivesTheSixteenDefaults)
{
    globals->settings.webServerPort = 1;  // overwritten by the load
    globals->loadAppSettings();
    const AppSettings& s = globals->settings;
    EXPECT_EQ(s, AppSettings{});
    EXPECT_EQ(s.networkCacheDurationMs, 5000);
    EXPECT_EQ(s.guideUpdateIntervalMs, 14'400'000);
    EXPECT_TRUE(s.forceLandscapeMode && s.allowPiP && s.preferHighQualityStreams);
    EXPECT_FALSE(s.errorReportingEnabled || s.experimental);
    EXPECT_EQ(s.defaultAudioLanguage, QStringLiteral("English"));
    EXPECT_EQ(s.defaultSubtitleLanguage, QString());
    EXPECT_EQ(s.webServerPort, 6969);
    EXPECT_EQ(s.webServerPassword, QString());
    EXPECT_EQ(s.channelsProcessingIntervalMs, 2000);
    EXPECT_EQ(s.vodProcessingIntervalMs, 2000);
    EXPECT_EQ(s.seriesProcessingIntervalMs, 2000);
    EXPECT_EQ(s.epgProcessingIntervalMs, 10000);
    EXPECT_EQ(s.updateChannel, QString());
}

TEST_F(GlobalsTest, SaveWritesEveryKeyAndLoadReadsThemBack)
{
    AppSettings changed;
    changed.networkCacheDurationMs = 8000;
    changed.allowPiP = false;
    changed.defaultSubtitleLanguage = QStringLiteral("German");
    changed.webServerPort = 7070;
    changed.webServerPassword = QStringLiteral("tops3cret");
    changed.updateChannel = QStringLiteral("beta");
    changed.epgProcessingIntervalMs = 1;
    globals->settings = changed;
    {
        test::StdoutCapture out;
        globals->saveAppSettings();
    }
    EXPECT_EQ(prefs.keys().size(), 16);
    for (const SettingRow& row : kSettingsTable)
        EXPECT_TRUE(prefs.contains(QString::fromUtf16(row.key)));

    // A new window reads what this one wrote.
    glaze::Preferences otherWindow(store);
    Globals other(clock, otherWindow);
    other.loadAppSettings();
    EXPECT_EQ(other.settings, changed);
}

TEST_F(GlobalsTest, SettingsLogNeverShowsTheWebServerPassword)
{
    globals->settings.webServerPassword = QStringLiteral("hunter2-web");
    test::StdoutCapture out;
    globals->saveAppSettings();
    globals->loadAppSettings();
    globals->settings.webServerPassword.clear();
    globals->saveAppSettings();
    const QString printed = out.take();
    EXPECT_FALSE(printed.contains(QStringLiteral("hunter2-web")));
    EXPECT_EQ(printed.count(QStringLiteral("  Web Server Password: (set)")), 1);
    EXPECT_EQ(printed.count(QStringLiteral("  Web Server Password: (auto-generate)")), 1);
    EXPECT_TRUE(printed.contains(QStringLiteral("  Web Server Port: 6969")));
    EXPECT_TRUE(printed.contains(QStringLiteral("  Update Channel: stable")));
    EXPECT_TRUE(printed.contains(QStringLiteral("  Network Cache: 5000 ms")));
}

TEST_F(GlobalsTest, TheWebServerPasswordIsMaskedInEveryLogLine)
{
    prefs.setString(QStringLiteral("web_server_password"), QStringLiteral("hunter2-web"));
    test::StdoutCapture out;
    globals->loadAppSettings();
    globals->logger().logI(QStringLiteral("web remote login with hunter2-web"));
    const QString printed = out.take();
    EXPECT_FALSE(printed.contains(QStringLiteral("hunter2-web"))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("web remote login with ****"))) << printed.toStdString();
}

struct UpdateChannelCase {
    const char* name;
    const char* stored;
    const char* loaded;
};

class UpdateChannelTest : public GlobalsTest, public testing::WithParamInterface<UpdateChannelCase> {};

TEST_P(UpdateChannelTest, OnlyBetaSurvives)
{
    prefs.setString(QStringLiteral("update_channel"), QString::fromUtf8(GetParam().stored));
    test::StdoutCapture out;
    globals->loadAppSettings();
    EXPECT_EQ(globals->settings.updateChannel, QString::fromUtf8(GetParam().loaded));
}

INSTANTIATE_TEST_SUITE_P(Cases, UpdateChannelTest,
                         testing::Values(UpdateChannelCase{"spacedCapitalBeta", " Beta ", "beta"},
                                         UpdateChannelCase{"stable", "stable", ""},
                                         UpdateChannelCase{"alpha", "alpha", ""}),
                         test::CaseName());

TEST_F(GlobalsTest, KeyOfAnotherTypeFallsBackToItsDefaultAndIsLogged)
{
    prefs.setString(QStringLiteral("web_server_port"), QStringLiteral("8080"));
    prefs.setInt(QStringLiteral("force_landscape_mode"), 0);
    prefs.setInt(QStringLiteral("network_cache_duration_ms"), 3000);
    test::StdoutCapture out;
    globals->loadAppSettings();
    EXPECT_EQ(globals->settings.webServerPort, 6969);
    EXPECT_TRUE(globals->settings.forceLandscapeMode);
    EXPECT_EQ(globals->settings.networkCacheDurationMs, 3000);
    const QString printed = out.take();
    EXPECT_TRUE(printed.contains(QStringLiteral("\"web_server_port\" holds a value of another type")));
    EXPECT_TRUE(printed.contains(QStringLiteral("\"force_landscape_mode\" holds a value of another type")));
}

TEST_F(GlobalsTest, FiltersLoadAndReload)
{
    prefs.setString(QStringLiteral("hidden_categories"), QStringLiteral("[1,2]"));
    prefs.setString(QStringLiteral("hidden_channels"), QStringLiteral(R"({"A":{"1":true}})"));
    globals->hiddenCategories = Json::parse(R"({"old":1})");
    {
        test::StdoutCapture out;
        globals->loadAppSettings();
    }
    EXPECT_EQ(globals->hiddenCategories, Json::object());
    EXPECT_EQ(globals->hiddenChannels.dump(), R"({"A":{"1":true}})");

    prefs.remove(QStringLiteral("hidden_channels"));
    prefs.setString(QStringLiteral("hidden_categories"), QStringLiteral(R"({"c":1})"));
    {
        test::StdoutCapture out;
        globals->loadAppSettings();  // absent: left as it was
    }
    EXPECT_EQ(globals->hiddenChannels.dump(), R"({"A":{"1":true}})");
    QString printed;
    {
        test::StdoutCapture out;
        globals->reloadFiltersFromPrefs();  // absent: emptied
        printed = out.take();
    }
    EXPECT_EQ(globals->hiddenChannels, Json::object());
    EXPECT_EQ(globals->hiddenCategories.dump(), R"({"c":1})");
    EXPECT_TRUE(printed.contains(QStringLiteral("Filters reloaded from the preferences store")));

    QStringList toasts;
    globals->logger().setToastSink([&](const QString& m, int) { toasts << m; });
    prefs.setString(QStringLiteral("hidden_categories"), QStringLiteral("{broken"));
    {
        test::StdoutCapture out;
        globals->reloadFiltersFromPrefs();
        printed = out.take();
    }
    EXPECT_EQ(toasts.size(), 1);
    EXPECT_TRUE(printed.contains(QStringLiteral("Reloading the filters failed: ")));
    EXPECT_EQ(globals->hiddenCategories.dump(), R"({"c":1})");
}

TEST_F(GlobalsTest, RegistrySaveLoadAndLogWithoutSecrets)
{
    putProvider(globals->pds, ProviderDetails{QStringLiteral("X"),
                                              QStringLiteral("http://srv"),
                                              QStringLiteral("xuser"),
                                              QStringLiteral("xpass-9"),
                                              {},
                                              {},
                                              false,
                                              true,
                                              true,
                                              {},
                                              true,
                                              true});
    putProvider(globals->pds, ProviderDetails{QStringLiteral("M"),
                                              {},
                                              {},
                                              {},
                                              QStringLiteral("http://lists/get.php?username=mu&password=mp"),
                                              QStringLiteral("http://guide/g.xml"),
                                              false,
                                              true,
                                              true,
                                              {},
                                              true,
                                              true});
    test::StdoutCapture out;
    globals->saveProviderDetails();
    const QString printed = out.take();
    for (const char* secret : {"xpass-9", "xuser", "get.php", "g.xml", "password=mp"}) {
        EXPECT_FALSE(printed.contains(QString::fromUtf8(secret))) << secret;
    }
    EXPECT_TRUE(printed.contains(QStringLiteral("saveProviderDetails: Successfully saved provider details.")));

    Globals other(clock, prefs);
    ASSERT_TRUE(other.loadProviderDetails());
    EXPECT_EQ(other.pds.keys(), (std::vector<QString>{QStringLiteral("X"), QStringLiteral("M")}));
    EXPECT_EQ(other.pds.find(QStringLiteral("X"))->details, globals->pds.find(QStringLiteral("X"))->details);
    EXPECT_TRUE(other.credentialMask().secrets().contains(QStringLiteral("xpass-9")));

    // A playlist address with its token in the path matches no generic rule: the window hides it whole in any line.
    putProvider(other.pds, ProviderDetails{QStringLiteral("T"),
                                           {},
                                           {},
                                           {},
                                           QStringLiteral("http://lists/tok-77Q/playlist.m3u"),
                                           {},
                                           false,
                                           true,
                                           true,
                                           {},
                                           true,
                                           true});
    other.refreshCredentialMask();
    test::StdoutCapture quoted;
    other.logger().logI(QStringLiteral("Caught error getting m3u: 404 for http://lists/tok-77Q/playlist.m3u"));
    const QString line = quoted.take();
    EXPECT_FALSE(line.contains(QStringLiteral("tok-77Q"))) << qPrintable(line);
    EXPECT_TRUE(line.contains(QStringLiteral("404 for ****"))) << qPrintable(line);
}

TEST_F(GlobalsTest, MalformedRegistryIsReportedAndKeptInStore)
{
    prefs.setString(QStringLiteral("providerDetails"), QStringLiteral("{not json"));
    test::StdoutCapture out;
    EXPECT_FALSE(globals->loadProviderDetails());
    EXPECT_TRUE(globals->pds.empty());
    EXPECT_EQ(prefs.getString(QStringLiteral("providerDetails")), QStringLiteral("{not json"));
}

TEST_F(GlobalsTest, MalformedRegistryIsLoggedWithoutQuotingItsPasswords)
{
    const QString stored = QStringLiteral(R"({"A":{"n":"A","u":"someone","p":"hunter2-pw" "url":"http://panel"}})");
    prefs.setString(QStringLiteral("providerDetails"), stored);
    test::StdoutCapture out;
    EXPECT_FALSE(globals->loadProviderDetails());
    const QString printed = out.take();
    EXPECT_TRUE(printed.contains(QStringLiteral("stored sources could not be read: providerDetails: not valid JSON")))
        << printed.toStdString();
    EXPECT_FALSE(printed.contains(QStringLiteral("hunter2"))) << printed.toStdString();
}

TEST_F(GlobalsTest, EmptyProviderDataKeepsSourceWithEmptyMaps)
{
    ProviderData& p = globals->p;
    p.cats[QStringLiteral("A")].insertOrAssign(QStringLiteral("1"), XCategory{QStringLiteral("1")});
    p.chans[QStringLiteral("A")][QStringLiteral("1")].push_back(XChannel{QStringLiteral("N"), 1});
    p.epgChans.insertOrAssign(QStringLiteral("g"), EpgChan{});
    globals->emptyProviderData(QStringLiteral("A"));
    for (bool present : {p.cats.contains(QStringLiteral("A")), p.chans.contains(QStringLiteral("A")),
                         p.vodCats.contains(QStringLiteral("A")), p.vodStreams.contains(QStringLiteral("A")),
                         p.seriesCats.contains(QStringLiteral("A")), p.seriesStreams.contains(QStringLiteral("A"))}) {
        EXPECT_TRUE(present);
    }
    EXPECT_TRUE(p.cats.find(QStringLiteral("A"))->empty());
    EXPECT_TRUE(p.chans.find(QStringLiteral("A"))->empty());
    EXPECT_EQ(p.epgChans.size(), 1);
}

TEST_F(GlobalsTest, CategoryIdByDisplayNameIgnoresCase)
{
    globals->p.vodCats[QStringLiteral("A")].insertOrAssign(
        QStringLiteral("7"), XCategory{QStringLiteral("7"), QStringLiteral("Sports"), 0, QStringLiteral("A")});
    EXPECT_EQ(globals->getCategoryIdByName(QStringLiteral("A"), QStringLiteral("SPORTS")), QStringLiteral("7"));
    EXPECT_EQ(globals->getCategoryIdByName(QStringLiteral("B"), QStringLiteral("SPORTS")), QString());
}

TEST_F(GlobalsTest, SmallHelpers)
{
    EXPECT_EQ(Globals::sanitizeSeriesId(Json()), QString());
    EXPECT_EQ(Globals::sanitizeSeriesId(Json("")), QString());
    EXPECT_EQ(Globals::sanitizeSeriesId(Json("0")), QString());
    EXPECT_EQ(Globals::sanitizeSeriesId(Json(123)), QStringLiteral("123"));
    EXPECT_FALSE(Globals::isValidSeriesId(std::nullopt));

    globals->currentRequireLocalProxy = true;
    globals->currentRequireAuthHeaders = true;
    globals->currentPlaybackHeaderOverrides.insertOrAssign(QStringLiteral("X"), QStringLiteral("y"));
    globals->resetPlaybackRequirements();
    EXPECT_FALSE(globals->currentRequireLocalProxy || globals->currentRequireAuthHeaders);
    EXPECT_TRUE(globals->currentPlaybackHeaderOverrides.empty());
    EXPECT_EQ(
        globals->receivedDataChunks.keys(),
        (std::vector<QString>{QStringLiteral("providers"), QStringLiteral("categories"), QStringLiteral("channels"),
                              QStringLiteral("series"), QStringLiteral("vod"), QStringLiteral("epg")}));
    EXPECT_EQ(globals->currentStreamId, -1);
}

}  // namespace
}  // namespace korvid
