// The real korvid under a private X server, driven by XTEST keys: Ctrl+N opens a second window 50 px right of and
// below the first, at its size (screenshots of both); Ctrl+W closes that window only. Another new window leaves
// through its app's own exit (Back, then "Yes" in the exit dialog) and closes alone; Ctrl+Q ends the program.
#include "tests/e2e/key_driven_test.h"
#include "tests/e2e/source_preferences.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace korvid::test::keys;

constexpr int kScreenWidth = 1600;
constexpr int kScreenHeight = 900;

using HostWindowsEndToEnd = korvid::test::KeyDrivenTest<kScreenWidth, kScreenHeight>;

TEST_F(HostWindowsEndToEnd, NewWindowCloseWindowAndQuitByKeys)
{
    const QString home = korvid::test::sandboxRoot() + QStringLiteral("/e2e-host-windows");
    // One source (nothing answers at its address) so that the main screen shows, and the exit dialog on.
    ASSERT_TRUE(korvid::test::KorvidSession::writePreferences(
        home, korvid::test::preferencesWith(
                  {korvid::test::xtreamSource(QStringLiteral("Offline"), QStringLiteral("http://127.0.0.1:9/"), false)},
                  {{QStringLiteral("do_exit_dialog"), true}})));
    ASSERT_TRUE(korvid.start(korvid::test::korvidEnvironment(display, home)));

    std::vector<xcb_window_t> windows;
    ASSERT_TRUE(korvid::test::waitUntil(
        [&] { return (windows = display.findWindows(QStringLiteral("Korvid"))).size() == 1; }, 30000))
        << korvid.log();
    const xcb_window_t main = windows.front();
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("Synced volume slider with VLC volume: 100"))) << korvid.log();
    korvid.pause(1500);
    keyboard.focus(main);
    korvid.pause(300);

    korvid.tapWith(kControl, kKeyN);
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("New Korvid window created successfully"))) << korvid.log();
    ASSERT_TRUE(korvid::test::waitUntil(
        [&] { return (windows = display.findWindows(QStringLiteral("Korvid"))).size() == 2; }, 10000));
    const xcb_window_t extra = windows.back() == main ? windows.front() : windows.back();
    const QRect mainFrame = display.geometry(main);
    const QRect extraFrame = display.geometry(extra);
    EXPECT_EQ(extraFrame.size(), mainFrame.size());
    // The 1280×720 main window is centred on the 1600×900 screen; the new one fits 50 px further on.
    EXPECT_EQ(extraFrame.topLeft(), mainFrame.topLeft() + QPoint(50, 50));
    korvid.pause(1500);
    QDir().mkpath(QStringLiteral(E2E_ARTIFACT_DIR));
    display.grab(main).save(QStringLiteral(E2E_ARTIFACT_DIR "/host_windows_main_window.png"));
    display.grab(extra).save(QStringLiteral(E2E_ARTIFACT_DIR "/host_windows_new_window.png"));

    keyboard.focus(extra);
    korvid.pause(300);
    korvid.tapWith(kControl, kKeyW);
    ASSERT_TRUE(korvid::test::waitUntil(
        [&] { return (windows = display.findWindows(QStringLiteral("Korvid"))).size() == 1; }, 10000));
    EXPECT_EQ(windows.front(), main);
    korvid.pause(500);
    EXPECT_EQ(korvid.process().state(), QProcess::Running);

    keyboard.focus(main);
    korvid.pause(300);
    korvid.tapWith(kControl, kKeyN);
    ASSERT_TRUE(korvid::test::waitUntil(
        [&] { return (windows = display.findWindows(QStringLiteral("Korvid"))).size() == 2; }, 10000));
    const xcb_window_t leaving = windows.back() == main ? windows.front() : windows.back();
    korvid.pause(2500);
    keyboard.focus(leaving);
    korvid.pause(300);
    korvid.tap(kEscape);
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("Showing exit dialog."), 30000)) << korvid.log();
    korvid.pause(300);
    korvid.tap(kRight);
    korvid.pause(200);
    korvid.tap(kReturn);
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("Exit Dialog: Yes button activated"), 30000)) << korvid.log();
    ASSERT_TRUE(korvid::test::waitUntil(
        [&] { return (windows = display.findWindows(QStringLiteral("Korvid"))).size() == 1; }, 10000))
        << korvid.log();
    EXPECT_EQ(windows.front(), main);
    korvid.pause(500);
    EXPECT_EQ(korvid.process().state(), QProcess::Running) << "an extra window's exit ended the program";

    keyboard.focus(main);
    korvid.pause(300);
    korvid.tapWith(kControl, kKeyQ);
    ASSERT_TRUE(korvid.waitForExit(20000)) << "korvid did not end after Ctrl+Q\n" << korvid.log();
    EXPECT_EQ(korvid.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(korvid.process().exitCode(), 0);
}

}  // namespace
