// The real korvid under a private X server, driven by XTEST keys only, with a stand-in Xtream panel whose live
// channels play the media origin's live TS. Ctrl+F puts the keys into the title bar's search field; the name typed
// there (fast and very fast) reaches the search screen whole and lists the channel; Return plays it. The browser's
// "Search" row opens the same screen. Screenshots of the listed results are kept.
#include "tests/e2e/key_driven_test.h"
#include "tests/e2e/playlist_stand_ins.h"
#include "tests/e2e/source_preferences.h"
#include "tests/peers/xtream_panel.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using namespace korvid::test::keys;

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 720;
constexpr std::uint32_t kKeyF = 0x0066;

using SearchEndToEnd = korvid::test::KeyDrivenTest<kScreenWidth, kScreenHeight>;

// Types text key by key, `gapMs` apart, capitals with Shift held.
void type(korvid::test::KorvidSession& korvid, const QString& text, int gapMs)
{
    for (const QChar c : text) {
        if (c.isUpper())
            korvid.tapWith(kShift, c.toLower().unicode());
        else
            korvid.tap(c.unicode());
        korvid.pause(gapMs);
    }
}

// Every text the search ran for since `from` in korvid's output.
QStringList searchedSince(const QString& out, qsizetype from)
{
    static const QRegularExpression started(QStringLiteral("\\[searchOperation\\] Started at \\d+ with: '([^']*)'"));
    QStringList texts;
    for (auto it = started.globalMatch(out.mid(from)); it.hasNext();)
        texts << it.next().captured(1);
    return texts;
}

// The search for `text` ran and the list shows its rows, and nothing the search saw on the way lost or swapped a
// character. The keys that follow act on those rows, not on a shorter text's.
void expectTypedWhole(korvid::test::KorvidSession& korvid, qsizetype from, const QString& text)
{
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("with: '%1'").arg(text), 30000)) << korvid.log();
    const QRegularExpression shown(QStringLiteral("\\[Search\\] Showing [1-9]\\d* rows for '%1'\n")
                                       .arg(QRegularExpression::escape(text.toLower())));
    ASSERT_TRUE(korvid::test::waitUntil([&] { return shown.match(korvid.out(), from).hasMatch(); }, 30000))
        << korvid.log();
    for (const QString& searched : searchedSince(korvid.out(), from))
        EXPECT_TRUE(text.startsWith(searched))
            << "searched '" << searched.toStdString() << "' on the way to '" << text.toStdString() << "'";
}

TEST_F(SearchEndToEnd, TheTitleBarAndTheBrowserOpenTheSearchWhichPlaysAChannel)
{
    const QString home = korvid::test::sandboxRoot() + QStringLiteral("/e2e-search");
    korvid::test::PlaylistStandIns peers(home);
    korvid::peers::XtreamPanelOptions options;
    options.sizes.channels = 12;
    options.sizes.categories = 2;
    options.mediaOrigin = peers.originUrl;
    korvid::peers::XtreamPanel panel(options);
    const QString panelUrl = QString::fromStdString(panel.start());
    ASSERT_TRUE(korvid::test::KorvidSession::writePreferences(
        home, korvid::test::preferencesWith({korvid::test::xtreamSource(QStringLiteral("Panel"), panelUrl, false)})));

    QDir().mkpath(QStringLiteral(E2E_ARTIFACT_DIR));
    const std::optional<xcb_window_t> window = korvid.startOnMainScreen(korvid::test::korvidEnvironment(display, home));
    ASSERT_TRUE(window) << korvid.log();

    // Ctrl+F, then the name at 60 ms a key: the first key opens the search, the rest follow it there.
    qsizetype from = korvid.out().size();
    korvid.tapWith(kControl, kKeyF);
    korvid.pause(500);
    type(korvid, QStringLiteral("Channel 7"), 60);
    expectTypedWhole(korvid, from, QStringLiteral("Channel 7"));
    korvid.pause(800);
    display.grab(*window).save(QStringLiteral(E2E_ARTIFACT_DIR "/search_title_bar_results.png"));

    // Down to the channel, Return plays it: the panel is asked for its stream and the player plays.
    const QString playing = QStringLiteral("NativeAppCommunication: the player is playing");
    qsizetype playedBefore = korvid.out().count(playing);
    korvid.tap(kDown);
    korvid.pause(300);
    korvid.tap(kReturn);
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("Search: launchVideo source=Panel category="), 30000)) << korvid.log();
    EXPECT_TRUE(korvid.waitForLog(QStringLiteral("channel=Channel 7\n"), 30000)) << korvid.log();
    ASSERT_TRUE(korvid.waitForLog(playing, 30000)) << korvid.log();
    EXPECT_GT(korvid.out().count(playing), playedBefore);
    const std::vector<korvid::peers::PeerRequest> requests = panel.requests();
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [](const korvid::peers::PeerRequest& r) {
        return r.path.find("/live/") == 0 && r.path.find("/7.") != std::string::npos;
    })) << "the panel was not asked for the channel's stream";

    // Again at 10 ms a key: Ctrl+F selects the old text, so the new name replaces it.
    from = korvid.out().size();
    korvid.tapWith(kControl, kKeyF);
    korvid.pause(500);
    type(korvid, QStringLiteral("Channel 12"), 10);
    expectTypedWhole(korvid, from, QStringLiteral("Channel 12"));
    korvid.pause(800);
    display.grab(*window).save(QStringLiteral(E2E_ARTIFACT_DIR "/search_title_bar_fast.png"));
    korvid.tap(kEscape);
    korvid.pause(800);

    // The browser's "Search" row, below the panel's TV button, opens the search with the keys in its field.
    ASSERT_TRUE(korvid.openSourceColumn()) << korvid.log();
    ASSERT_TRUE(korvid.browserTaps(kDown, 1)) << korvid.log();
    from = korvid.out().size();
    korvid.tap(kReturn);
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("[Search] All caches cleared on init"), 30000)) << korvid.log();
    korvid.pause(500);
    type(korvid, QStringLiteral("Channel 3"), 120);
    expectTypedWhole(korvid, from, QStringLiteral("Channel 3"));
    korvid.pause(800);
    display.grab(*window).save(QStringLiteral(E2E_ARTIFACT_DIR "/search_from_browser.png"));
    playedBefore = korvid.out().count(playing);
    korvid.tap(kDown);
    korvid.pause(300);
    korvid.tap(kReturn);
    EXPECT_TRUE(korvid.waitForLog(QStringLiteral("channel=Channel 3\n"), 30000)) << korvid.log();

    korvid.stop();
    EXPECT_FALSE(korvid.out().contains(QStringLiteral("pass@"))) << "credentials in the log";
    peers.origin.stop();
}

}  // namespace
