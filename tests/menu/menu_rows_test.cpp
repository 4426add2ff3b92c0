// The main menu's rows, status lines and keys, offscreen over recording stand-ins.
#include "app/catalogue/compact_count.h"
#include "app/menu/menu_row.h"
#include "app/menu/provider_status.h"
#include "app/widgets/alert_box.h"
#include "tests/menu/menu_window.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include <functional>

namespace korvid::menu {
namespace {

// The test compares the whole list, so this order is part of the expectation. A row added, renamed
// or moved in the menu has to change here too, or every MenuRows case fails.
const QStringList kFixedRows{
    QStringLiteral("App Settings"),
    QStringLiteral("Refresh Guide Data (EPG)"),
    QStringLiteral("Clear EPG Cache"),
    QStringLiteral("Clear Image Cache"),
    QStringLiteral("Clear All Caches"),
    QStringLiteral("Clear All Cache Files"),
    QStringLiteral("Refresh Cache (Force Redownload)"),
    QStringLiteral("Check for Updates"),
    QStringLiteral("Acknowledgments"),
    QStringLiteral("About"),
    QStringLiteral("Reset App"),
    QStringLiteral("Debug Cache"),
    QStringLiteral("EPG Coverage Debug"),
    QStringLiteral("Debug Log"),
    QStringLiteral("Exit App"),
};

// Flattens the rows to plain strings so that one comparison covers titles, order and kind. The
// brackets keep a header apart from an ordinary row: a header titled "Manage Providers" becomes
// "[Manage Providers]", which no row without the header flag yields unless its own title has
// brackets.
QStringList titlesOf(const std::vector<MenuItemData>& rows)
{
    QStringList titles;
    for (const MenuItemData& row : rows)
        titles << (row.isHeader ? QStringLiteral("[") + row.title + u']' : row.title);
    return titles;
}

// One state of the sources and the menu expected from it. `seed` fills the window before the menu
// is built, and `focused` is matched against the accessible name of the focused widget, which
// includes the second line of a two-line title.
struct RowsCase {
    const char* name;
    std::function<void(test::MenuWindow&)> seed;
    QStringList leadingRows;  // the rows before "Web Provision"; headers in brackets
    QString focused;
};

class MenuRows : public testing::TestWithParam<RowsCase> {};

// The seed has to run before openMenu(), because the test looks at the menu as first built and as
// first focused. Comparing complete lists means a surplus or missing row fails as surely as a
// misplaced one.
TEST_P(MenuRows, ListTheSourcesThenTheFixedRowsAndFocusTheFirstSource)
{
    test::MenuWindow window;
    GetParam().seed(window);
    RightDrawerView* menu = window.openMenu();

    QStringList expected = GetParam().leadingRows;
    // The "-" between "Web Provision" and the fixed rows is a menu entry of its own, and
    // titlesOf() reports it like any other title.
    expected << QStringLiteral("Web Provision") << QStringLiteral("-") << kFixedRows;
    EXPECT_EQ(titlesOf(menu->menuItems()), expected);
    // Stops the case when nothing has the focus, since the next line dereferences the pointer.
    ASSERT_NE(window.focused(), nullptr);
    EXPECT_EQ(window.focused()->accessibleName(), GetParam().focused);
}

// Without a source there is no "Manage Providers" header at all. A disabled source brings the
// header but no row of its own, so the focus falls back to "Add Provider". A source with channels
// carries the count on a second line of its title, which is why 12 channels give "Box\n
// Channels:12".
INSTANTIATE_TEST_SUITE_P(
    Registries, MenuRows,
    testing::Values(
        RowsCase{
            "NoSources", [](test::MenuWindow&) {}, {QStringLiteral("Add Provider")}, QStringLiteral("Add Provider")},
        RowsCase{"AllDisabled",
                 [](test::MenuWindow& w) { w.addSource(QStringLiteral("Off"), false, 3); },
                 {QStringLiteral("[Manage Providers]"), QStringLiteral("Add Provider")},
                 QStringLiteral("Add Provider")},
        RowsCase{"SortedIgnoringCase",
                 [](test::MenuWindow& w) {
                     // Added in the reverse of the expected order, so rows listed in the order of
                     // these calls would fail.
                     w.addSource(QStringLiteral("beta"));
                     w.addSource(QStringLiteral("Alpha"));
                 },
                 {QStringLiteral("[Manage Providers]"), QStringLiteral("Add Provider"), QStringLiteral("Alpha"),
                  QStringLiteral("beta")},
                 QStringLiteral("Alpha")},
        RowsCase{"ChannelCountLine",
                 [](test::MenuWindow& w) { w.addSource(QStringLiteral("Box"), true, 12); },
                 {QStringLiteral("[Manage Providers]"), QStringLiteral("Add Provider"),
                  QStringLiteral("Box\n   Channels:12")},
                 QStringLiteral("Box\n   Channels:12")},
        RowsCase{"SourceNamedLikeAFixedRow",
                 [](test::MenuWindow& w) { w.addSource(QStringLiteral("About")); },
                 {QStringLiteral("[Manage Providers]"), QStringLiteral("Add Provider"), QStringLiteral("About")},
                 QStringLiteral("About")},
        RowsCase{
            "PlexServersWithHomeUser",
            [](test::MenuWindow& w) {
                w.addSource(QStringLiteral("Box"));
                // This preference supplies the second line " · Ann" on both Plex rows; the
                // ordinary source "Box" stays without it.
                w.prefs.setString(QStringLiteral("plex.home.user.name"), QStringLiteral("Ann"));
                // The names differ in case on purpose: by plain character codes 'Z' (90) comes
                // before 'a' (97), so "attic" ahead of "Zeta" holds only when case is ignored. The
                // entries are also imported in the opposite order.
                plex::PlexProviderEntry zeta;
                zeta.serverId = QStringLiteral("s2");
                zeta.displayName = QStringLiteral("Zeta");
                plex::PlexProviderEntry attic;
                attic.serverId = QStringLiteral("s1");
                attic.displayName = QStringLiteral("attic");
                w.plex.importEntries({zeta, attic});
            },
            {QStringLiteral("[Manage Providers]"), QStringLiteral("Add Provider"), QStringLiteral("Box"),
             QStringLiteral("[Plex Linked Servers]"), QStringLiteral("attic\n · Ann"), QStringLiteral("Zeta\n · Ann")},
            QStringLiteral("Box")}),
    test::CaseName());

// A row acts on the key press alone. If it also acted on the auto-repeat or on the release,
// `calls` would hold the same name more than once and the exact list comparison would fail.
TEST(MenuRowKeys, EnterKeyDownRunsTheRowOnceAndKeyUpNothing)
{
    test::MenuWindow window;
    window.openMenu();
    ASSERT_EQ(window.focused()->accessibleName(), QStringLiteral("Add Provider"));

    // The row closes the drawer, so the held key's repeat and release go to the row itself.
    QWidget* row = window.focused();
    QTest::keyPress(row, Qt::Key_Return);
    // The last argument marks the event as an auto-repeat, as a held key produces it.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
    // Sent straight to the row, because the focus may already have left it when the drawer closed.
    QApplication::sendEvent(row, &repeat);
    QTest::keyRelease(row, Qt::Key_Return);

    EXPECT_EQ(window.calls, QStringList{QStringLiteral("showAddProviderDialog")});
    EXPECT_FALSE(window.drawers->isOpen(glaze::DrawerSide::End));
}

// The rows in question are "Add Provider", "Box" and "Web Provision", in that order, with the
// first focus on "Box" in the middle, so both directions can be tried from there.
TEST(MenuRowKeys, DownMovesToTheNextRowAndBackClosesTheDrawer)
{
    test::MenuWindow window;
    window.addSource(QStringLiteral("Box"));
    window.openMenu();
    ASSERT_EQ(window.focused()->accessibleName(), QStringLiteral("Box"));

    window.press(Qt::Key_Up);
    EXPECT_EQ(window.focused()->accessibleName(), QStringLiteral("Add Provider"));
    // The first Down returns from "Add Provider" to "Box", and the second goes on to "Web
    // Provision".
    window.press(Qt::Key_Down);
    window.press(Qt::Key_Down);
    EXPECT_EQ(window.focused()->accessibleName(), QStringLiteral("Web Provision"));

    window.press(Qt::Key_Escape);
    EXPECT_FALSE(window.drawers->isOpen(glaze::DrawerSide::End));
    EXPECT_TRUE(window.calls.isEmpty());
}

// Activates the row directly instead of walking down to it with keys, then works on the dialog
// that the navigator has on top.
TEST(AboutDialog, StartsWithAnEmptyLineFocusesOkAndClosesOnBack)
{
    test::MenuWindow window;
    RightDrawerView* menu = window.openMenu();
    window.rowTitled(menu, QStringLiteral("About"))->activate();
    QCoreApplication::processEvents();

    auto* about = window.topDialog();
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->objectName(), QStringLiteral("AboutDialog"));
    // The labels are collected by type and searched by text, so the test does not depend on their
    // object names or their order in the dialog.
    QStringList texts;
    for (const QLabel* label : about->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("About App")));
    // Only the start of the text is matched, including the line break that makes the empty first
    // line; what follows "Build Time " is left open. On failure all label texts are printed.
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const QString& t) {
        return t.startsWith(u"\nBuild Time ");
    })) << texts.join(u'|').toStdString();
    // The cast gives null both for no focus and for a focused widget that is not a button, so the
    // assertion below covers the two.
    auto* ok = qobject_cast<QPushButton*>(window.focused());
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), QStringLiteral("OK"));

    window.press(Qt::Key_Escape);
    QCoreApplication::processEvents();
    // Null here means that the route on top is no longer a dialog.
    EXPECT_EQ(window.topDialog(), nullptr);
}

struct CountCase {
    const char* name;
    qint64 count;
    const char* text;
};

class CompactCount : public testing::TestWithParam<CountCase> {};

// Below 1000 the number is written out. Above that, one decimal is kept while the short number has
// a single digit before the point (1234 gives "1.2K") and dropped for two digits (12345 gives
// "12K"). A whole value has no ".0", so 1000 gives "1K".
TEST_P(CompactCount, WritesSmallCountsInFullAndLargeOnesShort)
{
    EXPECT_EQ(compactCount(GetParam().count), QString::fromUtf8(GetParam().text));
}

// 999'999 guards the step between units: rounded within thousands it would read "1000K", but the
// expected text moves on to "1M".
INSTANTIATE_TEST_SUITE_P(Counts, CompactCount,
                         testing::Values(CountCase{"Hundreds", 999, "999"}, CountCase{"Thousand", 1000, "1K"},
                                         CountCase{"OneDecimal", 1234, "1.2K"}, CountCase{"TenThousands", 12345, "12K"},
                                         CountCase{"RoundsUpToMillion", 999'999, "1M"},
                                         CountCase{"Millions", 3'400'000, "3.4M"}),
                         test::CaseName());

// The inputs of one status line. An empty `progress` stands for no load report, which is different
// from a report at 0 percent.
struct StatusCase {
    const char* name;
    int channels;
    int programmes;  // for the first channel's guide id
    std::optional<LoadProgress> progress;
    const char* line;
};

class StatusLine : public testing::TestWithParam<StatusCase> {};

// Calls buildProviderStatus() directly, without opening a menu, so each case depends only on the
// globals filled here and the progress passed in.
TEST_P(StatusLine, SaysWhatIsLoadedOrLoading)
{
    test::MenuWindow window;
    window.addSource(QStringLiteral("Box"), true, GetParam().channels);
    // Three categories in every case, which gives "Categories: 3" wherever the line has that part.
    // addSource() puts its channels under category "1".
    window.globals.p.cats[QStringLiteral("Box")][QStringLiteral("1")] = XCategory{};
    window.globals.p.cats[QStringLiteral("Box")][QStringLiteral("2")] = XCategory{};
    window.globals.p.cats[QStringLiteral("Box")][QStringLiteral("3")] = XCategory{};
    // Indexing the first channel needs at least one, so a case with programmes must also have
    // channels; "WithGuide" has 10.
    if (GetParam().programmes > 0) {
        // Guide data is found through the channel's guide id. One of the ten channels is linked to
        // "g1" with 24 programmes, hence "EPG: 1 channels, 24 programs".
        window.globals.p.chans[QStringLiteral("Box")][QStringLiteral("1")][0].epgChannelId = QStringLiteral("g1");
        window.globals.p.epgProgs[QStringLiteral("g1")].resize(GetParam().programmes);
    }
    EXPECT_EQ(buildProviderStatus(window.globals, QStringLiteral("Box"), GetParam().progress),
              QString::fromUtf8(GetParam().line));
}

// With channels present, a running vod load replaces the category and guide parts, while a load of
// the channels themselves leaves the full line in place. Without channels the line names what is
// awaited: a report for "all" counts for "Box" too, and a guide report still reads as waiting at
// 100 percent and complete.
INSTANTIATE_TEST_SUITE_P(
    Sources, StatusLine,
    testing::Values(StatusCase{"NoGuide", 10, 0, std::nullopt, "Channels: 10  •  Categories: 3  •  EPG: No data"},
                    StatusCase{"WithGuide", 10, 24, std::nullopt,
                               "Channels: 10  •  Categories: 3  •  EPG: 1 channels, 24 programs"},
                    StatusCase{"MoviesLoading", 10, 0, LoadProgress{DataType::vod, QStringLiteral("Box"), 45, false},
                               "Channels: 10  •  vod 45%"},
                    StatusCase{"ChannelsStillLoading", 10, 0,
                               LoadProgress{DataType::channels, QStringLiteral("Box"), 45, false},
                               "Channels: 10  •  Categories: 3  •  EPG: No data"},
                    StatusCase{"NothingYet", 0, 0, std::nullopt, "Preparing… (waiting to load)"},
                    StatusCase{"SeriesLoading", 0, 0, LoadProgress{DataType::series, QStringLiteral("all"), 30, false},
                               "Loading series… 30%"},
                    StatusCase{"GuideWaitEvenWhenComplete", 0, 0,
                               LoadProgress{DataType::epg, QStringLiteral("Box"), 100, true}, "Waiting for EPG… 100%"}),
    test::CaseName());

// Load reports can arrive far faster than the menu can usefully redraw, so they have to be
// gathered into one rebuild that shows the latest values.
TEST(StatusLineUpdates, ABurstOfEventsInOneTurnRebuildsOnce)
{
    test::MenuWindow window;
    window.addSource(QStringLiteral("Box"), true, 10);
    RightDrawerView* menu = window.openMenu();
    // Taken after opening, so the builds that opening itself causes are not counted.
    const int before = menu->rebuildCount();

    // No events are processed inside the loop, so all 1000 reports fall into one turn. The last
    // has i = 999, and 999 % 100 gives the 99 percent expected below.
    for (int i = 0; i < 1000; ++i)
        window.catalogue.updates.notifyLoadProgress({DataType::vod, QStringLiteral("Box"), i % 100, false});
    // The second pass runs work queued during the first, so a late second rebuild would also be
    // counted.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();

    EXPECT_EQ(menu->rebuildCount(), before + 1);
    MenuRow* source = test::MenuWindow::rowTitled(menu, QStringLiteral("Box\n   Channels:10"));
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->status(), QStringLiteral("Channels: 10  •  vod 99%"));
}

}  // namespace
}  // namespace korvid::menu
