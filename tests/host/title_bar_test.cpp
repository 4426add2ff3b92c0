// The title bar: layout, speaker symbol, dragging, and search in its own window.
#include "host/custom_title_bar_view.h"
#include "tests/host/host_windows_fixture.h"
#include "tests/support/case_names.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>

namespace korvid::test {
namespace {

using host::CustomTitleBarView;

// Checks the title bar's geometry, speaker symbol, dragging, search and menus. The layout and drag
// tests put a bar in a plain widget, without a delegate, and compare positions directly. The
// search and menu tests open an extra host window through the delegate, because there the bar has
// to work with that window's app and shortcuts. Table-driven suites run one body for each row,
// with the row's name naming the test.
TEST(CustomTitleBar, LaysOutTheRightHandControlsFromTheRightEdge)
{
    QWidget window;
    auto* bar = new CustomTitleBarView(&window);
    bar->setGeometry(0, 0, 640, CustomTitleBarView::kHeight);
    window.show();
    EXPECT_EQ(bar->searchField()->geometry(), QRect(336, 4, 150, 22));
    EXPECT_EQ(bar->volumeSlider()->geometry(), QRect(520, 3, 100, 24));
    EXPECT_EQ(bar->volumeIcon()->geometry(), QRect(494, 7, 16, 16));
    EXPECT_EQ(bar->iconImageView()->geometry(), QRect(78, 7, 16, 16));
    EXPECT_EQ(bar->titleLabel()->x(), 102);
    bar->resize(1280, CustomTitleBarView::kHeight);
    EXPECT_EQ(bar->searchField()->x(), 1280 - 304);
    EXPECT_EQ(bar->volumeSlider()->x(), 1280 - 120);
}

TEST(CustomTitleBar, FileStartsSixteenPixelsAfterTheLabelWhateverItsWidth)
{
    for (const int pixels : {9, 13, 24}) {
        QWidget window;
        // The window is the bar's parent and deletes it at the end of each round.
        auto* bar = new CustomTitleBarView(&window);
        QFont font = bar->titleLabel()->font();
        font.setPixelSize(pixels);
        bar->titleLabel()->setFont(font);
        bar->setGeometry(0, 0, 800, CustomTitleBarView::kHeight);
        window.show();
        // One pixel more in width sends a resize, so the layout runs again with the new font
        // before the label is measured.
        bar->resize(801, CustomTitleBarView::kHeight);
        const QRect label = bar->titleLabel()->geometry();
        // Measured from the label's real geometry, so the result does not depend on the installed
        // fonts. A label at 102 that is 50 wide puts File at 168 and Help at 213.
        EXPECT_EQ(bar->fileButton()->geometry(), QRect(label.x() + label.width() + 16, 0, 45, 30)) << pixels;
        EXPECT_EQ(bar->helpButton()->x(), bar->fileButton()->x() + 45) << pixels;
    }
}

struct SpeakerCase {
    const char* name;
    int volume;
    const char* symbol;
};

class SpeakerSymbol : public testing::TestWithParam<SpeakerCase> {};

TEST_P(SpeakerSymbol, FollowsTheSlider)
{
    CustomTitleBarView bar;
    std::vector<int> reported;
    QObject::connect(&bar, &CustomTitleBarView::didChangeVolume, [&reported](int v) { reported.push_back(v); });
    // A slider signals only real changes, and this one starts at 100. The case for 100 therefore
    // goes to 99 first; for other cases this line changes nothing and the next one makes the
    // change.
    bar.volumeSlider()->setValue(GetParam().volume == 100 ? 99 : 100);
    bar.volumeSlider()->setValue(GetParam().volume);
    EXPECT_EQ(bar.volumeSymbol(), QString::fromLatin1(GetParam().symbol));
    // The last report counts, since the case for 100 reports 99 before it.
    EXPECT_EQ(reported.back(), GetParam().volume);
}

// The rows sit on both sides of each boundary: 0 is slashed, 1 to 32 has one wave, 33 to 65 two,
// and 66 to 100 three.
INSTANTIATE_TEST_SUITE_P(Cases, SpeakerSymbol,
                         testing::Values(SpeakerCase{"Silent", 0, "speaker.slash.fill"},
                                         SpeakerCase{"One", 1, "speaker.wave.1.fill"},
                                         SpeakerCase{"OneWaveTop", 32, "speaker.wave.1.fill"},
                                         SpeakerCase{"TwoWaves", 33, "speaker.wave.2.fill"},
                                         SpeakerCase{"TwoWavesTop", 65, "speaker.wave.2.fill"},
                                         SpeakerCase{"ThreeWaves", 66, "speaker.wave.3.fill"},
                                         SpeakerCase{"Full", 100, "speaker.wave.3.fill"}),
                         CaseName());

TEST(CustomTitleBar, StartsAtFullVolumeWithTwoWavesAndSetVolumeReportsNothing)
{
    CustomTitleBarView bar;
    EXPECT_EQ(bar.volumeSlider()->value(), 100);
    // The first symbol does not follow from the slider: 100 would give three waves, yet a new bar
    // shows two until its volume is set.
    EXPECT_EQ(bar.volumeSymbol(), QStringLiteral("speaker.wave.2.fill"));
    int reports = 0;
    QObject::connect(&bar, &CustomTitleBarView::didChangeVolume, [&reports](int) { ++reports; });
    // Moves the slider and the symbol without the signal that a slider change sends, so showing a
    // level is not mistaken for a request to change it.
    bar.setVolume(20);
    EXPECT_EQ(bar.volumeSlider()->value(), 20);
    EXPECT_EQ(bar.volumeSymbol(), QStringLiteral("speaker.wave.1.fill"));
    EXPECT_EQ(reports, 0);
}

struct DragCase {
    const char* name;
    QWidget* (*target)(CustomTitleBarView&);  // null: empty bar
    bool overlay;
    bool moves;
};

// The case table exists before any bar does, so a row names one of these accessors and the test
// applies it to its own bar.
QWidget* icon(CustomTitleBarView& bar)
{
    return bar.iconImageView();
}
QWidget* title(CustomTitleBarView& bar)
{
    return bar.titleLabel();
}
QWidget* search(CustomTitleBarView& bar)
{
    return bar.searchField();
}
QWidget* slider(CustomTitleBarView& bar)
{
    return bar.volumeSlider();
}
QWidget* speaker(CustomTitleBarView& bar)
{
    return bar.volumeIcon();
}
QWidget* file(CustomTitleBarView& bar)
{
    return bar.fileButton();
}
QWidget* help(CustomTitleBarView& bar)
{
    return bar.helpButton();
}

class TitleBarDrag : public testing::TestWithParam<DragCase> {};

TEST_P(TitleBarDrag, MovesTheWindowFromEmptyBarIconOrTitleOnly)
{
    QWidget window;
    window.setGeometry(100, 100, 800, 400);
    auto* bar = new CustomTitleBarView(&window);
    bar->setGeometry(0, 0, 800, CustomTitleBarView::kHeight);
    bar->setOverlayToolbar(GetParam().overlay);
    window.show();
    QCoreApplication::processEvents();
    // Read after the pending events, so that the window's first placement is not mistaken for a
    // drag.
    const QPoint shown = window.pos();
    // Without a target the press goes to (300, 15), left of the search field, which starts at 800
    // - 304 = 496.
    const QPoint start = GetParam().target ? GetParam().target(*bar)->geometry().center() : QPoint(300, 15);
    // In the overlay case the point is not in a control either: there the drag is refused because
    // of the overlay mode, not because of what lies under the pointer.
    EXPECT_EQ(bar->isPointInControl(start), !GetParam().moves && !GetParam().overlay);
    // Presses land on the bar itself: the controls' own handling is not what this is about.
    QTest::mousePress(bar, Qt::LeftButton, {}, start);
    QTest::mouseMove(bar, start + QPoint(30, 20));
    // States the left button as held during the move and carries the global position, as a real
    // drag would.
    QMouseEvent move(QEvent::MouseMove, start + QPoint(30, 20), bar->mapToGlobal(start + QPoint(30, 20)), Qt::NoButton,
                     Qt::LeftButton, {});
    QCoreApplication::sendEvent(bar, &move);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, start + QPoint(30, 20));
    // Only whether the window moved is compared, not how far.
    EXPECT_EQ(window.pos() != shown, GetParam().moves);
}

INSTANTIATE_TEST_SUITE_P(Cases, TitleBarDrag,
                         testing::Values(DragCase{"EmptyBar", nullptr, false, true},
                                         DragCase{"Icon", icon, false, true}, DragCase{"Title", title, false, true},
                                         DragCase{"Search", search, false, false},
                                         DragCase{"Slider", slider, false, false},
                                         DragCase{"Speaker", speaker, false, false},
                                         DragCase{"File", file, false, false}, DragCase{"Help", help, false, false},
                                         DragCase{"OverlayEmptyBar", nullptr, true, false}),
                         CaseName());

TEST(CustomTitleBar, AClickOnTheIconOpensTheMenus)
{
    QWidget window;
    auto* bar = new CustomTitleBarView(&window);
    bar->setGeometry(0, 0, 800, CustomTitleBarView::kHeight);
    window.show();
    int menus = 0;
    QObject::connect(bar, &CustomTitleBarView::showMenus, [&menus] { ++menus; });
    // Press and release at one point, with no move between: the spot that drags the window in the
    // test above opens the menus here.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->iconImageView()->geometry().center());
    EXPECT_EQ(menus, 1);
}

class TitleBarSearch : public HostWindowsFixture {};

TEST_F(TitleBarSearch, CtrlFInAnExtraWindowSearchesThatWindowsAppOnly)
{
    host::HostWindow* extra = openWindow();
    CustomTitleBarView* bar = delegate->titleBarView(extra);
    // Text already in the field shows that Ctrl+F selects it, so typing replaces it and the query
    // becomes "news", not "oldnews".
    bar->searchField()->setText(QStringLiteral("old"));
    key(extra, Qt::Key_F);
    QCoreApplication::processEvents();
    EXPECT_EQ(extra->focusWidget(), bar->searchField());
    EXPECT_EQ(bar->searchField()->selectedText(), QStringLiteral("old"));
    EXPECT_NE(delegate->window()->focusWidget(), delegate->customTitleBar()->searchField());

    QTest::keyClicks(bar->searchField(), QStringLiteral("news"));
    RecordingApp* app = appOf(extra);
    // Looks at the last query only, so queries sent for partly typed text do not matter.
    ASSERT_TRUE(waitUntil(
        [&] { return app->lastArguments(QStringLiteral("handleSearchQuery")) == glaze::Value(QStringLiteral("news")); },
        2000));
    EXPECT_TRUE(appOf(delegate->window())->calls.empty());

    // Counted after the query has arrived, so a call caused by emptying the field would show as a
    // higher number.
    const auto sent = app->calls.size();
    bar->searchField()->selectAll();
    QTest::keyClick(bar->searchField(), Qt::Key_Backspace);
    QCoreApplication::processEvents();
    EXPECT_TRUE(bar->searchField()->text().isEmpty());
    EXPECT_EQ(app->calls.size(), sent);
}

// The flag picks the Help button over File; items holds the expected titles in order, with "-" for
// a separator.
struct BarMenuCase {
    const char* name;
    bool help;
    std::vector<const char*> items;
};

class TitleBarMenus : public HostWindowsFixture, public testing::WithParamInterface<BarMenuCase> {};

TEST_P(TitleBarMenus, OpenFiveBelowTheBarAtTheirButton)
{
    host::HostWindow* extra = openWindow();
    CustomTitleBarView* bar = delegate->titleBarView(extra);
    QPushButton* button = GetParam().help ? bar->helpButton() : bar->fileButton();
    button->click();
    QCoreApplication::processEvents();
    auto* menu = bar->findChild<QMenu*>();
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->isVisible());
    // The menu's left edge lines up with the button, not with the bar, and is compared in screen
    // coordinates.
    EXPECT_EQ(menu->pos(), bar->mapToGlobal(QPoint(button->x(), CustomTitleBarView::kHeight + 5)));
    std::vector<std::string> titles;
    for (const QAction* action : menu->actions())
        titles.push_back(action->isSeparator() ? std::string("-") : action->text().toStdString());
    EXPECT_EQ(titles, std::vector<std::string>(GetParam().items.begin(), GetParam().items.end()));
    // The open popup is closed before the fixture takes the window down.
    menu->close();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TitleBarMenus,
    testing::Values(BarMenuCase{"File", false, {"New Window", "-", "Clear Cache", "Add Provider", "Settings"}},
                    BarMenuCase{"Help", true, {"About Korvid", "Check for Updates...", "Support", "Acknowledgements"}}),
    CaseName());

}  // namespace
}  // namespace korvid::test
