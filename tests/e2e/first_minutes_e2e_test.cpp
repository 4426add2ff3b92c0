// A new user's first minutes with only a Plex server, at korvid's own 1280×720 window: the real korvid under a
// private X server with an empty profile, real libVLC, the Plex account service and a media server as stand-ins on
// 127.0.0.1. The first-run screen's five cards read whole (each card's title read back from the screen by OCR);
// the "Plex" card opens the wizard, which links the server and saves its films and series. Back then leaves the
// first-run screen, the browser lists the server's sections, and a film whose details carry a six-line summary
// under the artwork is played: Down brings "Play" into view, and Return plays it.
#include "tests/e2e/key_driven_test.h"
#include "tests/e2e/layout_census.h"
#include "tests/e2e/plex_stand_ins.h"
#include "tests/e2e/plex_wizard_keys.h"
#include "tests/e2e/screen_text.h"
#include "tests/peers/media_origin.h"
#include "tests/support/flat_png.h"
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

constexpr int kFilmSeconds = 120;
const QString kPlaying = QStringLiteral("NativeAppCommunication: the player is playing");
// A real episode's summary: six lines at the details' width.
const std::string kSummary =
    "After the storm cuts the valley off, the survivors of the northern camp set out across the frozen lake to reach "
    "the old observatory, where a radio might still work. On the way they find the remains of an earlier expedition "
    "and a journal that tells a very different story of how the winter began. Meanwhile, back at the camp, the "
    "supplies run low and an argument about who goes out next turns into something worse. As night falls, the lights "
    "of the observatory come on by themselves, and the group must decide whether the signal they hear is a rescue or "
    "a warning. Nobody sleeps; by dawn two of them are gone, and the tracks in the snow lead back towards the camp.";

class FirstMinutes : public korvid::test::KeyDrivenTest<1280, 720> {
protected:
    void shot(xcb_window_t window, const QString& name)
    {
        korvid.grabSettled(window).save(QStringLiteral(E2E_ARTIFACT_DIR "/first_minutes_") + name +
                                        QStringLiteral(".png"));
    }
};

// The widget named `name` in the window "Korvid" of `report`.
std::optional<QJsonObject> widgetNamed(const QJsonObject& report, const QString& name)
{
    for (const QJsonValue window : report.value(QStringLiteral("windows")).toArray()) {
        for (const QJsonValue widget : window.toObject().value(QStringLiteral("widgets")).toArray()) {
            if (widget.toObject().value(QStringLiteral("name")).toString() == name)
                return widget.toObject();
        }
    }
    return std::nullopt;
}

QRect rectOf(const QJsonObject& widget, const QString& key)
{
    const QJsonArray a = widget.value(key).toArray();
    return QRect(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt());
}

TEST_F(FirstMinutes, ANewUserWithOnlyAPlexServerReadsTheCardsLinksItAndPlaysAFilm)
{
    const QString home = korvid::test::sandboxRoot() + QStringLiteral("/e2e-first-minutes");
    QDir(home).removeRecursively();
    QDir().mkpath(home);
    QDir().mkpath(QStringLiteral(E2E_ARTIFACT_DIR));
    korvid::test::PlexStandIns plex("e2e-server-token-F3");
    PlexMediaServer& media = plex.media;
    const std::string filmFile = (home + QStringLiteral("/film.mp4")).toStdString();
    MediaOrigin::writePatternMovie(filmFile, kFilmSeconds);
    media.setReply("/library/sections", R"({"MediaContainer":{"Directory":[{"key":"1","title":"Films","type":"movie"},)"
                                        R"({"key":"2","title":"Series","type":"show"}]}})");
    media.setSummary("101", kSummary);
    media.setMovies("1", {{"101", "Aurora", kFilmSeconds * 1000}, {"102", "Basalt", kFilmSeconds * 1000}},
                    korvid::test::pngOf(QColor(0x20C040), {200, 300}));
    media.setPartFile(filmFile);
    media.setShow(korvid::peers::PlexShow{});

    korvid::test::LayoutCensus census(home + QStringLiteral("/layout.json"));
    std::optional<QProcessEnvironment> env = korvid::test::KorvidSession::nullAudioEnvironment(display, home);
    ASSERT_TRUE(env);
    plex.pointAtAccountService(*env);
    env->insert(QStringLiteral("KORVID_LAYOUT_REPORT"), census.path());
    ASSERT_TRUE(korvid.start(*env));
    const std::optional<xcb_window_t> window = korvid.waitForWindow(QStringLiteral("Korvid"));
    ASSERT_TRUE(window) << korvid.log();
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("No providers found, setting bodyWidget to FirstTime."), 60000))
        << korvid.log();
    korvid.focus(*window, 1500);

    // Each card's title reads whole from its own part of the screen, once korvid reports the cards laid out and the
    // screen shows them (a loaded machine draws the first screen late).
    std::optional<QJsonObject> report;
    ASSERT_TRUE(korvid::test::waitUntil(
        [&] {
            report = census.settledReport();
            return report && widgetNamed(*report, QStringLiteral("FirstTimeCardPlexSetup"));
        },
        60000))
        << korvid.log();
    const QRect cardRow = rectOf(*widgetNamed(*report, QStringLiteral("FirstTimeCardAddM3U")), QStringLiteral("rect"));
    const auto showsCard = [&](const QImage& image) {
        for (int y = cardRow.top(); y < std::min(cardRow.bottom(), image.height()); y += 2) {
            for (int x = cardRow.left(); x < std::min(cardRow.right(), image.width()); x += 2) {
                if (image.pixelColor(x, y).lightness() > 150)
                    return true;
            }
        }
        return false;
    };
    const QImage welcome = korvid.grabWhen(*window, showsCard, 60000);
    welcome.save(QStringLiteral(E2E_ARTIFACT_DIR "/first_minutes_welcome.png"));
    const std::pair<const char*, const char*> cards[] = {{"FirstTimeCardAddM3U", "M3U Playlist"},
                                                         {"FirstTimeCardAddXstream", "XStream API"},
                                                         {"FirstTimeCardWebServerDialog", "Provision via Local Web"},
                                                         {"FirstTimeCardFreeStreamsPage", "Free Streams"},
                                                         {"FirstTimeCardPlexSetup", "Plex"}};
    for (const auto& [name, title] : cards) {
        const std::optional<QJsonObject> card = widgetNamed(*report, QString::fromLatin1(name));
        ASSERT_TRUE(card) << name;
        // Below the card's symbol, which the reading would take for letters: its title (the description is grey).
        const QRect place = rectOf(*card, QStringLiteral("rect"));
        const std::optional<std::vector<korvid::test::ScreenTextLine>> lines = korvid::test::readLightText(
            welcome, place.adjusted(0, place.height() / 3, 0, 0), home + QStringLiteral("/ocr.png"));
        ASSERT_TRUE(lines) << "tesseract could not run";
        QStringList read;
        for (const korvid::test::ScreenTextLine& line : *lines)
            read << line.text;
        EXPECT_TRUE(read.join(u' ').contains(QString::fromUtf8(title)))
            << name << " reads \"" << read.join(u' ').toStdString() << "\"";
    }

    // Right five times reaches "Plex", whose wizard links the server and saves its films and series.
    korvid.taps(kRight, 5, 300);
    korvid::test::PlexWizardKeys wizard(korvid, plex);
    ASSERT_TRUE(korvid.tapUntil(kReturn, [&] { return wizard.focused() == u"GeneratePin"; })) << korvid.log();
    ASSERT_TRUE(wizard.askForPin()) << korvid.log();
    ASSERT_TRUE(wizard.linkAndLoadCollections("e2e-account-token-F4")) << korvid.log();
    ASSERT_TRUE(wizard.save(2)) << korvid.log();
    shot(*window, QStringLiteral("after_plex_setup"));

    // Back leaves the first-run screen for the main screen; Left opens the browser, which lists the server.
    ASSERT_TRUE(korvid::test::waitUntil(
        [&] {
            const std::optional<QJsonObject> now = census.settledReport();
            return now && korvid::test::LayoutCensus::focusedName(*now).startsWith(QStringLiteral("FirstTime"));
        },
        30000))
        << korvid.log();
    ASSERT_TRUE(korvid.tapUntil(kEscape, [&] {
        const std::optional<QJsonObject> now = census.settledReport();
        return now && !widgetNamed(*now, QStringLiteral("FirstTimeCardPlexSetup"));
    })) << korvid.log();
    EXPECT_FALSE(korvid.out().contains(QStringLiteral("Add a provider first, then press Back to continue.")));
    ASSERT_TRUE(korvid.openSourceColumn()) << korvid.log();
    const QImage browser = korvid.grabSettled(*window);
    browser.save(QStringLiteral(E2E_ARTIFACT_DIR "/first_minutes_browser.png"));
    // The source column's top: the server's name over its sections.
    const std::optional<std::vector<korvid::test::ScreenTextLine>> rows =
        korvid::test::readLightText(browser, QRect(0, 30, browser.width() / 4, 150), home + QStringLiteral("/ocr.png"));
    ASSERT_TRUE(rows);
    QStringList read;
    for (const korvid::test::ScreenTextLine& line : *rows)
        read << line.text;
    for (const QString& row : {QStringLiteral("Office"), QStringLiteral("Films"), QStringLiteral("Series")})
        EXPECT_TRUE(read.join(u'\n').contains(row))
            << row.toStdString() << " not in " << read.join(u'\n').toStdString();

    // The server's films: "All Items" shows the grid; Return on the first film opens its details.
    ASSERT_TRUE(korvid.browserTap(kRight)) << korvid.log();
    ASSERT_TRUE(korvid.browserTap(kRight)) << korvid.log();
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("=== Opening Plex grid for Films - all ==="), 30000)) << korvid.log();
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("Successfully loaded items. Total in list: 2"), 60000))
        << korvid.log();
    korvid.pause(1500);
    ASSERT_TRUE(korvid.tapUntil(kReturn, QStringLiteral("=== Opening details for: Aurora ==="))) << korvid.log();
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("Fetched enriched item details"), 30000)) << korvid.log();
    korvid.pause(1500);
    shot(*window, QStringLiteral("details"));

    // Down brings "Play" into view, then Return plays the film.
    korvid.tap(kDown);
    korvid.pause(800);
    shot(*window, QStringLiteral("details_play"));
    std::optional<QJsonObject> details = census.settledReport();
    ASSERT_TRUE(details);
    EXPECT_EQ(korvid::test::LayoutCensus::focusedName(*details), QStringLiteral("PlexPlayButton"));
    const QStringList faults = korvid::test::LayoutCensus::faults(*details);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
    const qsizetype playedBefore = korvid.out().count(kPlaying);
    ASSERT_TRUE(korvid.tapUntil(kReturn, QStringLiteral("=== Plex Playback ==="))) << korvid.log();
    ASSERT_TRUE(korvid.waitForMoreOf(kPlaying, playedBefore, 60000)) << korvid.log();
    korvid.stop();
}

}  // namespace
