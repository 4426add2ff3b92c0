// Every screen a user reaches by keys, looked at: the real korvid under a private X server at 1280×720 and, with its
// window filling the screen, at 1920×1080, driven by XTEST keys. On an empty profile the first-run screen and each
// page its five cards open; then, with an Xtream panel as the only source, the main screen, the menu, the add-source
// chooser, the settings, debug and licence pages, the browser's columns, a poster grid, a movie's details and the
// search. Each screen's screenshot is kept with the other end-to-end artefacts, and korvid's own report of its
// widgets (KORVID_LAYOUT_REPORT) is checked: no visible control or label smaller than its minimum size, no label cut
// short where the window has room for its text, the focused control inside the visible area.
#include "tests/e2e/key_driven_test.h"
#include "tests/e2e/layout_census.h"
#include "tests/e2e/panel_stand_ins.h"
#include "tests/e2e/source_preferences.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace {

using namespace korvid::test::keys;

constexpr std::uint32_t kKeyF = 0x0066;

// One walk over the screens at one window size: each look saves the screenshot and records the screen's faults.
class ScreenWalk {
public:
    ScreenWalk(korvid::test::XDisplay& display, korvid::test::KorvidSession& korvid, QString sizeName)
        : _display(display),
          _korvid(korvid),
          _sizeName(std::move(sizeName)),
          _home(korvid::test::sandboxRoot() + QStringLiteral("/e2e-census-") + _sizeName),
          _census(_home + QStringLiteral("/layout.json"))
    {
        QDir(_home).removeRecursively();
        QDir().mkpath(_home);
        QDir().mkpath(QStringLiteral(E2E_ARTIFACT_DIR));
    }

    [[nodiscard]] const QString& home() const { return _home; }

    [[nodiscard]] QProcessEnvironment environment() const
    {
        std::optional<QProcessEnvironment> env = korvid::test::KorvidSession::nullAudioEnvironment(_display, _home);
        QProcessEnvironment chosen = env ? *env : korvid::test::korvidEnvironment(_display, _home);
        chosen.insert(QStringLiteral("KORVID_LAYOUT_REPORT"), _census.path());
        return chosen;
    }

    // The window at the screen's size: the server has no window manager to make it so.
    void fill(xcb_window_t window, const QSize& screen)
    {
        _window = window;
        if (_display.geometry(window).size() != screen) {
            _display.setGeometry(window, QRect(QPoint(0, 0), screen));
            _korvid.focus(window, 1500);
        }
    }

    // Saves the settled screen as census_<size>_<name>.png and checks korvid's report of it. The picture.
    QImage look(const QString& name, const QImage& before = {})
    {
        const QImage shot = _korvid.grabSettled(*_window, before);
        shot.save(QStringLiteral(E2E_ARTIFACT_DIR "/census_%1_%2.png").arg(_sizeName, name));
        const std::optional<QJsonObject> report = _census.settledReport();
        if (!report) {
            ADD_FAILURE() << name.toStdString() << ": korvid wrote no layout report";
            return shot;
        }
        QFile kept(QStringLiteral(E2E_ARTIFACT_DIR "/census_%1_%2.json").arg(_sizeName, name));
        if (kept.open(QIODevice::WriteOnly))
            kept.write(QJsonDocument(*report).toJson());
        const QStringList faults = korvid::test::LayoutCensus::faults(*report);
        EXPECT_TRUE(faults.isEmpty()) << _sizeName.toStdString() << " " << name.toStdString() << ":\n  "
                                      << faults.join(QStringLiteral("\n  ")).toStdString();
        _looked << name;
        return shot;
    }

    [[nodiscard]] QString focused() const
    {
        const std::optional<QJsonObject> report = _census.settledReport();
        return report ? korvid::test::LayoutCensus::focusedName(*report) : QString();
    }

    [[nodiscard]] const QStringList& looked() const { return _looked; }

private:
    korvid::test::XDisplay& _display;
    korvid::test::KorvidSession& _korvid;
    QString _sizeName;
    QString _home;
    korvid::test::LayoutCensus _census;
    std::optional<xcb_window_t> _window;
    QStringList _looked;
};

// The cards of the first-run screen from left to right, and what each opens.
struct CardPage {
    const char* name;
    const char* opened;  // korvid's line once the page is there
};
constexpr CardPage kCardPages[] = {
    {"m3u_form", "AddM3U"},           {"xtream_form", "AddXstream"},
    {"web_panel", "WebServerDialog"}, {"free_streams", "FreeStreamsPage"},
    {"plex_wizard", "PlexSetup"},
};

template <int Width, int Height>
void walkFirstRun(korvid::test::XDisplay& display, korvid::test::KorvidSession& korvid, const QString& sizeName)
{
    ScreenWalk walk(display, korvid, sizeName + QStringLiteral("_first_run"));
    ASSERT_TRUE(korvid.start(walk.environment()));
    const std::optional<xcb_window_t> window = korvid.waitForWindow(QStringLiteral("Korvid"));
    ASSERT_TRUE(window) << korvid.log();
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("No providers found, setting bodyWidget to FirstTime."), 60000))
        << korvid.log();
    korvid.focus(*window, 1500);
    walk.fill(*window, QSize(Width, Height));
    walk.look(QStringLiteral("welcome"));

    // Right and Left move along the cards; Return opens the card's page, Back closes it.
    for (int card = 0; card < 5; ++card) {
        const QString name = QString::fromLatin1(kCardPages[card].name);
        const QString cardName = QStringLiteral("FirstTimeCard") + QLatin1String(kCardPages[card].opened);
        for (int step = 0; step < 8 && walk.focused() != cardName; ++step) {
            const QString now = walk.focused();
            const auto at = std::find_if(std::begin(kCardPages), std::end(kCardPages), [&](const CardPage& page) {
                return now == QStringLiteral("FirstTimeCard") + QLatin1String(page.opened);
            });
            korvid.tap(at != std::end(kCardPages) && at - std::begin(kCardPages) > card ? kLeft : kRight);
            korvid.pause(400);
        }
        ASSERT_EQ(walk.focused(), cardName) << korvid.log();
        const QImage focused = walk.look(QStringLiteral("welcome_card_%1").arg(card + 1));
        ASSERT_TRUE(korvid.tapUntil(kReturn, [&] { return walk.focused() != cardName; }))
            << name.toStdString() << " did not open\n"
            << korvid.log();
        korvid.pause(1500);
        walk.look(name, focused);
        // Back closes the page; a form first asks whether to leave unsaved, and its "Yes" lies right of "No".
        korvid.tap(kEscape);
        const auto onWelcome = [&] {
            return walk.focused().startsWith(QStringLiteral("FirstTime"));
        };
        if (!korvid::test::waitUntil(onWelcome, 4000)) {
            walk.look(name + QStringLiteral("_leave"));
            korvid.tap(kRight);
            korvid.pause(400);
            korvid.tap(kReturn);
        }
        ASSERT_TRUE(korvid::test::waitUntil(onWelcome, 20000)) << name.toStdString() << " did not close\n"
                                                               << korvid.log();
    }
    EXPECT_GE(walk.looked().size(), 11);
    korvid.stop();
}

template <int Width, int Height>
void walkMainScreens(korvid::test::XDisplay& display, korvid::test::KorvidSession& korvid, const QString& sizeName)
{
    ScreenWalk walk(display, korvid, sizeName + QStringLiteral("_sources"));
    korvid::peers::XtreamPanelOptions options;
    options.sizes.channels = 6;
    options.sizes.categories = 2;
    options.sizes.movies = 6;
    options.sizes.series = 3;
    korvid::test::PanelStandIns peers(walk.home(), options);
    ASSERT_TRUE(korvid::test::KorvidSession::writePreferences(walk.home(),
                                                              korvid::test::preferencesWith({peers.source(true)})));
    const std::optional<xcb_window_t> window = korvid.startOnMainScreen(walk.environment());
    ASSERT_TRUE(window) << korvid.log();
    walk.fill(*window, QSize(Width, Height));
    const QImage main = walk.look(QStringLiteral("main"));

    // The menu, then the rows it opens: the add-source chooser above the source, the settings two rows below it,
    // the licences ten, the debug pages thirteen and fifteen.
    ASSERT_TRUE(korvid.openMenu()) << korvid.log();
    korvid.pause(1000);
    const QImage menu = walk.look(QStringLiteral("menu"), main);
    const auto openMenuRow = [&](const QString& name, std::uint32_t key, int taps) {
        ASSERT_TRUE(korvid.openMenu()) << korvid.log();
        korvid.pause(800);
        korvid.taps(key, taps);
        korvid.tap(kReturn);
        korvid.pause(1500);
        walk.look(name, menu);
        korvid.tap(kEscape);
        korvid.pause(1200);
    };
    korvid.tap(kEscape);
    korvid.pause(1200);
    openMenuRow(QStringLiteral("add_source_chooser"), kUp, 1);
    openMenuRow(QStringLiteral("settings"), kDown, 2);
    openMenuRow(QStringLiteral("acknowledgements"), kDown, 10);
    openMenuRow(QStringLiteral("debug_cache"), kDown, 13);
    openMenuRow(QStringLiteral("debug_log"), kDown, 15);

    // The browser: its source column, the categories and channels, a poster grid and a movie's page.
    ASSERT_TRUE(korvid.openSourceColumn()) << korvid.log();
    walk.look(QStringLiteral("browser_sources"));
    ASSERT_TRUE(korvid.openChannels(0)) << korvid.log();
    walk.look(QStringLiteral("browser_channels"));
    ASSERT_TRUE(korvid.openPosterGrid(1)) << korvid.log();
    walk.look(QStringLiteral("poster_grid"));
    ASSERT_TRUE(korvid.tapUntil(kReturn, QStringLiteral("StreamDetails: details of"))) << korvid.log();
    korvid.pause(1500);
    walk.look(QStringLiteral("movie_details"));
    korvid.tap(kEscape);
    korvid.pause(1000);
    korvid.tap(kEscape);
    korvid.pause(1000);

    // Ctrl+F puts the keys into the title bar's search; what is typed lists what it finds.
    korvid.tapWith(kControl, kKeyF);
    korvid.pause(500);
    for (const char letter : {'c', 'h', 'a', 'n'}) {
        korvid.tap(static_cast<std::uint32_t>(letter));
        korvid.pause(80);
    }
    korvid.pause(1500);
    walk.look(QStringLiteral("search"));
    korvid.stop();
}

using Census720 = korvid::test::KeyDrivenTest<1280, 720>;
using Census1080 = korvid::test::KeyDrivenTest<1920, 1080>;

TEST_F(Census720, FirstRunScreensLayOutWhole)
{
    walkFirstRun<1280, 720>(display, korvid, QStringLiteral("1280x720"));
}

TEST_F(Census1080, FirstRunScreensLayOutWhole)
{
    walkFirstRun<1920, 1080>(display, korvid, QStringLiteral("1920x1080"));
}

TEST_F(Census720, MainScreensLayOutWhole)
{
    walkMainScreens<1280, 720>(display, korvid, QStringLiteral("1280x720"));
}

TEST_F(Census1080, MainScreensLayOutWhole)
{
    walkMainScreens<1920, 1080>(display, korvid, QStringLiteral("1920x1080"));
}

}  // namespace
