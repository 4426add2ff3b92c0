// The TV guide end to end: the real korvid under a private X server, driven by XTEST keys only, with real libVLC.
// One Xtream source at the stand-in panel, whose XMLTV guide has half-hour programmes around now, and
// "experimental" on. Left opens the guide; Return plays its first channel. Left opens the guide again with the
// video in its hole at the top left, and keeps it there over Favourites and Back; Down to the second channel, then
// Right through its half-hour slots, the pane naming each (screenshot). Return plays that channel, the panel is asked
// for its stream, and the video fills the window again (screenshot).
#include "tests/e2e/frame_samples.h"
#include "tests/e2e/key_driven_test.h"
#include "tests/e2e/panel_stand_ins.h"
#include "tests/e2e/source_preferences.h"
#include "tests/support/test_environment.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace korvid::test::keys;
using korvid::peers::MediaOrigin;

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 720;

double patternShare(const QImage& shot, const QRect& area)
{
    return korvid::test::colourShare(shot, area, MediaOrigin::kTestPatternLeft, MediaOrigin::kTestPatternRight);
}

using GuideEndToEnd = korvid::test::KeyDrivenTest<kScreenWidth, kScreenHeight>;

TEST_F(GuideEndToEnd, KeysWalkTheGuideAndPlayAChannelFromIt)
{
    const QString home = korvid::test::sandboxRoot() + QStringLiteral("/e2e-guide");
    korvid::peers::XtreamPanelOptions options;
    options.sizes.channels = 4;
    options.sizes.categories = 1;
    korvid::test::guideAroundNow(options, 1, 12);
    korvid::test::PanelStandIns peers(home, options);
    const std::optional<xcb_window_t> window = korvid.startOnMainScreen(
        home, korvid::test::preferencesWith({peers.source(false, true)}, {{QStringLiteral("experimental"), true}}));
    ASSERT_TRUE(window) << korvid.log();
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("[EpgCache] Refreshed cache: 4 channels"), 60000)) << korvid.log();
    korvid.pause(1000);

    const auto playingCount = [&] {
        return korvid.out().count(QStringLiteral("NativeAppCommunication: the player is playing"));
    };
    const QRect hole(10, 10, 380, 200);
    const QRect lowerRight(kScreenWidth / 2, kScreenHeight / 2, kScreenWidth / 2 - 10, kScreenHeight / 2 - 10);
    const auto waitForPicture = [&](const QRect& area, const QString& artifact) {
        QImage shot;
        const bool shown = korvid::test::waitUntil(
            [&] {
                shot = display.grab(*window);
                return patternShare(shot, area) > 0.5;
            },
            20000);
        shot.save(QStringLiteral(E2E_ARTIFACT_DIR "/") + artifact);
        return shown;
    };

    // The guide opens on the first channel; Return plays it.
    korvid.tap(kLeft);
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("TV guide: Channel 1, programme 0: Show 2 on 1"), 30000))
        << korvid.log();
    // The guide asked the host for a menu button: the host names no system that has one.
    EXPECT_TRUE(korvid.waitForLog(QStringLiteral("Device running on: \n"))) << korvid.log();
    korvid.tap(kReturn);
    ASSERT_TRUE(korvid::test::waitUntil([&] { return playingCount() >= 1; }, 30000)) << korvid.log();
    ASSERT_TRUE(waitForPicture(lowerRight, QStringLiteral("guide_first_channel.png"))) << "no picture of Channel 1";

    // Back in the guide (which shows its focused programme again once it has the keys) the video sits in its hole;
    // Down, then Right through the half-hour slots.
    const QString onFirst = QStringLiteral("TV guide: Channel 1, programme 0: Show 2 on 1");
    const qsizetype shownBefore = korvid.out().count(onFirst);
    korvid.tap(kLeft);
    ASSERT_TRUE(korvid.waitForMoreOf(onFirst, shownBefore)) << korvid.log();

    // Favourites from the toolbar (Left, Down, Return) covers the guide; Back shows it again with the video still
    // in its hole: a page over the guide is not leaving it.
    korvid.tap(kLeft);
    korvid.tap(kDown);
    korvid.tap(kReturn);
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("Favorites: "), 30000)) << korvid.log();
    korvid.pause(500);
    korvid.tap(kEscape);
    EXPECT_TRUE(waitForPicture(hole, QStringLiteral("guide_hole_after_favourites.png")))
        << "no video in the guide's hole after Favourites and Back";
    EXPECT_LT(patternShare(display.grab(*window), lowerRight), 0.05) << "the video fills the window behind the guide";

    // The keys are back on the toolbar's Favorites; Right returns to the channel rows.
    korvid.tap(kRight);
    korvid.tap(kDown);
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("TV guide: Channel 2, programme 0: Show 2 on 2"), 30000))
        << korvid.log();
    for (int slot = 1; slot <= 3; ++slot) {
        korvid.tap(kRight);
        ASSERT_TRUE(korvid.waitForLog(
            QStringLiteral("TV guide: Channel 2, programme %1: Show %2 on 2").arg(slot).arg(slot + 2), 30000))
            << korvid.log();
    }
    EXPECT_TRUE(waitForPicture(hole, QStringLiteral("guide_video_in_hole.png"))) << "no video in the guide's hole";
    EXPECT_LT(patternShare(display.grab(*window), lowerRight), 0.05) << "the video shows outside its hole";

    // Return plays the second channel: the panel is asked for it, and the video fills the window again.
    korvid.tap(kReturn);
    const auto askedForChannel2 = [&] {
        const std::vector<korvid::peers::PeerRequest> requests = peers.panel.requests();
        return std::any_of(requests.begin(), requests.end(), [](const korvid::peers::PeerRequest& request) {
            return request.path.rfind("/live/", 0) == 0 && request.path.find("/2.") != std::string::npos;
        });
    };
    ASSERT_TRUE(korvid::test::waitUntil(askedForChannel2, 30000)) << korvid.log();
    ASSERT_TRUE(korvid::test::waitUntil([&] { return playingCount() >= 2; }, 30000)) << korvid.log();
    EXPECT_TRUE(waitForPicture(lowerRight, QStringLiteral("guide_played_full_window.png")))
        << "the video did not fill the window again";
}

}  // namespace
