// A new user with an Xtream panel links a Plex server and uses it by keys only: the real korvid under a private X
// server, real libVLC, the Plex account service and a media server as stand-ins on 127.0.0.1 (the run-time variable
// points the app at the service). The menu's "Add Provider" chooser opens the Plex wizard; "Generate PIN" shows the
// code, which the test links at the stand-in as a user would on the link page; the server is discovered, its address
// tested, its Live TV ticked beside the films and series ticked by default, and all three saved. The browser then
// lists the server's sections: the films' "All Items" shows their posters, and a film plays with timeline reports to
// the server. Back in the browser, the Live TV row opens the channels, and a channel's "Play Live" tunes it, plays it
// and enters it in the history once. Last, the menu's row of the server opens its collections dialog. Neither the
// account's nor the server's token reaches korvid's output.
#include "tests/support/flat_png.h"
#include "tests/e2e/frame_samples.h"
#include "tests/e2e/key_driven_test.h"
#include "tests/e2e/panel_stand_ins.h"
#include "tests/e2e/plex_stand_ins.h"
#include "tests/e2e/plex_wizard_keys.h"
#include "tests/e2e/source_preferences.h"
#include "tests/peers/media_origin.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace korvid::test::keys;
using korvid::peers::MediaOrigin;
using korvid::peers::PlexMediaServer;

constexpr int kScreenWidth = 1600;
constexpr int kScreenHeight = 900;
constexpr int kFilmSeconds = 120;
// The posters' colour, which no other part of the screens shows.
constexpr QRgb kPosterColour = 0x20C040;
const QString kAccountToken = QStringLiteral("e2e-account-token-K4");
const std::string kServerToken = "e2e-server-token-P8";
const QString kWizardFocus = korvid::test::PlexWizardKeys::kFocus;
const QString kDrawerFocus = QStringLiteral("RightDrawerView: focus on ");
const QString kPlaying = QStringLiteral("NativeAppCommunication: the player is playing");

class PlexSetupEndToEnd : public korvid::test::KeyDrivenTest<kScreenWidth, kScreenHeight> {
protected:
    // What korvid said last after `prefix`, to the end of that line: the control that has the keys.
    [[nodiscard]] QString lastSaid(const QString& prefix) const { return korvid::test::lastSaid(korvid.out(), prefix); }

    // Waits until korvid said nothing more after `prefix` for a moment: a screen that opens may move its first
    // focus on once more. False when it kept moving for `timeoutMs`.
    [[nodiscard]] bool focusSettled(const QString& prefix, int timeoutMs = 30000)
    {
        qsizetype said = -1;
        return korvid::test::waitUntil(
            [&] {
                const qsizetype now = korvid.out().count(prefix);
                const bool quiet = now == said;
                said = now;
                korvid.pause(700);
                return quiet && korvid.out().count(prefix) == now;
            },
            timeoutMs);
    }

    // Taps `key` until korvid says, after `prefix`, that `target` has the keys; each tap waits for focus to move.
    [[nodiscard]] bool moveFocusTo(std::uint32_t key, const QString& prefix, const QString& target)
    {
        for (int step = 0; step < 8 && lastSaid(prefix) != target; ++step) {
            if (!korvid.tapUntil(key, prefix))
                return false;
        }
        return lastSaid(prefix) == target;
    }

    void shot(xcb_window_t window, const QString& name, const QImage& before = {})
    {
        korvid.grabSettled(window, before).save(QStringLiteral(E2E_ARTIFACT_DIR "/") + name + QStringLiteral(".png"));
    }
};

// The Plex stand-ins' server: films (four with posters, each playing `filmFile`), series and a DVR of three
// channels whose stream is the origin's HLS.
void stockServer(korvid::test::PlexStandIns& plex, const std::string& filmFile, const std::string& channelPlaylist)
{
    PlexMediaServer& media = plex.media;
    media.setReply("/library/sections", R"({"MediaContainer":{"Directory":[{"key":"1","title":"Films","type":"movie"},)"
                                        R"({"key":"2","title":"Series","type":"show"}]}})");
    media.setMovies("1",
                    {{"101", "Aurora", kFilmSeconds * 1000},
                     {"102", "Basalt", kFilmSeconds * 1000},
                     {"103", "Cinder", kFilmSeconds * 1000},
                     {"104", "Dune Sea", kFilmSeconds * 1000}},
                    korvid::test::pngOf(QColor(kPosterColour), {200, 300}));
    media.setPartFile(filmFile);
    media.setShow(korvid::peers::PlexShow{});
    plex.serveLiveTv(channelPlaylist);
}

std::size_t tunes(const PlexMediaServer& media)
{
    const std::vector<korvid::peers::PeerRequest> requests = media.requests();
    return static_cast<std::size_t>(std::count_if(requests.begin(), requests.end(), [](const auto& request) {
        return request.path.size() > 5 && request.path.ends_with("/tune");
    }));
}

bool reportedPlaying(const PlexMediaServer& media, const std::string& ratingKey)
{
    const std::vector<korvid::peers::PlexTimelineReport> reports = media.timelineReports();
    return std::any_of(reports.begin(), reports.end(),
                       [&](const auto& report) { return report.state == "playing" && report.ratingKey == ratingKey; });
}

TEST_F(PlexSetupEndToEnd, ANewUserLinksAPlexServerWatchesAFilmAndAChannelByKeys)
{
    const QString home = korvid::test::sandboxRoot() + QStringLiteral("/e2e-plex-setup");
    QDir(home).removeRecursively();
    korvid::peers::XtreamPanelOptions panel;
    panel.sizes.channels = 2;
    korvid::test::PanelStandIns peers(home, panel);
    korvid::test::PlexStandIns plex(kServerToken);
    PlexMediaServer& media = plex.media;
    const std::string filmFile = (home + QStringLiteral("/film.mp4")).toStdString();
    MediaOrigin::writePatternMovie(filmFile, kFilmSeconds);
    stockServer(plex, filmFile, peers.origin.hlsPlaylistWithAbsoluteSegments(30));

    QDir().mkpath(QStringLiteral(E2E_ARTIFACT_DIR));
    ASSERT_TRUE(
        korvid::test::KorvidSession::writePreferences(home, korvid::test::preferencesWith({peers.source(false)})));
    std::optional<QProcessEnvironment> env = korvid::test::KorvidSession::nullAudioEnvironment(display, home);
    ASSERT_TRUE(env);
    plex.pointAtAccountService(*env);
    const std::optional<xcb_window_t> window = korvid.startOnMainScreen(*env);
    ASSERT_TRUE(window) << korvid.log();

    // Right opens the menu; "Add Provider" above the source opens the chooser, whose fifth row is "Plex".
    ASSERT_TRUE(korvid.tapUntil(kRight, kDrawerFocus)) << korvid.log();
    ASSERT_TRUE(focusSettled(kDrawerFocus)) << korvid.log();
    ASSERT_TRUE(moveFocusTo(kUp, kDrawerFocus, QStringLiteral("Add Provider"))) << korvid.log();
    ASSERT_TRUE(korvid.tapUntil(kReturn, QStringLiteral("AppMenuActions: Add Provider dialog shown"))) << korvid.log();
    korvid.taps(kDown, 4, 300);
    ASSERT_TRUE(korvid.tapUntil(kReturn, QStringLiteral("AppMenuActions: Navigating to PlexSetup"))) << korvid.log();
    ASSERT_TRUE(korvid.out().contains(QStringLiteral("Plex selected - closing dialog"))) << korvid.log();

    // "Generate PIN" has the keys; the code shows and is polled until the test links it. The server's address is
    // tested and its collections load: Live TV first and unticked, films and series ticked.
    korvid::test::PlexWizardKeys wizard(korvid, plex);
    ASSERT_TRUE(wizard.askForPin()) << korvid.log();
    shot(*window, QStringLiteral("plex_setup_pin"));
    ASSERT_TRUE(wizard.linkAndLoadCollections(kAccountToken.toStdString())) << korvid.log();
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("[Plex] Loaded 3 collection(s) from Office"), 60000)) << korvid.log();
    ASSERT_TRUE(korvid::test::waitUntil([&] { return wizard.focused() == u"WizardNext"; }, 60000)) << korvid.log();
    const QString liveTvBox = QStringLiteral("Collection___plex_live_tv__");
    ASSERT_TRUE(moveFocusTo(kUp, kWizardFocus, liveTvBox)) << korvid.log();
    ASSERT_TRUE(korvid.tapUntil(kReturn, kWizardFocus + liveTvBox)) << korvid.log();
    shot(*window, QStringLiteral("plex_setup_collections"));
    for (int step = 0; step < 6 && lastSaid(kWizardFocus) != u"WizardNext" && lastSaid(kWizardFocus) != u"WizardBack";
         ++step) {
        ASSERT_TRUE(korvid.tapUntil(kDown, kWizardFocus)) << korvid.log();
    }
    ASSERT_TRUE(moveFocusTo(kRight, kWizardFocus, QStringLiteral("WizardNext"))) << korvid.log();
    ASSERT_TRUE(wizard.save(3)) << korvid.log();

    // Left: the browser lists the server's sections after the panel's channels. The films' "All Items" shows the
    // posters.
    ASSERT_TRUE(korvid.openSourceColumn()) << korvid.log();
    ASSERT_TRUE(korvid.browserTap(kDown)) << korvid.log();
    const QImage sections = korvid.grabSettled(*window);
    sections.save(QStringLiteral(E2E_ARTIFACT_DIR "/plex_setup_sections.png"));
    ASSERT_TRUE(korvid.browserTap(kRight)) << korvid.log();
    ASSERT_TRUE(korvid.browserTap(kRight)) << korvid.log();
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("=== Opening Plex grid for Films - all ==="), 30000)) << korvid.log();
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("Successfully loaded items. Total in list: 4"), 60000))
        << korvid.log();
    ASSERT_TRUE(
        korvid::test::waitUntil([&] { return media.countRequests(PlexMediaServer::posterPath("104")) >= 1; }, 60000))
        << korvid.log();
    const QImage grid = korvid.grabWhen(*window, [](const QImage& image) {
        return korvid::test::colourShare(image, image.rect(), kPosterColour, kPosterColour) > 0.05;
    });
    grid.save(QStringLiteral(E2E_ARTIFACT_DIR "/plex_setup_grid.png"));
    EXPECT_GT(korvid::test::colourShare(grid, grid.rect(), kPosterColour, kPosterColour), 0.05)
        << "the grid shows no posters";
    // The posters are asked with the server's own token, never the account's.
    for (const korvid::peers::PeerRequest& request : media.requests()) {
        if (request.path.ends_with("/thumb/poster")) {
            EXPECT_EQ(request.param("X-Plex-Token"), kServerToken) << request.target;
        }
    }

    // Return on the first film opens its details, whose "Play" has the keys: the film plays under the grid, and the
    // server hears of it.
    ASSERT_TRUE(korvid.tapUntil(kReturn, QStringLiteral("=== Opening details for: Aurora ==="))) << korvid.log();
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("Fetched enriched item details"), 30000)) << korvid.log();
    const qsizetype playedBefore = korvid.out().count(kPlaying);
    ASSERT_TRUE(korvid.tapUntil(kReturn, QStringLiteral("=== Plex Playback ==="))) << korvid.log();
    ASSERT_TRUE(korvid.waitForMoreOf(kPlaying, playedBefore, 60000)) << korvid.log();
    ASSERT_TRUE(korvid::test::waitUntil([&] { return reportedPlaying(media, "101"); }, 60000)) << korvid.log();

    // Back closes the grid over the film, which then fills the window.
    const auto showsPattern = [](const QImage& image) {
        const QRect middle(image.width() / 4, image.height() / 4, image.width() / 2, image.height() / 2);
        return korvid::test::colourShare(image, middle, MediaOrigin::kTestPatternLeft, MediaOrigin::kTestPatternRight) >
               0.5;
    };
    QImage film;
    ASSERT_TRUE(korvid.tapUntil(kEscape, [&] {
        korvid.pause(250);
        film = display.grab(*window);
        return showsPattern(film);
    })) << korvid.log();
    film.save(QStringLiteral(E2E_ARTIFACT_DIR "/plex_setup_film.png"));

    // Left: the browser again; the Live TV row opens the server's channels.
    ASSERT_TRUE(korvid.openSourceColumn()) << korvid.log();
    ASSERT_TRUE(korvid.browserTaps(kDown, 3)) << korvid.log();
    ASSERT_TRUE(korvid.browserTap(kRight)) << korvid.log();
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("[PlexLiveTvPanel] State updated successfully"), 60000))
        << korvid.log();
    shot(*window, QStringLiteral("plex_setup_live_tv"));

    // Return on the first channel opens its sheet; "Play Live" tunes the channel, which plays.
    ASSERT_TRUE(korvid.tapUntil(kReturn, QStringLiteral("[PlexLiveTvPanel] Opening the channel sheet of ")))
        << korvid.log();
    const qsizetype liveBefore = korvid.out().count(kPlaying);
    ASSERT_TRUE(korvid.tapUntil(kReturn, [&] { return tunes(media) >= 1; })) << korvid.log();
    ASSERT_TRUE(korvid.waitForMoreOf(kPlaying, liveBefore, 60000)) << korvid.log();
    const QImage channel = korvid.grabWhen(*window, showsPattern, 30000);
    channel.save(QStringLiteral(E2E_ARTIFACT_DIR "/plex_setup_channel.png"));
    EXPECT_TRUE(showsPattern(channel)) << "no picture of the channel";
    EXPECT_EQ(tunes(media), 1U);
    const QString preferences = korvid::test::KorvidSession::preferencesPath(home);
    QJsonArray plexEntries;
    ASSERT_TRUE(korvid::test::waitUntil(
        [&] {
            plexEntries = {};
            for (const QJsonValue entry : korvid::test::storedList(preferences, QStringLiteral("channel_history_full")))
                if (entry.toObject().value(QStringLiteral("c")).toString() == u"plex_live")
                    plexEntries.append(entry);
            return !plexEntries.isEmpty();
        },
        30000))
        << korvid.log();
    ASSERT_EQ(plexEntries.size(), 1);
    EXPECT_EQ(
        plexEntries[0].toObject().value(QStringLiteral("x")).toObject().value(QStringLiteral("category_id")).toString(),
        QStringLiteral("plex_live|server-1|dvr-1"));

    // Right: the menu lists the server, whose row opens its collections dialog.
    ASSERT_TRUE(korvid.tapUntil(kRight, kDrawerFocus)) << korvid.log();
    ASSERT_TRUE(focusSettled(kDrawerFocus)) << korvid.log();
    ASSERT_TRUE(moveFocusTo(kDown, kDrawerFocus, QStringLiteral("Office · Plex"))) << korvid.log();
    ASSERT_TRUE(korvid.tapUntil(kReturn, QStringLiteral("[Plex] _showPlexServerActions called for: Office · Plex")))
        << korvid.log();
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("[Plex] SUCCESS! Fetched 2 sections"), 60000)) << korvid.log();
    shot(*window, QStringLiteral("plex_setup_collections_dialog"));
    korvid.stop();
    peers.origin.stop();

    EXPECT_EQ(korvid::test::storedValue(preferences, QStringLiteral("plex.auth.token")).toString(), kAccountToken);
    const QString linked = korvid::test::storedValue(preferences, QStringLiteral("plex.providers")).toString();
    for (const char* section : {"Films|movie", "Series|show", "Live TV|livetv"})
        EXPECT_TRUE(linked.contains(QLatin1String(section))) << section << " is not saved: " << linked.toStdString();
    EXPECT_FALSE(korvid.out().contains(kAccountToken)) << "the account's token reached the output";
    EXPECT_FALSE(korvid.out().contains(QString::fromStdString(kServerToken)))
        << "the server's token reached the output";
}

}  // namespace
