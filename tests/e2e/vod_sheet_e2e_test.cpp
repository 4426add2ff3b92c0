// The VOD control sheet end to end: the real korvid under a private X server, driven by XTEST keys only, with real
// libVLC. The stand-in Xtream panel's newest movie plays the origin's one-minute file; Down opens its sheet over the
// picture, Up moves to the progress bar and two quick Right taps scrub 20 s ahead, which reaches the player as one
// seek. A screenshot of the sheet is kept.
#include "tests/e2e/key_driven_test.h"
#include "tests/e2e/panel_stand_ins.h"
#include "tests/e2e/source_preferences.h"
#include "tests/support/test_environment.h"

#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using namespace korvid::test::keys;

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 720;

using VodSheetEndToEnd = korvid::test::KeyDrivenTest<kScreenWidth, kScreenHeight>;

TEST_F(VodSheetEndToEnd, AMoviesSheetScrubsWithOneSeek)
{
    const QString home = korvid::test::sandboxRoot() + QStringLiteral("/e2e-vod-sheet");
    korvid::peers::XtreamPanelOptions options;
    options.sizes.channels = 1;
    options.sizes.categories = 1;
    options.sizes.movies = 2;
    options.vodOriginPaths = {{"100002", "/tracks.mkv"}};
    korvid::test::PanelStandIns peers(home, options);
    const std::optional<xcb_window_t> window =
        korvid.startOnMainScreen(home, korvid::test::preferencesWith({peers.source(true)}));
    ASSERT_TRUE(window) << korvid.log();

    // The panel's Movies button, its category's grid, Return on the first poster opens its details page, Return there
    // plays it.
    ASSERT_TRUE(korvid.openPosterGrid(1)) << korvid.log();
    ASSERT_TRUE(korvid.openMovieDetails(QStringLiteral("Movie 2"))) << korvid.log();
    ASSERT_TRUE(korvid.playMovie(QStringLiteral("Movie 2"))) << korvid.log();
    korvid.pause(1500);

    korvid.tap(kDown);
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("showing VOD bottom sheet UI"), 30000)) << korvid.log();
    // The sheet's dark box covers the bottom of the window once its first poll has drawn the bar.
    const QImage sheet = korvid.grabWhen(*window, [](const QImage& image) {
        return image.pixelColor(image.width() / 2, image.height() - 20).value() < 90;
    });
    sheet.save(QStringLiteral(E2E_ARTIFACT_DIR "/vod_sheet.png"));
    EXPECT_LT(sheet.pixelColor(sheet.width() / 2, sheet.height() - 20).value(), 90) << "no sheet at the bottom";

    const auto seeks = [&] {
        return korvid.out().count(QStringLiteral("Debounced seeking to "));
    };
    ASSERT_EQ(seeks(), 0) << korvid.log();
    korvid.tap(kUp);
    korvid.pause(300);
    korvid.taps(kRight, 2, 100);
    ASSERT_TRUE(korvid::test::waitUntil([&] { return seeks() >= 1; }, 5000)) << korvid.log();
    korvid.pause(1500);
    EXPECT_EQ(seeks(), 1) << "two quick steps are one seek\n" << korvid.log();
    const QRegularExpressionMatch target =
        QRegularExpression(QStringLiteral("Debounced seeking to (\\d+) ms")).match(korvid.out());
    ASSERT_TRUE(target.hasMatch());
    EXPECT_GE(target.captured(1).toLongLong(), 20'000) << "the preview moved 20 s ahead of a playing position";
    display.grab(*window).save(QStringLiteral(E2E_ARTIFACT_DIR "/vod_sheet_scrubbed.png"));

    korvid.tap(kEscape);
    EXPECT_TRUE(
        korvid.waitForLog(QStringLiteral("[BS Focus] Bottom Sheet Focus Nodes Disposed and Notifiers Reset"), 30000))
        << korvid.log();
    korvid.stop();
    peers.origin.stop();
}

}  // namespace
