// Every screen a user reaches by keys, looked at: the real korvid under a private X server at 1280×720 and, with its
// window filling the screen, at 1920×1080, driven by XTEST keys. On an empty profile the first-run screen and each
// page its five cards open; then, with an Xtream panel as the only source, the main screen, the menu, the add-source
// chooser, the settings, update-check, debug and licence pages, the source's statistics, the browser's columns, a
// poster grid, a movie's and a series' pages, the watch history and the search; with the guide on, the TV guide and the
// favourites; and with an archive channel and a movie to play, the exit dialog, the movie's sheet, and over the channel
// its sheet, programme history, track dialogs and multi-view; with a linked Plex server, its Live TV page and a
// channel's sheet, its films' grid and a film's details. Each screen's screenshot is kept with the other end-to-end
// artefacts, and korvid's own report of its widgets (KORVID_LAYOUT_REPORT) is checked: no visible control or label
// smaller than its minimum size, no label cut short where the window has room for its text, the focused control inside
// the visible area.
#include "tests/e2e/frame_samples.h"
#include "tests/e2e/key_driven_test.h"
#include "tests/e2e/layout_census.h"
#include "tests/e2e/panel_stand_ins.h"
#include "tests/e2e/plex_stand_ins.h"
#include "tests/e2e/source_preferences.h"
#include "tests/support/flat_png.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <tuple>
#include <utility>

namespace {

using namespace korvid::test::keys;

constexpr std::uint32_t kKeyF = 0x0066;
// The theme's info blue, in which page headers draw their symbols.
constexpr unsigned kThemeBlue = 0x2196F3;

// The share of light pixels in area of shot, every other row sampled: on the program's black pages, a part drawn
// in the desktop's light look instead of the dark one.
double lightShare(const QImage& shot, const QRect& area)
{
    int sampled = 0;
    int light = 0;
    for (int y = area.top(); y <= area.bottom(); y += 2) {
        for (int x = area.left(); x <= area.right(); ++x) {
            ++sampled;
            light += shot.pixelColor(x, y).value() > 200 ? 1 : 0;
        }
    }
    return sampled == 0 ? 0.0 : static_cast<double>(light) / sampled;
}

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
    [[nodiscard]] const QString& censusPath() const { return _census.path(); }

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

    // Writes `preferences` below the walk's home, starts korvid in `env` (the walk's environment when none) and
    // waits for its main screen, whose window then fills `screen`. The window; none when a step failed.
    [[nodiscard]] std::optional<xcb_window_t> startOnMainScreen(const QByteArray& preferences, const QSize& screen,
                                                                const std::optional<QProcessEnvironment>& env = {})
    {
        if (!korvid::test::KorvidSession::writePreferences(_home, preferences))
            return std::nullopt;
        const std::optional<xcb_window_t> window = _korvid.startOnMainScreen(env ? *env : environment());
        if (window)
            fill(*window, screen);
        return window;
    }

    // Saves the settled screen as census_<size>_<name>.png and checks korvid's report of it. The picture.
    QImage look(const QString& name, const QImage& before = {})
    {
        const QImage shot = _korvid.grabSettled(*_window, before);
        keep(name, shot);
        return shot;
    }

    // look for a screen over playing video, whose picture never settles: the grab once korvid's report has.
    void lookOverVideo(const QString& name)
    {
        std::ignore = _census.settledReport();
        keep(name, _display.grab(*_window));
    }

    // korvid's settled report of the screen; none when none came.
    [[nodiscard]] std::optional<QJsonObject> report() const { return _census.settledReport(); }

    [[nodiscard]] QString focused() const
    {
        const std::optional<QJsonObject> report = _census.settledReport();
        return report ? korvid::test::LayoutCensus::focusedName(*report) : QString();
    }

    [[nodiscard]] QString focusedText() const
    {
        const std::optional<QJsonObject> report = _census.settledReport();
        return report ? korvid::test::LayoutCensus::focusedText(*report) : QString();
    }

    // Taps `key` until the focused control's text is `text`, at most `steps` times: a row whose cards depend on
    // what plays is walked by what it shows, not by counting.
    [[nodiscard]] bool focusOnText(std::uint32_t key, const QString& text, int steps = 16)
    {
        return focusOn(key, steps, [&](const QJsonObject& report) {
            return korvid::test::LayoutCensus::focusedText(report) == text;
        });
    }

    // focusOnText by the start of the focused control's object name.
    [[nodiscard]] bool focusOnName(std::uint32_t key, const QString& name, int steps = 16)
    {
        return focusOn(key, steps, [&](const QJsonObject& report) {
            return korvid::test::LayoutCensus::focusedName(report).startsWith(name);
        });
    }

    // Taps `key` `taps` times, no fewer than the controls of the row, then checks that the focused control's object
    // name starts with `name`: the row's last control, where the key stays. No report is waited for between the taps,
    // which korvid takes in turn, so the walk is as quick on a loaded machine as on an idle one.
    [[nodiscard]] bool focusOnRowEnd(std::uint32_t key, const QString& name, int taps)
    {
        _korvid.taps(key, taps, 100);
        return focused().startsWith(name);
    }

    // Taps `key` until the focused control's object name starts with `name`, within `timeoutMs`. A tap goes again
    // only when the focus did not move within a long wait (a key sent before the screen could take it, or while the
    // window had lost the keys, which it is given back first); a screen still opening is waited for, not sent a
    // second key that would close it.
    [[nodiscard]] bool tapUntilFocused(std::uint32_t key, const QString& name, int timeoutMs = 120000)
    {
        bool first = true;
        return korvid::test::waitUntil(
            [&] {
                const QString before = focused();
                if (before.startsWith(name))
                    return true;
                if (!std::exchange(first, false))
                    _korvid.focus(*_window, 0);
                _korvid.tap(key);
                std::ignore = korvid::test::waitUntil([&] { return focused() != before; }, 30000);
                return korvid::test::waitUntil([&] { return focused().startsWith(name); }, 30000);
            },
            timeoutMs);
    }

    [[nodiscard]] const QStringList& looked() const { return _looked; }

private:
    // A control sheet closes itself 15 s after it opened or after the last key that keeps it open, and moves
    // between its rows or along its transport controls do not: so a tap waits only for korvid's next report that
    // shows the focus moved, not for a settled screen, and a loaded machine cannot stretch the walk past the close.
    // Only where the walk ends is the screen let settle.
    [[nodiscard]] bool focusOn(std::uint32_t key, int steps, const std::function<bool(const QJsonObject&)>& reached)
    {
        const auto focusOf = [](const QJsonObject& report) {
            return korvid::test::LayoutCensus::focusedName(report) + u'\n' +
                   korvid::test::LayoutCensus::focusedText(report);
        };
        std::optional<QJsonObject> report = _census.nextReport();
        for (int step = 0; step < steps && report && !reached(*report); ++step) {
            const QString before = focusOf(*report);
            _korvid.tap(key);
            std::ignore = korvid::test::waitUntil(
                [&] {
                    report = _census.nextReport(10000);
                    return report && focusOf(*report) != before;
                },
                10000);
        }
        const std::optional<QJsonObject> settled = _census.settledReport();
        return settled && reached(*settled);
    }

    // Keeps `shot` and korvid's settled report beside it, and records the report's faults.
    void keep(const QString& name, const QImage& shot)
    {
        shot.save(QStringLiteral(E2E_ARTIFACT_DIR "/census_%1_%2.png").arg(_sizeName, name));
        const std::optional<QJsonObject> report = _census.settledReport();
        if (!report) {
            ADD_FAILURE() << name.toStdString() << ": korvid wrote no layout report";
            return;
        }
        QFile kept(QStringLiteral(E2E_ARTIFACT_DIR "/census_%1_%2.json").arg(_sizeName, name));
        if (kept.open(QIODevice::WriteOnly))
            kept.write(QJsonDocument(*report).toJson());
        const QStringList faults =
            korvid::test::LayoutCensus::faults(*report) + korvid::test::LayoutCensus::pictureFaults(*report, shot);
        EXPECT_TRUE(faults.isEmpty()) << _sizeName.toStdString() << " " << name.toStdString() << ":\n  "
                                      << faults.join(QStringLiteral("\n  ")).toStdString();
        _looked << name;
    }

    korvid::test::XDisplay& _display;
    korvid::test::KorvidSession& _korvid;
    QString _sizeName;
    QString _home;
    korvid::test::LayoutCensus _census;
    std::optional<xcb_window_t> _window;
    QStringList _looked;
};

// The stand-in panel of a walk: `channels` channels, `movies` movies and `series` series, in `categories`
// categories of each kind.
korvid::peers::XtreamPanelOptions panelOptions(int channels, int categories, int movies = 0, int series = 0)
{
    korvid::peers::XtreamPanelOptions options;
    options.sizes.channels = channels;
    options.sizes.categories = categories;
    options.sizes.movies = movies;
    options.sizes.series = series;
    return options;
}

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
    // A loaded machine can be slow to lay out and report the first screen (its page or a card has the keys); a look
    // before would see it empty.
    ASSERT_TRUE(korvid::test::waitUntil([&] { return walk.focused().startsWith(QStringLiteral("FirstTime")); }, 60000))
        << korvid.log();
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
        const auto asked = [&] {
            return walk.focusedText() == QStringLiteral("No");
        };
        ASSERT_TRUE(korvid::test::waitUntil([&] { return onWelcome() || asked(); }, 60000))
            << name.toStdString() << " did not close\n"
            << korvid.log();
        if (asked()) {
            walk.look(name + QStringLiteral("_leave"));
            ASSERT_TRUE(walk.focusOnText(kRight, QStringLiteral("Yes"), 3)) << korvid.log();
            korvid.tap(kReturn);
        }
        ASSERT_TRUE(korvid::test::waitUntil(onWelcome, 60000)) << name.toStdString() << " did not close\n"
                                                               << korvid.log();
    }
    EXPECT_GE(walk.looked().size(), 11);
    korvid.stop();
}

template <int Width, int Height>
void walkMainScreens(korvid::test::XDisplay& display, korvid::test::KorvidSession& korvid, const QString& sizeName)
{
    ScreenWalk walk(display, korvid, sizeName + QStringLiteral("_sources"));
    korvid::test::PanelStandIns peers(walk.home(), panelOptions(6, 2, 6, 3));
    const std::optional<xcb_window_t> window =
        walk.startOnMainScreen(korvid::test::preferencesWith({peers.source(true)}), QSize(Width, Height));
    ASSERT_TRUE(window) << korvid.log();
    const QImage main = walk.look(QStringLiteral("main"));

    // The menu, then the rows it opens: the add-source chooser above the source, the settings two rows below it, the
    // update check nine, the licences ten, the debug pages thirteen and fifteen.
    ASSERT_TRUE(korvid.openMenu()) << korvid.log();
    korvid.pause(1000);
    const QImage menu = walk.look(QStringLiteral("menu"), main);
    const auto openMenuRow = [&](const QString& name, std::uint32_t key, int taps,
                                 const std::function<void(const QImage&)>& check = {}) {
        ASSERT_TRUE(korvid.openMenu()) << korvid.log();
        korvid.pause(800);
        korvid.taps(key, taps);
        korvid.tap(kReturn);
        korvid.pause(1500);
        const QImage shot = walk.look(name, menu);
        if (check)
            check(shot);
        korvid.tap(kEscape);
        korvid.pause(1200);
    };
    korvid.tap(kEscape);
    korvid.pause(1200);
    openMenuRow(QStringLiteral("add_source_chooser"), kUp, 1);
    // The settings page's header shows its symbol in the theme's blue, as the other page headers do.
    openMenuRow(QStringLiteral("settings"), kDown, 2, [&](const QImage& shot) {
        const std::optional<QJsonObject> report = walk.report();
        const std::optional<QRect> symbol =
            report ? korvid::test::LayoutCensus::placeOf(*report, QStringLiteral("PageHeaderSymbol")) : std::nullopt;
        ASSERT_TRUE(symbol) << "the settings page's header shows no symbol";
        int inked = 0;
        for (int y = symbol->top(); y <= symbol->bottom(); ++y)
            for (int x = symbol->left(); x <= symbol->right(); ++x)
                inked += korvid::test::nearColour(shot.pixelColor(x, y), kThemeBlue) ? 1 : 0;
        EXPECT_GT(inked, 20) << "the settings page's header symbol is not drawn";
    });
    openMenuRow(QStringLiteral("update_check"), kDown, 9);
    openMenuRow(QStringLiteral("acknowledgements"), kDown, 10);
    // The cache page's scroll bar, always shown at the right edge of the page below its header, has the dark look of
    // the other pages' bars: no light strip beside the black page.
    openMenuRow(QStringLiteral("debug_cache"), kDown, 13, [&](const QImage& shot) {
        const std::optional<QJsonObject> report = walk.report();
        const std::optional<QRect> page =
            report ? korvid::test::LayoutCensus::placeOf(*report, QStringLiteral("DebugCachePage")) : std::nullopt;
        ASSERT_TRUE(page) << "the cache page is not shown";
        const QRect bar(page->right() - 11, page->top() + page->height() / 3, 12, page->height() * 2 / 3);
        EXPECT_LT(lightShare(shot, bar), 0.05) << "the cache page's scroll bar is drawn light";
    });
    openMenuRow(QStringLiteral("debug_log"), kDown, 15);
    // Return on the source's row opens its options, the third of which its statistics page.
    ASSERT_TRUE(korvid.openMenu()) << korvid.log();
    korvid.pause(800);
    korvid.tap(kReturn);
    korvid.pause(800);
    korvid.taps(kDown, 2, 600);
    korvid.tap(kReturn);
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("ProviderStatsPage: "), 30000)) << korvid.log();
    korvid.pause(1500);
    // Its table is white text on the black page, not the desktop's white table: little but its letters is light.
    const QImage stats = walk.look(QStringLiteral("provider_stats"), menu);
    const std::optional<QJsonObject> statsReport = walk.report();
    const std::optional<QRect> table =
        statsReport ? korvid::test::LayoutCensus::placeOf(*statsReport, QStringLiteral("StatsTable")) : std::nullopt;
    ASSERT_TRUE(table) << "the statistics page shows no table";
    EXPECT_LT(lightShare(stats, *table), 0.05) << "the statistics table is drawn light";
    korvid.tap(kEscape);
    korvid.pause(1200);

    // The browser: its source column, the categories and channels, a poster grid, a movie's page and a series' page.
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
    ASSERT_TRUE(korvid.openPosterGrid(2)) << korvid.log();
    ASSERT_TRUE(korvid.tapUntil(kReturn, QStringLiteral("SeriesDetails: \"Series "))) << korvid.log();
    korvid.pause(1500);
    walk.look(QStringLiteral("series"));
    korvid.tap(kEscape);
    korvid.pause(1000);
    korvid.tap(kEscape);
    korvid.pause(1000);
    // The source column's rows: TV, Movies, TV Series, Search, then Watch History.
    ASSERT_TRUE(korvid.openSourceColumn() && korvid.browserTaps(kDown, 4)) << korvid.log();
    ASSERT_TRUE(korvid.tapUntil(kReturn, QStringLiteral("WatchHistoryDialog: "))) << korvid.log();
    korvid.pause(1500);
    walk.look(QStringLiteral("watch_history"));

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

// With the guide on ("experimental"), Left on the main screen opens the TV guide; its toolbar's Favorites opens the
// favourites over it.
template <int Width, int Height>
void walkGuide(korvid::test::XDisplay& display, korvid::test::KorvidSession& korvid, const QString& sizeName)
{
    ScreenWalk walk(display, korvid, sizeName + QStringLiteral("_guide"));
    korvid::peers::XtreamPanelOptions options = panelOptions(4, 1);
    korvid::test::guideAroundNow(options, 1, 12);
    korvid::test::PanelStandIns peers(walk.home(), options);
    const std::optional<xcb_window_t> window = walk.startOnMainScreen(
        korvid::test::preferencesWith({peers.source(false, true)}, {{QStringLiteral("experimental"), true}}),
        QSize(Width, Height));
    ASSERT_TRUE(window) << korvid.log();
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("[EpgCache] Refreshed cache: 4 channels"), 60000)) << korvid.log();

    ASSERT_TRUE(korvid.tapUntil(kLeft, QStringLiteral("TV guide: Channel 1, programme 0"))) << korvid.log();
    korvid.pause(1500);
    const QImage guide = walk.look(QStringLiteral("guide"));
    korvid.tap(kLeft);
    korvid.pause(400);
    korvid.tap(kDown);
    korvid.pause(400);
    ASSERT_TRUE(korvid.tapUntil(kReturn, QStringLiteral("Favorites: "))) << korvid.log();
    korvid.pause(1500);
    walk.look(QStringLiteral("favourites"), guide);
    korvid.stop();
    peers.origin.stop();
}

// With an Xtream panel whose first channel keeps an archive and whose newest movie has two audio tracks and a
// subtitle track: the exit dialog; over the playing movie its sheet; over a playing channel the live
// sheet, its programme history, audio and subtitle dialogs and multi-view.
template <int Width, int Height>
void walkPlayingScreens(korvid::test::XDisplay& display, korvid::test::KorvidSession& korvid, const QString& sizeName)
{
    ScreenWalk walk(display, korvid, sizeName + QStringLiteral("_playing"));
    korvid::peers::XtreamPanelOptions options = panelOptions(3, 1, 2, 1);
    options.vodOriginPaths = {{"100002", "/tracks.mkv"}};
    korvid::test::guideAroundNow(options, 4, 8);
    korvid::test::PanelStandIns peers(walk.home(), options);
    // Two channels watched before give the live sheet its recent row; the exit dialog is on.
    const std::optional<xcb_window_t> window = walk.startOnMainScreen(
        korvid::test::preferencesWith(
            {peers.source(true, true)},
            {{QStringLiteral("do_exit_dialog"), true},
             {QStringLiteral("channel_history_full"),
              korvid::test::channelHistory(QStringLiteral("Panel"),
                                           {QStringLiteral("Channel 2"), QStringLiteral("Channel 3")})}}),
        QSize(Width, Height));
    ASSERT_TRUE(window) << korvid.log();
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("[EpgCache] Refreshed cache: 3 channels"), 60000)) << korvid.log();
    const QImage main = korvid.grabSettled(*window);

    // Back on the main screen asks whether to leave, its "No" focused; Return answers No.
    ASSERT_TRUE(walk.tapUntilFocused(kEscape, QStringLiteral("NoButtonFocus"))) << korvid.log();
    ASSERT_TRUE(korvid.out().contains(QStringLiteral("Showing exit dialog."))) << korvid.log();
    walk.look(QStringLiteral("exit_dialog"), main);
    ASSERT_TRUE(korvid.tapUntil(kReturn, QStringLiteral("Exit Dialog: No button activated"))) << korvid.log();
    ASSERT_TRUE(korvid::test::waitUntil([&] { return walk.focused() != QStringLiteral("NoButtonFocus"); }, 60000))
        << korvid.log();

    // Back on a grid opens the browser; its columns' keys then reach the source column.
    const auto leaveGridForSourceColumn = [&] {
        return korvid.tapUntil(kEscape, QStringLiteral("GridStreams popped")) && korvid.browserTaps(kLeft, 2) &&
               korvid.browserTaps(kUp, 4);
    };

    // The newest movie plays; Down opens its sheet.
    ASSERT_TRUE(korvid.openPosterGrid(1)) << korvid.log();
    ASSERT_TRUE(korvid.openMovieDetails(QStringLiteral("Movie 2"))) << korvid.log();
    ASSERT_TRUE(korvid.playMovie(QStringLiteral("Movie 2"))) << korvid.log();
    korvid.pause(1500);
    ASSERT_TRUE(korvid.tapUntil(kDown, QStringLiteral("showing VOD bottom sheet UI"))) << korvid.log();
    korvid.pause(1500);
    walk.lookOverVideo(QStringLiteral("vod_sheet"));
    korvid.tap(kEscape);
    korvid.pause(1500);

    // While a movie plays, Left reopens its grid; Back there opens the browser, whose channels play Channel 1.
    ASSERT_TRUE(korvid.reopenPosterGrid()) << korvid.log();
    ASSERT_TRUE(leaveGridForSourceColumn() && korvid.browserTap(kRight) && korvid.browserTap(kRight)) << korvid.log();
    ASSERT_TRUE(korvid.playFocusedChannel(QStringLiteral("Panel"), QStringLiteral("Channel 1"))) << korvid.log();
    korvid.pause(1500);
    ASSERT_TRUE(korvid.tapUntil(kDown, QStringLiteral("openBottomSheet(fullSize: true)"))) << korvid.log();
    korvid.pause(1500);
    walk.lookOverVideo(QStringLiteral("live_sheet"));

    // Up to the transport row, along it to its end, the programme history.
    ASSERT_TRUE(walk.focusOnName(kUp, QStringLiteral("LiveTV_MenuButton"), 3)) << korvid.log();
    ASSERT_TRUE(walk.focusOnRowEnd(kRight, QStringLiteral("LiveTV_HistoryIcon"), 10)) << korvid.log();
    ASSERT_TRUE(korvid.tapUntil(kReturn, QStringLiteral("History Dialog: Found "))) << korvid.log();
    korvid.pause(1500);
    walk.lookOverVideo(QStringLiteral("programme_history"));
    korvid.tap(kEscape);
    ASSERT_TRUE(korvid::test::waitUntil([&] { return walk.focused() == QStringLiteral("LiveTV_HistoryIcon"); }, 20000))
        << korvid.log();

    // Down past the recent channels to the actions, along them to "Audio", "CC" and "Multi-View".
    ASSERT_TRUE(walk.focusOnName(kDown, QStringLiteral("ActionItem_"), 4)) << korvid.log();
    ASSERT_TRUE(walk.focusOnText(kRight, QStringLiteral("Audio"))) << korvid.log();
    ASSERT_TRUE(korvid.tapUntil(kReturn, QStringLiteral("[LiveTV BottomSheet] Audio tracks dialog"))) << korvid.log();
    korvid.pause(1500);
    walk.lookOverVideo(QStringLiteral("audio_tracks"));
    korvid.tap(kEscape);
    ASSERT_TRUE(korvid::test::waitUntil([&] { return walk.focusedText() == QStringLiteral("Audio"); }, 20000))
        << korvid.log();
    ASSERT_TRUE(walk.focusOnText(kRight, QStringLiteral("CC"), 2)) << korvid.log();
    const QString onCc = walk.focused();
    ASSERT_TRUE(korvid.tapUntil(kReturn, [&] { return walk.focused() != onCc; })) << korvid.log();
    korvid.pause(1500);
    walk.lookOverVideo(QStringLiteral("subtitle_tracks"));
    korvid.tap(kEscape);
    ASSERT_TRUE(korvid::test::waitUntil([&] { return walk.focusedText() == QStringLiteral("CC"); }, 20000))
        << korvid.log();
    ASSERT_TRUE(walk.focusOnText(kRight, QStringLiteral("Multi-View"), 2)) << korvid.log();
    ASSERT_TRUE(korvid.tapUntil(kReturn, QStringLiteral("Multi-view enabled using existing original player view")))
        << korvid.log();
    korvid.pause(2000);
    walk.lookOverVideo(QStringLiteral("multi_view"));
    korvid.stop();
    peers.origin.stop();
}

// The posters' colour of the Plex server's films, which no other part of the screens shows.
constexpr QRgb kPlexPosterColour = 0x20C040;

// An Xtream panel and the Plex stand-ins whose server "Office" has films and Live TV, both linked; korvid started on
// its main screen there, its window filling the screen. The window; none when korvid did not come up.
template <int Width, int Height>
std::optional<xcb_window_t> startWithPlex(ScreenWalk& walk, korvid::test::PanelStandIns& peers,
                                          korvid::test::PlexStandIns& plex)
{
    plex.serveLiveTv(peers.origin.hlsPlaylistWithAbsoluteSegments(30));
    plex.media.setReply("/library/sections",
                        R"({"MediaContainer":{"Directory":[{"key":"1","title":"Films","type":"movie"}]}})");
    plex.media.setMovies("1", {{"101", "Aurora"}, {"102", "Basalt"}},
                         korvid::test::pngOf(QColor(kPlexPosterColour), {200, 300}));
    QProcessEnvironment env = walk.environment();
    plex.pointAtAccountService(env);
    return walk.startOnMainScreen(
        korvid::test::preferencesWith(
            {peers.source(false)},
            plex.linkedSettings(QStringLiteral("e2e-account-token-C6"),
                                {{QStringLiteral("1"), QStringLiteral("Films|movie")},
                                 {QStringLiteral("__plex_live_tv__"), QStringLiteral("Live TV|livetv")}})),
        QSize(Width, Height), env);
}

// The source column's rows: the panel's TV, then the server's Films and Live TV. Live TV opens the server's
// channels; Return on the first opens its sheet; Back from the page gives the browser its keys again.
template <int Width, int Height>
void walkPlexLiveTv(korvid::test::XDisplay& display, korvid::test::KorvidSession& korvid, const QString& sizeName)
{
    ScreenWalk walk(display, korvid, sizeName + QStringLiteral("_plex_live"));
    korvid::test::PanelStandIns peers(walk.home(), panelOptions(2, 1));
    korvid::test::PlexStandIns plex("e2e-server-token-C5");
    const std::optional<xcb_window_t> window = startWithPlex<Width, Height>(walk, peers, plex);
    ASSERT_TRUE(window) << korvid.log();
    ASSERT_TRUE(korvid.openSourceColumn() && korvid.browserTaps(kDown, 2) && korvid.browserTap(kRight)) << korvid.log();
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("[PlexLiveTvPanel] State updated successfully"), 60000))
        << korvid.log();
    // The tiles show the channels' pictures, as a server with a guide lineup gives them.
    const auto showsPictures = [](const QImage& image) {
        return korvid::test::colourShare(image, image.rect(), korvid::test::PlexStandIns::kChannelThumbColour,
                                         korvid::test::PlexStandIns::kChannelThumbColour) > 0.01;
    };
    EXPECT_TRUE(showsPictures(korvid.grabWhen(*window, showsPictures, 60000))) << "no channel picture on the tiles\n"
                                                                               << korvid.log();
    const QImage live = walk.look(QStringLiteral("live_tv"));
    ASSERT_TRUE(korvid.tapUntil(kReturn, QStringLiteral("[PlexLiveTvPanel] Opening the channel sheet of ")))
        << korvid.log();
    ASSERT_TRUE(
        korvid::test::waitUntil([&] { return walk.focused() == QStringLiteral("PlexChannelSheet_Play"); }, 60000))
        << korvid.log();
    // The sheet lists the channel's programmes from the server's guide, each with its record button.
    EXPECT_TRUE(korvid::test::waitUntil(
        [&] {
            const std::optional<QJsonObject> report = korvid::test::LayoutCensus(walk.censusPath()).settledReport();
            return report && korvid::test::LayoutCensus::shows(*report, QStringLiteral("PlexRecord"));
        },
        60000))
        << "the channel sheet lists no programmes\n"
        << korvid.log();
    walk.look(QStringLiteral("channel_sheet"), live);
    // The programmes' Record buttons are lettered as the sheet's Play button, the live programme's too.
    const std::optional<QJsonObject> sheet = walk.report();
    ASSERT_TRUE(sheet) << korvid.log();
    const QList<int> playFont = korvid::test::LayoutCensus::fontPixels(*sheet, QStringLiteral("PlexChannelSheet_Play"));
    ASSERT_EQ(playFont.size(), 1);
    for (const QString& record : {QStringLiteral("PlexRecord"), QStringLiteral("PlexRecordSeries")}) {
        for (const int size : korvid::test::LayoutCensus::fontPixels(*sheet, record))
            EXPECT_EQ(size, playFont.front()) << record.toStdString() << " is lettered smaller than Play";
    }

    // Back closes the sheet, Back again the page: the keys are in the browser's source column again, where Up
    // reaches the Films row, Right opens its orders and Down moves along them in the next column.
    korvid.tap(kEscape);
    ASSERT_TRUE(korvid::test::waitUntil(
        [&] {
            const QString focused = walk.focused();
            return !focused.isEmpty() && !focused.startsWith(QStringLiteral("PlexChannelSheet"));
        },
        60000))
        << korvid.log();
    const QString inPage = walk.focused();
    korvid.tap(kEscape);
    ASSERT_TRUE(korvid::test::waitUntil([&] { return walk.focused() != inPage; }, 60000)) << korvid.log();
    ASSERT_EQ(walk.focused(), QStringLiteral("ListLevels")) << "the keys did not come back to the browser";
    ASSERT_TRUE(korvid.browserTap(kUp) && korvid.browserTap(kRight)) << korvid.log();
    const qsizetype movedFrom = korvid.out().size();
    ASSERT_TRUE(korvid.browserTap(kDown)) << korvid.log();
    EXPECT_TRUE(korvid.out().indexOf(QStringLiteral(" in categories taken"), movedFrom) >= 0) << korvid.log();
    EXPECT_EQ(walk.focused(), QStringLiteral("ListLevels"));
    walk.look(QStringLiteral("browser_after_live_tv"));
    korvid.stop();
    peers.origin.stop();
}

// The server's films: "All Items" shows the grid with its posters; Return on the first film opens its details.
template <int Width, int Height>
void walkPlexLibrary(korvid::test::XDisplay& display, korvid::test::KorvidSession& korvid, const QString& sizeName)
{
    ScreenWalk walk(display, korvid, sizeName + QStringLiteral("_plex_library"));
    korvid::test::PanelStandIns peers(walk.home(), panelOptions(2, 1));
    korvid::test::PlexStandIns plex("e2e-server-token-C5");
    const std::optional<xcb_window_t> window = startWithPlex<Width, Height>(walk, peers, plex);
    ASSERT_TRUE(window) << korvid.log();
    ASSERT_TRUE(korvid.openSourceColumn() && korvid.browserTaps(kDown, 1) && korvid.browserTap(kRight) &&
                korvid.browserTap(kRight))
        << korvid.log();
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("Successfully loaded items. Total in list: 2"), 60000))
        << korvid.log();
    ASSERT_TRUE(korvid::test::waitUntil(
        [&] { return plex.media.countRequests(korvid::peers::PlexMediaServer::posterPath("102")) >= 1; }, 60000))
        << korvid.log();
    std::ignore = korvid.grabWhen(*window, [&](const QImage& image) {
        return korvid::test::colourShare(image, image.rect(), kPlexPosterColour, kPlexPosterColour) > 0.02;
    });
    walk.look(QStringLiteral("grid"));
    ASSERT_TRUE(korvid.tapUntil(kReturn, QStringLiteral("=== Opening details for: Aurora ==="))) << korvid.log();
    ASSERT_TRUE(korvid::test::waitUntil([&] { return walk.focused() == QStringLiteral("PlexPlayButton"); }, 60000))
        << korvid.log();
    walk.look(QStringLiteral("details"));
    korvid.stop();
    peers.origin.stop();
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

TEST_F(Census720, GuideScreensLayOutWhole)
{
    walkGuide<1280, 720>(display, korvid, QStringLiteral("1280x720"));
}

TEST_F(Census1080, GuideScreensLayOutWhole)
{
    walkGuide<1920, 1080>(display, korvid, QStringLiteral("1920x1080"));
}

TEST_F(Census720, PlayingScreensLayOutWhole)
{
    walkPlayingScreens<1280, 720>(display, korvid, QStringLiteral("1280x720"));
}

TEST_F(Census1080, PlayingScreensLayOutWhole)
{
    walkPlayingScreens<1920, 1080>(display, korvid, QStringLiteral("1920x1080"));
}

TEST_F(Census720, PlexLiveTvLaysOutWhole)
{
    walkPlexLiveTv<1280, 720>(display, korvid, QStringLiteral("1280x720"));
}

TEST_F(Census1080, PlexLiveTvLaysOutWhole)
{
    walkPlexLiveTv<1920, 1080>(display, korvid, QStringLiteral("1920x1080"));
}

TEST_F(Census720, PlexLibraryLaysOutWhole)
{
    walkPlexLibrary<1280, 720>(display, korvid, QStringLiteral("1280x720"));
}

TEST_F(Census1080, PlexLibraryLaysOutWhole)
{
    walkPlexLibrary<1920, 1080>(display, korvid, QStringLiteral("1920x1080"));
}

}  // namespace
