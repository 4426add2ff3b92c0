/*
 * Checks what can lie over a page within one view: drawers, bottom sheets, dialogs and snack bars.
 * The fixture makes a key-recording page the navigator's home, hangs a drawer host and a sheet
 * host on it and shows the window; dialogs and snack bars come from the window's kit. Tests open
 * an overlay, send clicks to the window or keys through the harness, then look at hits, focus,
 * geometry and stack depth. Drawers and sheets follow their page in and out of sight, while a
 * dialog is a route of its own.
 */
#include "glaze/ui/bottom_sheet.h"
#include "glaze/ui/drawer_host.h"
#include "glaze/ui/navigator.h"
#include "glaze/ui/overlay_layer.h"
#include "glaze/ui/snack_bars.h"
#include "tests/support/case_names.h"
#include "tests/support/window_harness.h"

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

namespace {

using korvid::test::WindowHarness;

// The main screen stand-in: it records the keys that reach it.
class RecordingPage : public QWidget {
public:
    QList<int> keys;

protected:
    // The key is recorded either way. Accepting it ends its journey here, while ignoring it lets
    // Qt offer it to the parent widget.
    void keyPressEvent(QKeyEvent* event) override
    {
        keys << event->key();
        if (event->key() != Qt::Key_F1)  // F1 is left for the view's handlers
            event->accept();
        else
            event->ignore();
    }
};

// The box has no parent, so the caller has to hand it to a host or a route. Buttons are added in
// label order, and the tests fetch the first one with findChild().
QWidget* column(std::initializer_list<QString> labels)
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    for (const QString& label : labels)
        layout->addWidget(new QPushButton(label));
    return box;
}

class Overlays : public testing::Test {
public:
    // The size is fixed because tests click at literal coordinates, such as (10, 10) beside a
    // dialog or (20, 420) in the edge strip.
    WindowHarness window{WindowHarness::kDefaultStartMs, QSize(1000, 600)};
    RecordingPage* page = new RecordingPage;
    // Has to be declared after page: members are initialised in order of declaration, and the
    // button takes page as its parent.
    QPushButton* pageButton = new QPushButton(QStringLiteral("page"), page);
    glaze::DrawerHost* drawers = nullptr;
    glaze::BottomSheetHost* sheets = nullptr;

    void SetUp() override
    {
        // The page has no layout, so the button keeps this rectangle: x 400 to 599 and y 250 to
        // 349, with its centre at (499, 299).
        pageButton->setGeometry(400, 250, 200, 100);
        auto* root = new QVBoxLayout(&window.view);
        // Without margins the page starts at the view's origin, so page coordinates and view
        // coordinates are the same and pageButton->geometry() can go straight to clickAt().
        root->setContentsMargins(0, 0, 0, 0);
        root->addWidget(page);
        window.kit().navigator().setHome(page);
        drawers = new glaze::DrawerHost(page);
        drawers->setDrawer(glaze::DrawerSide::Start, column({QStringLiteral("browser")}));
        drawers->setDrawer(glaze::DrawerSide::End, column({QStringLiteral("menu")}));
        sheets = new glaze::BottomSheetHost(page);
        window.show();
    }

    // Takes view coordinates and sends the click to the native window, so Qt itself picks the
    // widget on top at that point; a click sent to a widget directly would bypass the overlays.
    // The view must have been shown before, since there is no window handle until then.
    void clickAt(QPoint at) { QTest::mouseClick(window.view.windowHandle(), Qt::LeftButton, {}, at); }
};

// The opener receives the fixture as an argument because the cases are created before a fixture
// exists. It returns the widget whose place in the widget tree is to be checked.
struct OverlayCase {
    const char* name;
    std::function<QWidget*(Overlays&)> open;
};

class EachOverlay : public Overlays, public testing::WithParamInterface<OverlayCase> {};

TEST_P(EachOverlay, IsAChildOfTheUiViewNeverAWindow)
{
    QWidget* overlay = GetParam().open(*this);
    ASSERT_TRUE(overlay);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_FALSE(overlay->isWindow());
    EXPECT_TRUE(window.view.isAncestorOf(overlay));
    // Together with the checks above, this shows that the overlay shares the view's native window
    // and isn't a popup with one of its own.
    EXPECT_EQ(overlay->window(), &window.view);
    EXPECT_TRUE(glaze::OverlayLayer::of(&window.view)->isAncestorOf(overlay));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, EachOverlay,
    testing::Values(OverlayCase{"StartDrawer",
                                [](Overlays& o) {
                                    o.drawers->open(glaze::DrawerSide::Start);
                                    return o.drawers->drawer(glaze::DrawerSide::Start);
                                }},
                    OverlayCase{"EndDrawer",
                                [](Overlays& o) {
                                    o.drawers->open(glaze::DrawerSide::End);
                                    return o.drawers->drawer(glaze::DrawerSide::End);
                                }},
                    OverlayCase{"BottomSheet",
                                [](Overlays& o) {
                                    return o.sheets->show(column({QStringLiteral("history")}));
                                }},
                    OverlayCase{"Dialog",
                                [](Overlays& o) {
                                    // The content is kept in a variable because pushDialogRoute()
                                    // returns a route, while the test needs the widget inside it.
                                    QWidget* content = column({QStringLiteral("No"), QStringLiteral("Yes")});
                                    o.window.kit().navigator().pushDialogRoute(content);
                                    return content;
                                }},
                    OverlayCase{"SnackBar",
                                [](Overlays& o) {
                                    o.window.kit().snackBars().show(QStringLiteral("Saved"));
                                    return o.window.kit().snackBars().current();
                                }}),
    [](const testing::TestParamInfo<OverlayCase>& row) { return std::string(row.param.name); });

TEST_F(Overlays, AButtonInAnOpenDrawerTakesClicks)
{
    drawers->open(glaze::DrawerSide::Start);
    auto* browser = drawers->drawer(glaze::DrawerSide::Start)->findChild<QPushButton*>();
    int clicks = 0;
    QObject::connect(browser, &QPushButton::clicked, [&clicks] { ++clicks; });
    // The button is nested inside the drawer, so its centre has to be mapped to the view before
    // clickAt() can use it.
    clickAt(browser->mapTo(&window.view, browser->rect().center()));
    EXPECT_EQ(clicks, 1);
}

TEST_F(Overlays, ClicksPassThroughWhereNoOverlayIs)
{
    int clicks = 0;
    QObject::connect(pageButton, &QPushButton::clicked, [&clicks] { ++clicks; });
    // With nothing open yet, this click shows that the overlay layer itself lets the mouse
    // through.
    clickAt(pageButton->geometry().center());
    EXPECT_EQ(clicks, 1) << "an empty overlay layer";
    window.kit().snackBars().show(QStringLiteral("Saved"));
    sheets->show(column({QStringLiteral("history")}));
    // Guards the premise of the next click: the sheet must leave the button's centre free. At y
    // 299 in a view 600 high, a sheet 301 high would already cover it.
    ASSERT_FALSE(sheets->surface()->geometry().contains(pageButton->geometry().center()));
    clickAt(pageButton->geometry().center());
    EXPECT_EQ(clicks, 2) << "beside a snack bar and a sheet";
}

TEST_F(Overlays, ADrawerClosesOnPopAndOnAScrimClick)
{
    drawers->open(glaze::DrawerSide::End);
    EXPECT_TRUE(drawers->isOpen(glaze::DrawerSide::End));
    // The pop is taken by the drawer: it reports success and closes the drawer, yet home is still
    // the one route on the stack.
    EXPECT_TRUE(window.kit().navigator().pop());
    EXPECT_FALSE(drawers->isAnyOpen());
    EXPECT_EQ(window.kit().navigator().depth(), 1);

    drawers->open(glaze::DrawerSide::Start);
    ASSERT_TRUE(drawers->scrim());
    // The point (990, 300) is next to the far edge, well away from the start drawer, so the scrim
    // is what gets the click.
    clickAt(QPoint(window.view.width() - 10, window.view.height() / 2));
    EXPECT_FALSE(drawers->isAnyOpen());
}

TEST_F(Overlays, OpeningOneDrawerClosesTheOther)
{
    drawers->open(glaze::DrawerSide::Start);
    drawers->open(glaze::DrawerSide::End);
    EXPECT_FALSE(drawers->isOpen(glaze::DrawerSide::Start));
    EXPECT_TRUE(drawers->isOpen(glaze::DrawerSide::End));
}

// The x values are view coordinates where the press starts and where the release happens.
struct DragCase {
    const char* name;
    bool enabled;
    int startX;
    int endX;
    bool opensStart;
};

class EdgeDrag : public Overlays, public testing::WithParamInterface<DragCase> {};

TEST_P(EdgeDrag, OpensTheStartDrawerFromWithinTheEdgeStrip)
{
    drawers->setEdgeDragEnabled(GetParam().enabled);
    QWindow* handle = window.view.windowHandle();
    // Well above the page button, which begins at y 250, so the button plays no part in the drag.
    const int y = 100;
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(GetParam().startX, y));
    // A stop halfway, for example x 102 on the way from 5 to 200, makes this a movement in steps
    // and not a single jump.
    QTest::mouseMove(handle, QPoint((GetParam().startX + GetParam().endX) / 2, y));
    QTest::mouseMove(handle, QPoint(GetParam().endX, y));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(GetParam().endX, y));
    EXPECT_EQ(drawers->isOpen(glaze::DrawerSide::Start), GetParam().opensStart);
}

// 59 opens and 61 doesn't, which puts the strip's border at about 60. The drag from 61 covers 239
// pixels against 191 for the one from 59, so it can't fail for being too short.
INSTANTIATE_TEST_SUITE_P(Drags, EdgeDrag,
                         testing::Values(DragCase{"FromTheEdge", true, 5, 200, true},
                                         DragCase{"FromJustInsideTheStrip", true, 59, 250, true},
                                         DragCase{"FromOutsideTheStrip", true, 61, 300, false},
                                         DragCase{"SwitchedOff", false, 5, 200, false}),
                         [](const testing::TestParamInfo<DragCase>& row) { return std::string(row.param.name); });

TEST_F(Overlays, AClickOnTheEdgeStripReachesThePage)
{
    auto* edgeButton = new QPushButton(QStringLiteral("edge"), page);
    // Spans x 0 to 99 and so lies over the edge strip; the click at (20, 420) hits both. A press
    // without a drag must stay a normal click for the page.
    edgeButton->setGeometry(0, 400, 100, 40);
    // Needed because a child created after its parent was shown stays hidden until it is shown
    // itself.
    edgeButton->show();
    int clicks = 0;
    QObject::connect(edgeButton, &QPushButton::clicked, [&clicks] { ++clicks; });
    clickAt(QPoint(20, 420));
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(drawers->isAnyOpen());
}

// A depth of 1 means that the click removed the dialog and left home; 2 means that the dialog is
// still on the stack.
struct DialogCase {
    const char* name;
    bool dismissible;
    int depthAfterOutsideClick;
};

class DialogBarrier : public Overlays, public testing::WithParamInterface<DialogCase> {};

TEST_P(DialogBarrier, AnOutsideClickDismissesOnlyWhenAllowed)
{
    int pageClicks = 0;
    QObject::connect(pageButton, &QPushButton::clicked, [&pageClicks] { ++pageClicks; });
    QWidget* content = column({QStringLiteral("No"), QStringLiteral("Yes")});
    window.kit().navigator().pushDialogRoute(content, {GetParam().dismissible, {}});
    // Makes sure that the click really lands outside the dialog; otherwise the depth would say
    // nothing about the barrier.
    ASSERT_FALSE(content->geometry().contains(QPoint(10, 10)));
    clickAt(QPoint(10, 10));
    EXPECT_EQ(window.kit().navigator().depth(), GetParam().depthAfterOutsideClick);
    EXPECT_EQ(pageClicks, 0) << "the barrier keeps clicks off the page";
}

INSTANTIATE_TEST_SUITE_P(Barriers, DialogBarrier,
                         testing::Values(DialogCase{"Dismissible", true, 1}, DialogCase{"NotDismissible", false, 2}),
                         [](const testing::TestParamInfo<DialogCase>& row) { return std::string(row.param.name); });

TEST_F(Overlays, AKeyADrawerOrSheetLeavesGoesToItsPage)
{
    drawers->open(glaze::DrawerSide::Start);
    // The key has to start from inside the drawer, or its arrival at the page would prove nothing
    // about forwarding.
    ASSERT_TRUE(drawers->drawer(glaze::DrawerSide::Start)->isAncestorOf(window.focused()));
    window.press(Qt::Key_Escape);
    EXPECT_EQ(page->keys, QList<int>{Qt::Key_Escape});
    // Closed before the sheet opens, so that the second key can come from the sheet alone.
    drawers->close();

    sheets->show(column({QStringLiteral("history")}));
    sheets->content()->findChild<QPushButton*>()->setFocus();
    window.press(Qt::Key_Back);
    // The list goes on from the first half, so an exact match also shows that each key arrived
    // once.
    EXPECT_EQ(page->keys, (QList<int>{Qt::Key_Escape, Qt::Key_Back}));
}

TEST_F(Overlays, AKeyADialogLeavesNeverReachesThePageUnder)
{
    window.kit().navigator().pushDialogRoute(column({QStringLiteral("No")}));
    // The same key reached the page from a drawer; a dialog is a separate route, so what it leaves
    // unused has to stop there.
    window.press(Qt::Key_Escape);
    EXPECT_TRUE(page->keys.isEmpty());
}

TEST_F(Overlays, TheSheetSpansTheViewAtTheBottomAtLeastItsMinimumHigh)
{
    QWidget* surface = sheets->show(column({QStringLiteral("history")}));
    EXPECT_EQ(surface->width(), window.view.width());
    // QRect::bottom() is the last row inside the rectangle, so it is the height less one: 599 here
    // and 499 after the resize below.
    EXPECT_EQ(surface->geometry().bottom(), window.view.height() - 1);
    EXPECT_GE(surface->height(), 200);
    window.view.resize(800, 500);
    EXPECT_EQ(surface->width(), 800);
    EXPECT_EQ(surface->geometry().bottom(), 499);
    EXPECT_TRUE(sheets->close());
    EXPECT_FALSE(sheets->isOpen());
    // A second close finds nothing open and says so by returning false.
    EXPECT_FALSE(sheets->close());
}

TEST_F(Overlays, AnOpenDrawerAndSheetGoOutOfSightUnderAPushedPage)
{
    drawers->open(glaze::DrawerSide::Start);
    QWidget* sheet = sheets->show(column({QStringLiteral("history")}));
    window.kit().navigator().pushPageRoute(column({QStringLiteral("details")}));
    // The scrim still exists at this point; it is hidden along with its page and not torn down, so
    // the drawer counts as open throughout.
    EXPECT_FALSE(drawers->scrim()->isVisible());
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_TRUE(window.kit().navigator().pop()) << "the page goes before the drawer under it";
    // Nothing reopens the drawer or the sheet here: uncovering the page is enough to bring both
    // back.
    EXPECT_TRUE(drawers->scrim()->isVisible());
    EXPECT_TRUE(sheet->isVisible());
}

// What covers the drawer's page while the keys are in the open drawer, and whether the drawer is closed meanwhile.
enum class DrawerCover { Page, Dialog, PageAfterAWaitingDialog };

struct DrawerFocusCase {
    const char* name;
    DrawerCover cover;
    bool drawerClosedMeanwhile;
};

class FocusInADrawer : public Overlays, public testing::WithParamInterface<DrawerFocusCase> {};

TEST_P(FocusInADrawer, ComesBackToItWhenWhatCoveredItIsPopped)
{
    const DrawerFocusCase& row = GetParam();
    glaze::Navigator& navigator = window.kit().navigator();
    drawers->open(glaze::DrawerSide::Start);
    auto* browser = drawers->drawer(glaze::DrawerSide::Start)->findChild<QPushButton*>();
    // Opening the drawer moved the focus to its button, and the rest of the test depends on that
    // starting point.
    ASSERT_EQ(window.focused(), browser);
    if (row.cover == DrawerCover::PageAfterAWaitingDialog) {
        // A page opened behind a progress dialog that closes just before the page comes.
        glaze::Route* waiting = navigator.pushDialogRoute(column({QStringLiteral("Loading")}));
        // The dialog is taken out by its route handle. Focus must be back in the drawer at once,
        // because the page pushed next has to remember that place and not the vanished dialog.
        ASSERT_TRUE(navigator.removeRoute(waiting));
        EXPECT_EQ(window.focused(), browser);
    }
    if (row.cover == DrawerCover::Dialog)
        navigator.pushDialogRoute(column({QStringLiteral("OK")}));
    else
        navigator.pushPageRoute(column({QStringLiteral("details")}));
    // If the focus hadn't left the button, the final check would pass without anything being
    // restored.
    ASSERT_NE(window.focused(), browser);
    // Closed while covered, so the remembered button is out of reach by the time the cover goes.
    if (row.drawerClosedMeanwhile)
        drawers->close();

    ASSERT_TRUE(navigator.pop());
    if (row.drawerClosedMeanwhile)
        EXPECT_EQ(window.focused(), pageButton) << "a closed drawer's control gets no focus";
    else
        EXPECT_EQ(window.focused(), browser);
}

INSTANTIATE_TEST_SUITE_P(Covers, FocusInADrawer,
                         testing::Values(DrawerFocusCase{"APage", DrawerCover::Page, false},
                                         DrawerFocusCase{"ADialog", DrawerCover::Dialog, false},
                                         DrawerFocusCase{"APageAfterAWaitingDialog",
                                                         DrawerCover::PageAfterAWaitingDialog, false},
                                         DrawerFocusCase{"APageWhileTheDrawerWasClosed", DrawerCover::Page, true}),
                         korvid::test::CaseName());

TEST_F(Overlays, SnackBarsShowOneAtATimeForTheirTime)
{
    glaze::SnackBars& snacks = window.kit().snackBars();
    snacks.show(QStringLiteral("PIN copied to clipboard"));
    // The second message brings its own time of 2000 ms and has to wait; queued() counts those
    // waiting, without the one on show, hence 1.
    snacks.show(QStringLiteral("No PIN available yet"), 2000);
    EXPECT_EQ(snacks.currentText(), u"PIN copied to clipboard");
    EXPECT_EQ(snacks.queued(), 1);
    // Stops one millisecond short of the first bar's time, so the single step after it pins the
    // exact moment of the change.
    window.advance(glaze::SnackBars::kDefaultMs - 1);
    EXPECT_EQ(snacks.currentText(), u"PIN copied to clipboard");
    window.advance(1);
    EXPECT_EQ(snacks.currentText(), u"No PIN available yet");
    // The waiting bar's 2000 ms run from when it appears, not from when it was queued.
    window.advance(2000);
    EXPECT_EQ(snacks.current(), nullptr);
}

TEST_F(Overlays, ASnackBarShowsMarkupInItsMessageAsWritten)
{
    glaze::SnackBars& snacks = window.kit().snackBars();
    const QString message = QStringLiteral("Error: <img src=x onerror=alert(1)><b>Server</b> refused");
    snacks.show(message);
    ASSERT_NE(snacks.current(), nullptr);
    auto* label = snacks.current()->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    // What the label shows, as a screen reader gets it: markup taken as such would lose its tags and the picture.
    QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(label);
    // The accessible name is compared because QLabel::text() returns the string as it was set,
    // even when the label renders it as markup.
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text(QAccessible::Name), message);
}

}  // namespace
