// The shared screen parts (header bar, text dialog and its discard question, delete confirmation, image parts)
// under a private X server. No screen of the program shows them by keys yet, so the widget screen tests run
// there, each in a real X window driven by keys, and save what the X server shows for a person to look at.
#include "tests/e2e/x_display.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// Whether a picture shows something: more than a handful of distinct colours.
bool showsSomething(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 7)
            colours.insert(image.pixel(x, y));
    }
    return colours.size() > 3;
}

TEST(WidgetsEndToEnd, ScreenPartsUnderXvfbSaveTheirPictures)
{
    korvid::test::XDisplay display(1600, 900);
    ASSERT_TRUE(display.isRunning()) << "Xvfb could not be started";
    const QString folder = QStringLiteral(E2E_ARTIFACT_DIR "/widgets");
    QDir(folder).removeRecursively();

    const QString home = korvid::test::sandboxRoot() + QStringLiteral("/e2e-widgets");
    QProcessEnvironment env = korvid::test::korvidEnvironment(display, home);
    env.insert(QStringLiteral("KORVID_SCREENSHOT_DIR"), folder);
    QProcess tests;
    tests.setProcessEnvironment(env);
    tests.setProcessChannelMode(QProcess::MergedChannels);
    tests.start(QStringLiteral(WIDGETS_TEST_PROGRAM), {QStringLiteral("--gtest_filter=*WidgetScreens*")});
    ASSERT_TRUE(tests.waitForStarted());
    ASSERT_TRUE(tests.waitForFinished(240000));
    const QString out = QString::fromUtf8(tests.readAll());
    ASSERT_EQ(tests.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 5 tests."))) << out.toStdString();

    for (const char* name :
         {"header_900x500", "header_1280x720", "text_dialog", "text_dialog_discard", "alert_dialog", "image_parts"}) {
        const QImage picture(folder + QLatin1Char('/') + QString::fromUtf8(name) + QStringLiteral(".png"));
        ASSERT_FALSE(picture.isNull()) << name << " was not saved";
        EXPECT_TRUE(showsSomething(picture)) << name << " is blank";
    }
    const QImage header(folder + QStringLiteral("/header_900x500.png"));
    EXPECT_EQ(header.size(), QSize(900, 500));
    EXPECT_EQ(header.pixelColor(450, 43), QColor(0x16, 0x1B, 0x22)) << "the header as the X server shows it";
}

}  // namespace
