// A source's statistics page as a user reaches it: the real korvid under a private X server, driven by XTEST keys
// only, with one playlist at the local stand-in host. Right opens the menu, Return on the source its options,
// "Provider Stats" the page; Down, Right and Return press "Refresh Data", which downloads the playlist anew. With the
// host failing, a second refresh says why and the source keeps its channels, also at the next start. Screenshots of
// both outcomes are kept.
#include "tests/e2e/key_driven_test.h"
#include "tests/e2e/source_preferences.h"
#include "tests/peers/playlist_host.h"
#include "tests/support/test_environment.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

using namespace korvid::test::keys;

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 720;
// Between keys on the menu, its dialog and the page, which say nothing of the keys they take.
constexpr int kKeyGapMs = 600;

using ProviderStatsEndToEnd = korvid::test::KeyDrivenTest<kScreenWidth, kScreenHeight>;

// Right opens the menu on the source's row; Return its options; "Provider Stats" is the third.
[[nodiscard]] bool openStatsPage(korvid::test::KorvidSession& korvid)
{
    if (!korvid.openMenu())
        return false;
    korvid.tap(kReturn);
    korvid.pause(kKeyGapMs);
    korvid.taps(kDown, 2, kKeyGapMs);
    korvid.tap(kReturn);
    return true;
}

TEST_F(ProviderStatsEndToEnd, RefreshDataDownloadsTheSourceAnewAndAFailedRefreshKeepsItsChannels)
{
    korvid::peers::PlaylistHostOptions options;
    options.entries = 10;
    korvid::peers::PlaylistHost host(options);
    host.start();
    const QString home = korvid::test::sandboxRoot() + QStringLiteral("/e2e-provider-stats");
    ASSERT_TRUE(korvid::test::KorvidSession::writePreferences(
        home, korvid::test::preferencesWith({korvid::test::playlistSource(
                  QStringLiteral("Playlist"), QString::fromStdString(host.playlistUrl()))})));
    QDir().mkpath(QStringLiteral(E2E_ARTIFACT_DIR));
    const std::optional<xcb_window_t> window = korvid.startOnMainScreen(korvid::test::korvidEnvironment(display, home));
    ASSERT_TRUE(window) << korvid.log();
    const std::size_t downloadsAtStart = host.countRequests("playlist");
    ASSERT_GE(downloadsAtStart, 1u);

    const QString shown = QStringLiteral("ProviderStatsPage: Playlist shows 10 channels");
    ASSERT_TRUE(openStatsPage(korvid)) << korvid.log();
    ASSERT_TRUE(korvid.waitForLog(shown, 30000)) << korvid.log();
    korvid.pause(kKeyGapMs);

    // Down past the short table reaches "Clear Cache", Right "Refresh Data".
    qsizetype pages = korvid.out().count(shown);
    korvid.tap(kDown);
    korvid.pause(kKeyGapMs);
    korvid.tap(kRight);
    korvid.pause(kKeyGapMs);
    korvid.tap(kReturn);
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("showToast: Provider data refreshed"), 60000)) << korvid.log();
    EXPECT_GT(host.countRequests("playlist"), downloadsAtStart) << "the refresh did not download the playlist";
    ASSERT_TRUE(korvid.waitForMoreOf(shown, pages)) << korvid.log();
    korvid.grabSettled(*window).save(QStringLiteral(E2E_ARTIFACT_DIR "/provider_stats_refreshed.png"));

    // The host fails from now on: the page says so and the channels stay.
    korvid::peers::PeerFaults failing;
    failing.status = 500;
    host.setFaults("playlist", failing);
    pages = korvid.out().count(shown);
    korvid.tap(kReturn);
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("showToast: Failed to refresh data: "), 60000)) << korvid.log();
    EXPECT_TRUE(korvid.waitForMoreOf(shown, pages)) << "the source lost its channels\n" << korvid.log();
    korvid.grabSettled(*window).save(QStringLiteral(E2E_ARTIFACT_DIR "/provider_stats_failed.png"));
    EXPECT_EQ(korvid.out().count(QStringLiteral("showToast: Provider data refreshed")), 1)
        << "the failed refresh was told as a success";

    // What the failed refresh left is what the next start has: with the host still failing, the channels come back.
    korvid.stop();
    ASSERT_TRUE(korvid.startOnMainScreen(korvid::test::korvidEnvironment(display, home))) << korvid.log();
    pages = korvid.out().count(shown);
    ASSERT_TRUE(openStatsPage(korvid)) << korvid.log();
    EXPECT_TRUE(korvid.waitForMoreOf(shown, pages)) << "the next start lost the channels\n" << korvid.log();
    korvid.stop();
}

}  // namespace
