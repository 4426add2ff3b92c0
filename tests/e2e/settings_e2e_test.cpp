// A user changes two settings by keys only: the real korvid under a private X server with one Xtream source at the
// local stand-in panel. Right opens the menu, "App Settings" the settings screen (screenshot); Right moves the network
// cache slider, the port field gets 7000 typed, Back asks "Unsaved Changes" and Return saves (screenshot). The
// program is stopped (SIGTERM) the moment the save is logged and ends as it does when its window closes; the
// preferences file then holds both values, and the next start loads them and shows them on the screen (screenshot).
// Back closes the screen; the menu's "Debug Cache" reports the three file stores, "Debug Log" lists the log's lines
// and "Acknowledgments" shows the licences on white (screenshots).
#include "tests/e2e/frame_samples.h"
#include "tests/e2e/key_driven_test.h"
#include "tests/e2e/source_preferences.h"
#include "tests/peers/xtream_panel.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

using namespace korvid::test::keys;

constexpr int kScreenWidth = 1600;
constexpr int kScreenHeight = 900;
constexpr std::uint32_t kDigitZero = 0x30;
constexpr std::uint32_t kDigitSeven = 0x37;

QJsonObject storedPreferences(const QString& home)
{
    QFile file(korvid::test::KorvidSession::preferencesPath(home));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// What a program file asks the dynamic loader for, each with the path it resolves to: the NEEDED entries of the
// file, located by ldd.
std::vector<std::pair<QString, QString>> linkedLibraries(const QString& program)
{
    QProcess readelf;
    readelf.start(QStringLiteral("readelf"), {QStringLiteral("-d"), program});
    readelf.waitForFinished(30000);
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {program});
    ldd.waitForFinished(30000);
    const QString resolved = QString::fromUtf8(ldd.readAllStandardOutput());
    std::vector<std::pair<QString, QString>> libraries;
    const QRegularExpression needed(QStringLiteral(R"(\(NEEDED\)\s+Shared library: \[([^\]]+)\])"));
    for (auto it = needed.globalMatch(QString::fromUtf8(readelf.readAllStandardOutput())); it.hasNext();) {
        const QString soname = it.next().captured(1);
        // ldd names most libraries "soname => path"; the dynamic loader itself stands by its path alone.
        const QRegularExpression line(QStringLiteral("\\s") + QRegularExpression::escape(soname) +
                                      QStringLiteral(" => (\\S+)|\\s(/\\S*/") + QRegularExpression::escape(soname) +
                                      QStringLiteral(") \\("));
        const QRegularExpressionMatch found = line.match(resolved);
        libraries.emplace_back(soname, found.hasCaptured(1) ? found.captured(1) : found.captured(2));
    }
    return libraries;
}

// The Debian package that installed a library file (dpkg knows it by its /lib or its /usr/lib path), or "".
QString owningPackage(const QString& path)
{
    QStringList candidates{path, QFileInfo(path).canonicalFilePath()};
    for (const QString& candidate : QStringList(candidates)) {
        if (candidate.startsWith(u"/usr/lib/"))
            candidates.append(candidate.mid(4));
        else if (candidate.startsWith(u"/lib/"))
            candidates.append(QStringLiteral("/usr") + candidate);
    }
    for (const QString& candidate : candidates) {
        QProcess dpkg;
        dpkg.start(QStringLiteral("dpkg"), {QStringLiteral("-S"), candidate});
        dpkg.waitForFinished(30000);
        if (dpkg.exitCode() == 0)
            return QString::fromUtf8(dpkg.readAllStandardOutput()).section(u':', 0, 0).section(u',', 0, 0).trimmed();
    }
    return {};
}

TEST(Acknowledgements, EveryPackageTheProgramLinksHasASection)
{
    QFile file(QStringLiteral(KORVID_ACKNOWLEDGEMENTS));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString document = QString::fromUtf8(file.readAll());
    const QString program = QStringLiteral(KORVID_PROGRAM);
    const QString library = QFileInfo(program).dir().filePath(QStringLiteral("libApp.so"));
    int checked = 0;
    for (const QString& binary : {program, library}) {
        for (const auto& [soname, path] : linkedLibraries(binary)) {
            ASSERT_FALSE(path.isEmpty()) << soname.toStdString() << " of " << binary.toStdString() << " not found";
            if (path.startsWith(QStringLiteral(KORVID_BUILD_DIR)))
                continue;  // the program's own libraries
            static const QRegularExpression sanitizerRuntime(QStringLiteral("^lib(asan|ubsan|lsan|tsan)\\.so"));
            if (sanitizerRuntime.match(soname).hasMatch())
                continue;  // a sanitizer build's runtime, which a shipped program does not link
            const QString package = owningPackage(path);
            ASSERT_FALSE(package.isEmpty()) << path.toStdString();
            EXPECT_TRUE(document.contains(QStringLiteral("\n## ") + package + u'\n'))
                << soname.toStdString() << " comes from " << package.toStdString() << ", which has no section";
            ++checked;
        }
    }
    EXPECT_GT(checked, 10);
}

class SettingsEndToEnd : public korvid::test::KeyDrivenTest<kScreenWidth, kScreenHeight> {
protected:
    // From the main screen: the menu's "App Settings" row, below the source and "Add Provider". korvid's output is
    // kept across starts: only what came after `from` counts.
    bool openSettings(qsizetype from)
    {
        if (!korvid.openMenu())
            return false;
        korvid.taps(kDown, 2);
        korvid.tap(kReturn);
        return korvid::test::waitUntil(
            [&] { return korvid.out().mid(from).contains(QStringLiteral("Focus: LandscapeSwitch hasFocus: true")); },
            8000);
    }
};

TEST_F(SettingsEndToEnd, ASavedSliderAndPortAreStoredAndShownAtTheNextStart)
{
    korvid::peers::XtreamPanel panel;
    const QString baseUrl = QString::fromStdString(panel.start());
    const QString home = korvid::test::sandboxRoot() + QStringLiteral("/e2e-settings");
    ASSERT_TRUE(korvid::test::KorvidSession::writePreferences(
        home,
        korvid::test::preferencesWith({korvid::test::xtreamSource(QStringLiteral("Panel"), baseUrl, false)}, {})));
    QDir().mkpath(QStringLiteral(E2E_ARTIFACT_DIR));

    std::optional<xcb_window_t> window = korvid.startOnMainScreen(korvid::test::korvidEnvironment(display, home));
    ASSERT_TRUE(window) << korvid.log();
    ASSERT_TRUE(openSettings(0)) << korvid.log();
    korvid.pause(500);
    display.grab(*window).save(QStringLiteral(E2E_ARTIFACT_DIR "/settings_opened.png"));

    // The slider is two controls below the landscape switch; the port field four above it (the focus wraps).
    korvid.taps(kDown, 2);
    korvid.tap(kRight);
    korvid.taps(kUp, 6);
    korvid.taps(kBackSpace, 4, 100);
    for (std::uint32_t key : {kDigitSeven, kDigitZero, kDigitZero, kDigitZero})
        korvid.tap(key);
    korvid.pause(300);
    korvid.tap(kDown);
    korvid.pause(300);
    display.grab(*window).save(QStringLiteral(E2E_ARTIFACT_DIR "/settings_edited.png"));
    korvid.tap(kEscape);
    korvid.pause(800);
    display.grab(*window).save(QStringLiteral(E2E_ARTIFACT_DIR "/settings_unsaved_changes.png"));
    korvid.tap(kReturn);
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("App settings saved to the preferences store:"), 30000))
        << korvid.log();
    display.grab(*window).save(QStringLiteral(E2E_ARTIFACT_DIR "/settings_saved.png"));
    // Stopped right away: the write of the saved values may still be running, and must end before the program does.
    korvid.stop();
    EXPECT_EQ(korvid.process().exitStatus(), QProcess::NormalExit) << "a stop request ends the program in order";
    EXPECT_EQ(korvid.process().exitCode(), 0);

    const QJsonObject stored = storedPreferences(home);
    EXPECT_EQ(stored.value(QStringLiteral("network_cache_duration_ms")).toInteger(), 5100);
    EXPECT_EQ(stored.value(QStringLiteral("web_server_port")).toInteger(), 7000);

    const qsizetype secondStart = korvid.out().size();
    window = korvid.startOnMainScreen(korvid::test::korvidEnvironment(display, home));
    ASSERT_TRUE(window) << korvid.log();
    EXPECT_TRUE(korvid.out().mid(secondStart).contains(QStringLiteral("Network Cache: 5100 ms"))) << korvid.log();
    ASSERT_TRUE(openSettings(secondStart)) << korvid.log();
    korvid.pause(500);
    display.grab(*window).save(QStringLiteral(E2E_ARTIFACT_DIR "/settings_next_start.png"));

    // Without an edit Back closes the screen. Below "App Settings" the menu holds "Acknowledgments" eight rows
    // down, then "About", "Reset App", "Debug Cache", "EPG Coverage Debug" and "Debug Log".
    korvid.tap(kEscape);
    korvid.pause(800);
    const QImage mainScreen = display.grab(*window);
    const auto openMenuRow = [&](int downs) {
        ASSERT_TRUE(korvid.openMenu()) << korvid.log();
        korvid.taps(kDown, downs);
        korvid.tap(kReturn);
        korvid.pause(1500);
    };

    const qsizetype beforeCache = korvid.out().size();
    openMenuRow(13);
    const auto storesReported = [&] {
        return korvid.out().mid(beforeCache).count(QStringLiteral("\U0001F50D DEBUG CACHE: ")) >= 3;
    };
    EXPECT_TRUE(korvid::test::waitUntil(storesReported, 8000)) << korvid.log();
    korvid.pause(500);
    display.grab(*window).save(QStringLiteral(E2E_ARTIFACT_DIR "/settings_debug_cache.png"));
    korvid.tap(kEscape);
    korvid.pause(800);

    openMenuRow(15);
    const QImage debugLog = display.grab(*window);
    debugLog.save(QStringLiteral(E2E_ARTIFACT_DIR "/settings_debug_log.png"));
    // The log page's header holds its focused blue "Send logs to server" button on the right, and its list the
    // log's coloured lines.
    const QRect buttons(debugLog.width() * 3 / 5, 35, debugLog.width() * 2 / 5, 50);
    EXPECT_GT(korvid::test::colourfulSamples(debugLog, buttons),
              korvid::test::colourfulSamples(mainScreen, buttons) + 20)
        << "the debug log page did not open";
    int lit = 0;
    for (int y = 100; y < debugLog.height() - 60; y += 3) {
        for (int x = 0; x < debugLog.width() / 2; x += 3)
            lit += debugLog.pixelColor(x, y).value() > 128 ? 1 : 0;
    }
    EXPECT_GT(lit, 200) << "the debug log lists no lines";
    korvid.tap(kEscape);
    korvid.pause(800);

    openMenuRow(10);
    // The page lays out its long document when it opens, which a loaded machine makes slow.
    const auto whiteSamples = [](const QImage& image) {
        int white = 0;
        for (int y = 100; y < image.height(); y += 20) {
            for (int x = 0; x < image.width(); x += 20)
                white += image.pixel(x, y) == qRgb(255, 255, 255) ? 1 : 0;
        }
        return white;
    };
    const QImage acknowledgements =
        korvid.grabWhen(*window, [&](const QImage& image) { return whiteSamples(image) > 1000; });
    acknowledgements.save(QStringLiteral(E2E_ARTIFACT_DIR "/settings_acknowledgements.png"));
    EXPECT_GT(whiteSamples(acknowledgements), 1000) << "the acknowledgements page is not shown";
    korvid.stop();
}

}  // namespace
