// The real korvid under a private X server, driven by XTEST keys: one Xtream source at the local stand-in panel
// and "do_exit_dialog" on. The catalogue loads, Left opens the browser with the source's counts (screenshot),
// Back closes it; Right opens the main menu with the source's count lines (screenshot), Enter on the source opens
// its dialog on "Edit Provider", Back closes it; its "Filter Categories / Channels" opens the filter screen, Right
// a category's channels, where Enter hides the first one, and Back, Left, Enter save it (screenshots); Back opens the
// exit dialog where Enter answers No, and Back, Right, Enter end the program.
#include "tests/e2e/frame_samples.h"
#include "tests/e2e/key_driven_test.h"
#include "tests/e2e/source_preferences.h"
#include "tests/peers/xtream_panel.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

namespace {

using namespace korvid::test::keys;

constexpr int kScreenWidth = 1600;
constexpr int kScreenHeight = 900;

// The preferences file a person would have after adding the panel: the registry and the exit dialog switch.
QByteArray preferences(const QString& baseUrl)
{
    return korvid::test::preferencesWith({korvid::test::xtreamSource(QStringLiteral("Panel"), baseUrl, false)},
                                         {{QStringLiteral("do_exit_dialog"), true}});
}

using korvid::test::leftPartChange;
using korvid::test::rightPartChange;

using MainScreenEndToEnd = korvid::test::KeyDrivenTest<kScreenWidth, kScreenHeight>;

TEST_F(MainScreenEndToEnd, BrowserExitDialogAndExitByKeys)
{
    korvid::peers::XtreamPanelOptions options;
    options.sizes.channels = 30;
    options.sizes.categories = 3;
    korvid::peers::XtreamPanel panel(options);
    const QString baseUrl = QString::fromStdString(panel.start());

    const QString home = korvid::test::sandboxRoot() + QStringLiteral("/e2e-main");
    ASSERT_TRUE(korvid::test::KorvidSession::writePreferences(home, preferences(baseUrl)));

    const std::optional<xcb_window_t> window = korvid.startOnMainScreen(korvid::test::korvidEnvironment(display, home));
    ASSERT_TRUE(window) << korvid.log();
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("Providers found, starting optimized loading process..."), 30000));

    // A loaded machine can take seconds to open or close a screen: the picture once it shows what `shows` looks
    // for and has stopped moving.
    const auto grabShowing = [&](const std::function<bool(const QImage&)>& shows) {
        std::ignore = korvid.grabWhen(*window, shows, 30000);
        return korvid.grabSettled(*window);
    };
    const QImage before = display.grab(*window);
    korvid.tap(kLeft);
    const QImage browser = grabShowing([&](const QImage& shot) { return leftPartChange(before, shot) > 0.2; });
    // Kept after the run for a person to look at.
    QDir().mkpath(QStringLiteral(E2E_ARTIFACT_DIR));
    browser.save(QStringLiteral(E2E_ARTIFACT_DIR "/main_screen_browser.png"));
    EXPECT_GT(leftPartChange(before, browser), 0.2) << "Left did not open the browser";

    korvid.tap(kEscape);
    EXPECT_LT(
        leftPartChange(before, grabShowing([&](const QImage& shot) { return leftPartChange(before, shot) < 0.05; })),
        0.05)
        << "Back did not close the browser";

    ASSERT_TRUE(korvid.openMenu()) << korvid.log();
    const QImage menu = grabShowing([&](const QImage& shot) { return rightPartChange(before, shot) > 0.2; });
    menu.save(QStringLiteral(E2E_ARTIFACT_DIR "/main_screen_menu.png"));
    EXPECT_GT(rightPartChange(before, menu), 0.2) << "Right did not open the menu";
    korvid.tap(kReturn);
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("Main menu: dialog of source Panel"), 30000)) << korvid.log();
    korvid.pause(500);
    korvid.grabSettled(*window).save(QStringLiteral(E2E_ARTIFACT_DIR "/main_screen_source_dialog.png"));
    korvid.tap(kEscape);
    EXPECT_LT(
        rightPartChange(before, grabShowing([&](const QImage& shot) { return rightPartChange(before, shot) < 0.05; })),
        0.05)
        << "Back did not close the source dialog";

    // The source's filters: its dialog's second option, a category's channel page, one channel hidden and saved.
    ASSERT_TRUE(korvid.openMenu()) << korvid.log();
    korvid.tap(kReturn);
    ASSERT_TRUE(korvid::test::waitUntil(
        [&] { return korvid.out().count(QStringLiteral("Main menu: dialog of source Panel")) == 2; }, 30000))
        << korvid.log();
    korvid.pause(500);
    korvid.tap(kDown);
    korvid.pause(200);
    korvid.tap(kReturn);
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("FilterDialog: editing the filters of Panel"), 30000)) << korvid.log();
    korvid.pause(800);
    korvid.grabSettled(*window).save(QStringLiteral(E2E_ARTIFACT_DIR "/main_screen_filters.png"));
    korvid.tap(kRight);
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("ChannelFilterPage: "), 30000)) << korvid.log();
    korvid.pause(500);
    korvid.tap(kReturn);
    korvid.pause(300);
    korvid.grabSettled(*window).save(QStringLiteral(E2E_ARTIFACT_DIR "/main_screen_channel_filter.png"));
    korvid.tap(kEscape);
    korvid.pause(500);
    korvid.tap(kEscape);
    korvid.pause(500);
    korvid.grabSettled(*window).save(QStringLiteral(E2E_ARTIFACT_DIR "/main_screen_save_filters.png"));
    korvid.tap(kLeft);
    korvid.pause(200);
    korvid.tap(kReturn);
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("FilterDialog: saved the filters of Panel"), 30000)) << korvid.log();
    EXPECT_TRUE(korvid::test::waitUntil(
        [&] {
            QFile stored(korvid::test::KorvidSession::preferencesPath(home));
            if (!stored.open(QIODevice::ReadOnly))
                return false;
            const QJsonObject all = QJsonDocument::fromJson(stored.readAll()).object();
            const QJsonObject hidden =
                QJsonDocument::fromJson(all.value(QStringLiteral("hidden_channels")).toString().toUtf8()).object();
            const QJsonObject panelHidden = hidden.value(QStringLiteral("Panel")).toObject();
            return panelHidden.size() == 1 && panelHidden.begin()->toArray().size() == 1;
        },
        30000))
        << "the hidden channel was not stored";
    korvid.pause(800);

    korvid.tap(kEscape);
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("Showing exit dialog."), 30000)) << korvid.log();
    korvid.pause(300);
    korvid.grabSettled(*window).save(QStringLiteral(E2E_ARTIFACT_DIR "/main_screen_exit_dialog.png"));
    korvid.tap(kReturn);
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("Exit Dialog: No button activated"), 30000)) << korvid.log();
    EXPECT_TRUE(korvid.process().state() == QProcess::Running);

    korvid.pause(300);
    korvid.tap(kEscape);
    ASSERT_TRUE(korvid::test::waitUntil(
        [&] {
            return korvid.out().contains(QStringLiteral("Exit dialog already open")) ||
                   korvid.out().count(QStringLiteral("Showing exit dialog.")) == 2;
        },
        30000))
        << korvid.log();
    korvid.pause(300);
    korvid.tap(kRight);
    korvid.pause(200);
    korvid.tap(kReturn);
    ASSERT_TRUE(korvid.waitForExit(20000)) << "korvid did not end after Yes\n" << korvid.log();
    EXPECT_TRUE(korvid.out().contains(QStringLiteral("Exit Dialog: Yes button activated")));
    EXPECT_EQ(korvid.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(korvid.process().exitCode(), 0);
    EXPECT_FALSE(korvid.out().contains(QStringLiteral("pass@"))) << "credentials in the log";
}

}  // namespace
