// A new user adds an Xtream source by keys only: the real korvid under a private X server with empty preferences
// and fresh XDG folders. The first-run screen's "XStream API" card opens the form; the stand-in panel's address,
// user and a wrong password go in through the text dialogs; Test reports the refusal, the right password makes it
// pass, Save stores the source and the catalogue loads the panel's channels, movies and series.
#include "tests/e2e/frame_samples.h"
#include "tests/e2e/key_driven_test.h"
#include "tests/e2e/source_preferences.h"
#include "tests/e2e/x_typist.h"
#include "tests/peers/playlist_host.h"
#include "tests/peers/tuner_discover_peer.h"
#include "tests/peers/tuner_web_peer.h"
#include "tests/peers/xtream_panel.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using namespace korvid::test::keys;
using korvid::test::leftPartChange;
using korvid::test::storedSource;

constexpr int kScreenWidth = 1600;
constexpr int kScreenHeight = 900;

// The real korvid for a new user: empty preferences and fresh XDG folders under a private X server, with keys
// and typing through XTEST.
class NewUser : public korvid::test::KeyDrivenTest<kScreenWidth, kScreenHeight> {
protected:
    ~NewUser() override
    {
        if (window && korvid.process().state() == QProcess::Running) {
            display.requestClose(*window);
            (void)korvid.waitForExit(20000);
        }
    }

    // Starts korvid and waits for the first-run screen; saves its picture as <name>_first_run.png.
    void startOnFirstRun(const QString& name)
    {
        const QString home = korvid::test::sandboxRoot() + QStringLiteral("/e2e-") + name;
        QDir(home).removeRecursively();
        QDir().mkpath(home);
        preferencesPath = korvid::test::KorvidSession::preferencesPath(home);
        QDir().mkpath(artifacts);
        ASSERT_TRUE(korvid.start(korvid::test::korvidEnvironment(display, home)));
        window = korvid.waitForWindow(QStringLiteral("Korvid"));
        ASSERT_TRUE(window) << korvid.log();
        ASSERT_TRUE(korvid.waitForLog(QStringLiteral("No providers found, setting bodyWidget to FirstTime."), 60000))
            << korvid.log();
        korvid.focus(*window, 1500);
        shot(name + QStringLiteral("_first_run"));
    }

    // Opens the focused text row's dialog, clears `erase` characters, types and submits.
    void enterText(const QString& text, int erase = 0)
    {
        korvid.tap(kReturn);
        korvid.pause(500);
        korvid.taps(kBackSpace, erase, 150);
        typist.type(text);
        korvid.pause(200);
        korvid.tap(kReturn);
        korvid.pause(500);
    }
    // Down to the next text row, then enterText.
    void enterTextBelow(const QString& text)
    {
        korvid.tap(kDown);
        korvid.pause(150);
        enterText(text);
    }
    // From a text row, Down `rows` times to Save, then Right to Test beside it, which Return presses.
    void pressTest(int rows)
    {
        korvid.taps(kDown, rows, 150);
        korvid.tap(kRight);
        korvid.pause(150);
        korvid.tap(kReturn);
    }
    // From Test: Left back to Save, which Return presses.
    void pressSave()
    {
        korvid.tap(kLeft);
        korvid.pause(150);
        korvid.tap(kReturn);
    }
    QImage shot(const QString& name)
    {
        QImage image = display.grab(*window);
        image.save(artifacts + u'/' + name + QStringLiteral(".png"));
        return image;
    }
    QString finish()
    {
        display.requestClose(*window);
        (void)korvid.waitForExit(20000);
        return korvid.out();
    }

    korvid::test::Typist typist{display.connection()};
    std::optional<xcb_window_t> window;
    QString preferencesPath;
    const QString artifacts = QStringLiteral(E2E_ARTIFACT_DIR);
};

TEST_F(NewUser, AddsAnXtreamSourceByKeys)
{
    korvid::peers::XtreamPanelOptions options;
    options.sizes.channels = 12;
    options.sizes.categories = 2;
    options.sizes.movies = 6;
    options.sizes.series = 4;
    options.account.username = "viewer";
    options.account.password = "s3cret";
    korvid::peers::XtreamPanel panel(options);
    const QString baseUrl = QString::fromStdString(panel.start());  // "http://127.0.0.1:<port>"
    startOnFirstRun(QStringLiteral("add_source"));
    if (HasFatalFailure())
        return;

    // Right reaches the "M3U Playlist" card, Right again "XStream API"; Return opens the form on its name row.
    korvid.taps(kRight, 2, 150);
    korvid.tap(kReturn);
    korvid.pause(1200);
    enterText(QStringLiteral("Panel"));
    enterTextBelow(baseUrl);
    enterTextBelow(QStringLiteral("viewer"));
    enterTextBelow(QStringLiteral("wr0ngpw"));

    // Five ticks, then Save.
    pressTest(6);
    ASSERT_TRUE(
        korvid.waitForLog(QStringLiteral("showToastLong: Invalid username or password, authentication failed.")))
        << korvid.log();
    korvid.pause(300);
    shot(QStringLiteral("add_source_test_refused"));

    // Back to Save, then up over the five ticks to the password row.
    korvid.tap(kLeft);
    korvid.pause(150);
    korvid.taps(kUp, 6, 150);
    enterText(QStringLiteral("s3cret"), 7);
    pressTest(6);
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("showToastShort: Testing of provider worked!"))) << korvid.log();
    korvid.pause(300);
    shot(QStringLiteral("add_source_form"));

    pressSave();
    ASSERT_TRUE(korvid.waitForLog(
        QStringLiteral("showToastLong: XStream provider \"Panel\" saved Provider verified. Loading data...")))
        << korvid.log();
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("processCategories (categories_full): Future completed"), 90000))
        << korvid.log();
    korvid.pause(800);
    shot(QStringLiteral("add_source_saved"));

    const QJsonObject stored = storedSource(preferencesPath, QStringLiteral("Panel"));
    EXPECT_EQ(stored.value(QStringLiteral("url")).toString(), baseUrl + u'/');
    EXPECT_EQ(stored.value(QStringLiteral("u")).toString(), QStringLiteral("viewer"));
    EXPECT_EQ(stored.value(QStringLiteral("p")).toString(), QStringLiteral("s3cret"));
    EXPECT_EQ(stored.value(QStringLiteral("3")).toString(), QString());
    EXPECT_FALSE(stored.value(QStringLiteral("m")).toBool());

    // The form closed on the first-run screen; Back now leaves it for the main view, where Left opens the browser
    // with the panel's catalogue.
    korvid.tap(kEscape);
    korvid.pause(800);
    const QImage video = display.grab(*window);
    korvid.tap(kLeft);
    korvid.pause(1500);
    const QImage browser = shot(QStringLiteral("add_source_browser"));
    EXPECT_GT(leftPartChange(video, browser), 0.1) << "Left did not open the browser over the main view";

    const QString printed = finish();
    EXPECT_GT(panel.countRequests("get_live_streams"), 0u) << "the catalogue did not load the channels";
    EXPECT_GT(panel.countRequests("get_vod_streams"), 0u) << "the catalogue did not load the movies";
    EXPECT_GT(panel.countRequests("get_series"), 0u) << "the catalogue did not load the series";
    EXPECT_FALSE(printed.contains(QStringLiteral("s3cret"))) << "the password reached the output";
    EXPECT_FALSE(printed.contains(QStringLiteral("wr0ngpw"))) << "the password reached the output";
    EXPECT_FALSE(printed.contains(QStringLiteral("viewer"))) << "the user name reached the output";
}

TEST_F(NewUser, AddsAnM3uPlaylistByKeys)
{
    korvid::peers::PlaylistHostOptions options;
    options.entries = 8;
    options.groups = 2;
    korvid::peers::PlaylistHost host(options);
    host.start();
    const QString playlist = QString::fromStdString(host.playlistUrl()) + QStringLiteral("?password=hushhush");
    startOnFirstRun(QStringLiteral("add_m3u"));
    if (HasFatalFailure())
        return;

    // Right reaches the "M3U Playlist" card; Return opens its form on the name row.
    korvid.tap(kRight);
    korvid.pause(150);
    korvid.tap(kReturn);
    korvid.pause(1200);
    enterText(QStringLiteral("List"));
    enterTextBelow(playlist);
    // Guide address, three ticks, then Save.
    pressTest(5);
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("showToastShort: Test on List worked!"))) << korvid.log();
    korvid.pause(300);
    shot(QStringLiteral("add_m3u_form"));
    pressSave();
    ASSERT_TRUE(
        korvid.waitForLog(QStringLiteral("showToastLong: M3U provider \"List\" saved URL verified. Loading data...")))
        << korvid.log();
    korvid.pause(800);
    shot(QStringLiteral("add_m3u_saved"));
    const QJsonObject stored = storedSource(preferencesPath, QStringLiteral("List"));
    EXPECT_EQ(stored.value(QStringLiteral("3")).toString(), playlist);
    EXPECT_EQ(stored.value(QStringLiteral("x")).toString(), QString()) << "a guide left as http:// is none";
    EXPECT_FALSE(finish().contains(QStringLiteral("hushhush"))) << "the playlist's password reached the output";
}

// A user with a playlist adds a network tuner from the menu's chooser: a name and the tuner's address typed, Save.
// The stand-in tuner answers the discover request on 127.0.0.1 (the test-only variables map its fixed ports and
// make loopback the only network), the saved record takes its device id and the browser lists its lineup.
TEST_F(NewUser, AddsANetworkTunerFromTheChooser)
{
    korvid::peers::PlaylistHostOptions options;
    options.entries = 4;
    korvid::peers::PlaylistHost host(options);
    host.start();
    korvid::peers::TunerDiscoverPeer discover;
    const int discoverPort = discover.start();
    korvid::peers::TunerWebPeer tuner;
    const QString tunerBase = QString::fromStdString(tuner.startDevice());
    tuner.setGuide(korvid::peers::TunerWebPeer::guideBody(3, 6));

    const QString home = korvid::test::sandboxRoot() + QStringLiteral("/e2e-add_tuner");
    QDir(home).removeRecursively();
    ASSERT_TRUE(korvid::test::KorvidSession::writePreferences(
        home, korvid::test::preferencesWith(
                  {korvid::test::playlistSource(QStringLiteral("List"), QString::fromStdString(host.playlistUrl()))})));
    preferencesPath = korvid::test::KorvidSession::preferencesPath(home);
    QDir().mkpath(artifacts);
    QProcessEnvironment env = korvid::test::korvidEnvironment(display, home);
    env.insert(QStringLiteral("KORVID_TUNER_PORTS"),
               QStringLiteral("127.0.0.1:65001=%1,127.0.0.1:80=%2").arg(discoverPort).arg(tuner.port()));
    env.insert(QStringLiteral("KORVID_TUNER_NETWORKS"), QStringLiteral("127.0.0.1/32"));
    env.insert(QStringLiteral("KORVID_TUNER_GUIDE_SERVICE"), tunerBase);
    window = korvid.startOnMainScreen(env);
    ASSERT_TRUE(window) << korvid.log();

    // The menu's "Add Provider" row above the source opens the chooser; "HDHomeRun Tuner" is its third row.
    ASSERT_TRUE(korvid.openMenu()) << korvid.log();
    korvid.taps(kUp, 1);
    shot(QStringLiteral("add_tuner_menu"));
    korvid.tap(kReturn);
    korvid.pause(1500);
    korvid.taps(kDown, 2, 200);
    shot(QStringLiteral("add_tuner_chooser"));
    korvid.tap(kReturn);
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("AppMenuActions: Navigating to AddHomerun"))) << korvid.log();
    korvid.pause(1200);
    enterText(QStringLiteral("Den"));
    enterTextBelow(QStringLiteral("127.0.0.1"));
    shot(QStringLiteral("add_tuner_form"));
    // Past the enabled tick to Save.
    korvid.taps(kDown, 2, 150);
    korvid.tap(kReturn);
    ASSERT_TRUE(
        korvid.waitForLog(QStringLiteral("showToastLong: HDHomeRun provider \"Den\" saved Device discovery pending.")))
        << korvid.log();
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("homerun Den legacy: false -- 3"), 30000)) << korvid.log();
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("Got HDHomerun guide data for Den"), 30000)) << korvid.log();
    EXPECT_FALSE(discover.datagrams().empty()) << "no discover request reached the stand-in";
    EXPECT_EQ(tuner.countRequests("/discover.json"), 1u) << "the typed address and the reply are one device";
    ASSERT_TRUE(korvid::test::waitUntil(
        [&] {
            return storedSource(preferencesPath, QStringLiteral("Den")).value(QStringLiteral("h")).toString() ==
                   QStringLiteral("1050ABCD");
        },
        10000))
        << "the saved record did not take the device's id";
    EXPECT_EQ(storedSource(preferencesPath, QStringLiteral("HDHomeRun DUO 1050ABCD")), QJsonObject())
        << "the device got a second record";

    // The browser lists the tuner's lineup under the new source, the second of the source column.
    ASSERT_TRUE(korvid.openChannels(1)) << korvid.log();
    korvid.pause(800);
    shot(QStringLiteral("add_tuner_channels"));
    const qsizetype from = korvid.out().size();
    korvid.tap(kReturn);
    const QRegularExpression launch(
        QStringLiteral("ListLevels: launchVideo source=Den category=\\S+ channel=1\\.1 - Channel 1"));
    EXPECT_TRUE(korvid::test::waitUntil([&] { return launch.match(korvid.out(), from).hasMatch(); }, 20000))
        << korvid.log();
    finish();
}

}  // namespace
