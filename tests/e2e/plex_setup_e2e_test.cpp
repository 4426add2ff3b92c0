// A user with a playlist links a Plex server by keys only: the real korvid under a private X server, the Plex
// account service and a media server as stand-ins on 127.0.0.1 (the run-time variable points the app at the
// service). The menu's "Add Provider" chooser opens the Plex wizard; "Generate PIN" shows the code, which the test
// links at the stand-in as a user would on the link page; the server is discovered, its address tested, the films and
// series ticked by default are saved, and the menu then lists the server under "Plex Linked Servers", whose row
// opens its collections dialog.
#include "tests/e2e/key_driven_test.h"
#include "tests/e2e/source_preferences.h"
#include "tests/peers/playlist_host.h"
#include "tests/peers/plex_peers.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace {

using namespace korvid::test::keys;
using Json = nlohmann::ordered_json;

constexpr int kScreenWidth = 1600;
constexpr int kScreenHeight = 900;

using PlexSetupEndToEnd = korvid::test::KeyDrivenTest<kScreenWidth, kScreenHeight>;

TEST_F(PlexSetupEndToEnd, ANewUserLinksAPlexServerByKeys)
{
    korvid::peers::PlaylistHostOptions options;
    options.entries = 2;
    korvid::peers::PlaylistHost host(options);
    host.start();
    korvid::peers::PlexAccountService account;
    account.start();
    korvid::peers::PlexMediaServer media{"server-1"};
    media.start();
    account.setReply("/api/v2/home/users", R"({"users":[]})");
    account.setReply(
        "/api/v2/resources",
        Json::array({Json{{"name", "Office"},
                          {"clientIdentifier", "server-1"},
                          {"provides", "server"},
                          {"owned", true},
                          {"connections", Json::array({Json{{"uri", media.baseUrl()}, {"local", true}}})}}})
            .dump());
    media.setReply("/library/sections", R"({"MediaContainer":{"Directory":[{"key":"1","title":"Films","type":"movie"},)"
                                        R"({"key":"2","title":"Series","type":"show"}]}})");

    const QString home = korvid::test::sandboxRoot() + QStringLiteral("/e2e-plex-setup");
    QDir(home).removeRecursively();
    ASSERT_TRUE(korvid::test::KorvidSession::writePreferences(
        home, korvid::test::preferencesWith(
                  {korvid::test::playlistSource(QStringLiteral("List"), QString::fromStdString(host.playlistUrl()))})));
    const QString artifacts = QStringLiteral(E2E_ARTIFACT_DIR);
    QDir().mkpath(artifacts);
    QProcessEnvironment env = korvid::test::korvidEnvironment(display, home);
    env.insert(QStringLiteral("KORVID_PLEX_ACCOUNT_SERVICE"), QString::fromStdString(account.baseUrl()));
    const std::optional<xcb_window_t> window = korvid.startOnMainScreen(env);
    ASSERT_TRUE(window) << korvid.log();
    const auto shot = [&](const QString& name) {
        korvid.grabSettled(*window).save(artifacts + QStringLiteral("/") + name + QStringLiteral(".png"));
    };

    // The menu's "Add Provider" row above the source opens the chooser; "Plex" is its fifth row.
    korvid.tap(kRight);
    korvid.pause(1200);
    korvid.taps(kUp, 1);
    korvid.tap(kReturn);
    korvid.pause(1500);
    korvid.taps(kDown, 4, 200);
    korvid.tap(kReturn);
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("AppMenuActions: Navigating to PlexSetup"))) << korvid.log();
    korvid.pause(1500);
    shot(QStringLiteral("plex_setup_wizard"));

    // "Generate PIN" has the keys; the code shows and is polled until the test links it.
    korvid.tap(kReturn);
    ASSERT_TRUE(korvid::test::waitUntil([&] { return account.countRequests("/api/v2/pins") == 1; }, 20000))
        << korvid.log();
    korvid.pause(800);
    shot(QStringLiteral("plex_setup_pin"));
    account.linkPin("e2e-linked-token");
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("[Plex] Setup wizard step: Select Server"), 20000)) << korvid.log();
    ASSERT_TRUE(korvid::test::waitUntil([&] { return account.countRequests("/api/v2/resources") == 1; }, 20000))
        << korvid.log();
    korvid.pause(1200);
    shot(QStringLiteral("plex_setup_servers"));

    // Next tests the address, Next again loads the collections with films and series ticked, Next, Save & Finish.
    korvid.tap(kReturn);
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("[Plex] Setup wizard step: Test Connection"))) << korvid.log();
    ASSERT_TRUE(korvid::test::waitUntil([&] { return media.countRequests("/identity") >= 1; }, 20000)) << korvid.log();
    korvid.pause(1200);
    korvid.tap(kReturn);
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("[Plex] Loaded 2 collection(s) from Office"))) << korvid.log();
    korvid.pause(1200);
    shot(QStringLiteral("plex_setup_collections"));
    korvid.tap(kReturn);
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("[Plex] Setup wizard step: Save"))) << korvid.log();
    korvid.pause(800);
    korvid.tap(kReturn);
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("[Plex] Saved 2 collection(s) for Office"))) << korvid.log();
    korvid.pause(1500);

    // The menu lists the linked server.
    korvid.tap(kRight);
    korvid.pause(1500);
    shot(QStringLiteral("plex_setup_menu"));

    // Its row, below the source's, closes the menu and opens the server's collections dialog.
    korvid.tap(kDown);
    korvid.pause(400);
    korvid.tap(kReturn);
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("[Plex] _showPlexServerActions called for: Office · Plex")))
        << korvid.log();
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("[Plex] SUCCESS! Fetched 2 sections"))) << korvid.log();
    korvid.pause(1200);
    shot(QStringLiteral("plex_setup_collections_dialog"));
    korvid.stop();

    QFile stored(korvid::test::KorvidSession::preferencesPath(home));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    const QByteArray text = stored.readAll();
    EXPECT_TRUE(text.contains("Films|movie")) << text.toStdString();
    EXPECT_TRUE(text.contains("Series|show")) << text.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(text).object().value(QStringLiteral("plex.auth.token")).toString(),
              QStringLiteral("e2e-linked-token"));
    EXPECT_FALSE(korvid.out().contains(QStringLiteral("e2e-linked-token"))) << "the token reached the output";
}

}  // namespace
