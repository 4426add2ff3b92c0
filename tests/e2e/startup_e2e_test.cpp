// Starts the real korvid under a private X server with fresh XDG folders and watches it as a person would:
// the window, the loading screen, the main placeholder, and a clean exit when the window is closed.
#include "tests/e2e/x_display.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

constexpr int kScreenWidth = 1600;
constexpr int kScreenHeight = 900;

// What a frame shows, judged by its colours: the loading screen is the black video layer with the blue icon and
// spinner; without sources the main app shows the opaque first-run panel in the theme's surface colour.
enum class Frame { other, loading, mainApp };

Frame classify(const QImage& image)
{
    if (image.isNull())
        return Frame::other;
    long blue = 0;
    long slate = 0;
    long total = 0;
    // Below the 30 px title bar, every 4th pixel is plenty.
    for (int y = 30; y < image.height(); y += 4) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); x += 4) {
            const QRgb p = line[x];
            ++total;
            if (qRed(p) < 90 && qGreen(p) > 110 && qGreen(p) < 190 && qBlue(p) > 200)
                ++blue;
            if (std::abs(qRed(p) - 0x21) <= 3 && std::abs(qGreen(p) - 0x21) <= 3 && std::abs(qBlue(p) - 0x21) <= 3)
                ++slate;
        }
    }
    if (slate * 2 > total)
        return Frame::mainApp;
    if (blue > 20 && slate * 10 < total)
        return Frame::loading;
    return Frame::other;
}

int count(const QString& text, const QString& needle)
{
    return static_cast<int>(text.count(needle));
}

TEST(StartupEndToEnd, WindowShowsLoadingScreenThenMainAppAndExitsCleanly)
{
    korvid::test::XDisplay display(kScreenWidth, kScreenHeight);
    ASSERT_TRUE(display.isRunning()) << "Xvfb could not be started";

    const QString home = korvid::test::sandboxRoot() + QStringLiteral("/e2e");
    QDir().mkpath(home);
    const QProcessEnvironment env = korvid::test::korvidEnvironment(display, home);

    QProcess korvid;
    korvid.setProcessChannelMode(QProcess::SeparateChannels);
    QString out;
    ASSERT_TRUE(korvid::test::startKorvid(korvid, out, env));

    std::optional<xcb_window_t> window;
    ASSERT_TRUE(korvid::test::waitUntil(
        [&] { return (window = display.findWindow(QStringLiteral("Korvid"))).has_value(); }, 20000))
        << out.toStdString();
    EXPECT_EQ(display.geometry(*window), QRect((kScreenWidth - 1280) / 2, (kScreenHeight - 720) / 2, 1280, 720));

    // Watch frames until the main placeholder is up; the loading screen must come first.
    QImage loadingShot;
    QImage mainShot;
    bool mainBeforeLoading = false;
    QElapsedTimer watching;
    watching.start();
    while (mainShot.isNull() && watching.elapsed() < 20000) {
        const QImage frame = display.grab(*window);
        const Frame kind = classify(frame);
        if (kind == Frame::loading && loadingShot.isNull())
            loadingShot = frame;
        if (kind == Frame::mainApp) {
            mainShot = frame;
            mainBeforeLoading = loadingShot.isNull();
        }
        korvid::test::waitUntil([] { return false; }, 15);
    }
    if (!loadingShot.isNull())
        loadingShot.save(home + QStringLiteral("/loading_screen.png"));
    if (!mainShot.isNull())
        mainShot.save(home + QStringLiteral("/main_placeholder.png"));
    EXPECT_FALSE(loadingShot.isNull()) << "no frame showed the loading screen";
    ASSERT_FALSE(mainShot.isNull()) << "no frame showed the main placeholder\n" << out.toStdString();
    EXPECT_FALSE(mainBeforeLoading);

    display.requestClose(*window);
    ASSERT_TRUE(korvid.waitForFinished(20000)) << "korvid did not exit after its window was closed";
    out += QString::fromUtf8(korvid.readAllStandardOutput());
    EXPECT_EQ(korvid.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(korvid.exitCode(), 0) << QString::fromUtf8(korvid.readAllStandardError()).toStdString();

    for (const QString& line :
         {QStringLiteral("🎯 Korvid starting..."), QStringLiteral("🎯 Initializing Glaze engine..."),
          QStringLiteral("🎯 Glaze engine initialized successfully"),
          QStringLiteral("🎯 Korvid window created and visible"), QStringLiteral("[ℹ️INIT] [+"),
          QStringLiteral("Glaze main() started")})
        EXPECT_EQ(count(out, line) > 0, true) << line.toStdString();
    EXPECT_EQ(count(out, QStringLiteral("_switchToMainApp: Switching to main application")), 1) << out.toStdString();
    EXPECT_LT(out.indexOf(QStringLiteral("Glaze main() started")),
              out.indexOf(QStringLiteral("_switchToMainApp: Switching to main application")));
    // Host log lines are written quoted, one per line.
    EXPECT_TRUE(out.contains(QStringLiteral("\"ℹ️ [+"))) << out.toStdString();
}

}  // namespace
