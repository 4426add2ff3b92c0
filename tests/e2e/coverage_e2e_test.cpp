// A new user looks at the guide coverage by keys only: the real korvid under a private X server with one playlist
// source at the local stand-in host, whose guide has a programme on air for 8 of its 10 channels. Right opens the
// menu and its "EPG Coverage Debug" row the coverage page, whose check counts 8 of 10 channels (screenshot); Back
// closes it (screenshot).
#include "tests/e2e/frame_samples.h"
#include "tests/e2e/key_driven_test.h"
#include "tests/e2e/source_preferences.h"
#include "tests/peers/playlist_host.h"
#include "tests/support/test_environment.h"

#include <QDateTime>
#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

namespace {

using namespace korvid::test::keys;

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 720;
constexpr std::int64_t kSlot = 1800;

using CoverageEndToEnd = korvid::test::KeyDrivenTest<kScreenWidth, kScreenHeight>;

TEST_F(CoverageEndToEnd, TheMenuOpensTheCoveragePageWhichCountsTheChannelsOnAir)
{
    korvid::peers::PlaylistHostOptions options;
    options.entries = 10;
    options.guideChannels = 8;
    options.guideProgrammes = 12;
    options.guideStartUnix = QDateTime::currentSecsSinceEpoch() / kSlot * kSlot - 2 * kSlot;
    korvid::peers::PlaylistHost host(options);
    host.start();
    QJsonObject source =
        korvid::test::playlistSource(QStringLiteral("Playlist"), QString::fromStdString(host.playlistUrl()));
    source[QStringLiteral("x")] = QString::fromStdString(host.guideUrl());
    source[QStringLiteral("epg")] = true;
    const QString home = korvid::test::sandboxRoot() + QStringLiteral("/e2e-coverage");
    ASSERT_TRUE(korvid::test::KorvidSession::writePreferences(home, korvid::test::preferencesWith({source})));
    QDir().mkpath(QStringLiteral(E2E_ARTIFACT_DIR));

    const std::optional<xcb_window_t> window = korvid.startOnMainScreen(korvid::test::korvidEnvironment(display, home));
    ASSERT_TRUE(window) << korvid.log();
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("[EpgCache] Refreshed cache: 8 channels"), 60000)) << korvid.log();
    korvid.pause(1000);
    const QImage mainScreen = display.grab(*window);

    // The row lies twelve rows below "App Settings", itself two below the source.
    const qsizetype opened = korvid.out().size();
    ASSERT_TRUE(korvid.openMenu()) << korvid.log();
    korvid.taps(kDown, 14);
    korvid.tap(kReturn);
    ASSERT_TRUE(korvid::test::waitUntil(
        [&] {
            const QString out = korvid.out().mid(opened);
            return out.contains(QStringLiteral("  - Total channels: 10")) &&
                   out.contains(QStringLiteral("  - Channels with EPG: 8"));
        },
        15000))
        << "the page's opening check did not run\n"
        << korvid.log();
    korvid.pause(800);
    const QImage page = display.grab(*window);
    page.save(QStringLiteral(E2E_ARTIFACT_DIR "/coverage_debug_page.png"));
    // The page's card and the source's card carry the green of full coverage on the page's dark ground.
    const QRect cards(0, 60, kScreenWidth, kScreenHeight - 60);
    EXPECT_GT(korvid::test::colourfulSamples(page, cards), 0) << "the coverage page did not open";
    EXPECT_GT(korvid::test::leftPartChange(mainScreen, page), 0.2) << "the coverage page did not cover the screen";

    korvid.tap(kEscape);
    korvid.pause(1000);
    const QImage closed = display.grab(*window);
    closed.save(QStringLiteral(E2E_ARTIFACT_DIR "/coverage_debug_closed.png"));
    EXPECT_GT(korvid::test::leftPartChange(page, closed), 0.2) << "Back did not close the coverage page";
    korvid.stop();
}

}  // namespace
