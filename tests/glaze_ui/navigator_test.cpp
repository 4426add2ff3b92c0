/*
 * Drives glaze::Navigator as a stack of routes over a home page and checks pushes, pops, pop
 * guards, awaited results, focus and visibility. The fixture lays a home widget into a harness
 * window, names it as the navigator's home and shows the window, so a test begins at depth 1. From
 * there a test pushes pages or dialogs and reads back the depth, the route name, the widgets or
 * the signals of a RouteAware. Two parameterised suites repeat one sequence of steps for different
 * covers and for different guard setups.
 */
#include "glaze/ui/navigator.h"
#include "glaze/ui/route_aware.h"
#include "tests/support/case_names.h"
#include "tests/support/test_environment.h"
#include "tests/support/window_harness.h"

#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

using korvid::test::WindowHarness;

// The page is returned without a parent, so the caller has to pass it to a layout or a route. The
// column layout makes the button a child of the page, which is why findChild() and the focus
// checks can reach it.
QWidget* pageWithButton(const QString& label)
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->addWidget(new QPushButton(label));
    return page;
}

class NavigatorTest : public testing::Test {
protected:
    WindowHarness window;
    glaze::Navigator* navigator = nullptr;
    // Created without a parent; it joins the view's widget tree when SetUp() adds it to the
    // column.
    QWidget* home = pageWithButton(QStringLiteral("home"));

    void SetUp() override
    {
        auto* column = new QVBoxLayout(&window.view);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(home);
        // The navigator belongs to the harness window's kit and is merely borrowed here.
        navigator = &window.kit().navigator();
        navigator->setHome(home);
        window.show();
    }
};

enum class Cover { Page, Dialog };

struct CoverCase {
    const char* name;
    Cover cover;
};

class CoveredPage : public NavigatorTest, public testing::WithParamInterface<CoverCase> {};

// The same four events are expected whether a page or a dialog does the covering, so both count as
// "something is on top" for a route-aware widget.
TEST_P(CoveredPage, ReportsNotVisibleUntilTheCoverIsPopped)
{
    // A route-aware widget inside a page pushed over home.
    QWidget* detail = pageWithButton(QStringLiteral("detail"));
    // The watcher is a plain child of the page, so the RouteAware has to work out its route from a
    // widget further up the tree.
    auto* watcher = new QWidget(detail);
    auto* aware = new glaze::RouteAware(watcher);
    QStringList events;
    // Connected before the push, because didPush has to be the first entry in the list.
    QObject::connect(aware, &glaze::RouteAware::didPush, [&] { events << QStringLiteral("didPush"); });
    QObject::connect(aware, &glaze::RouteAware::didPushNext, [&] { events << QStringLiteral("didPushNext"); });
    QObject::connect(aware, &glaze::RouteAware::didPopNext, [&] { events << QStringLiteral("didPopNext"); });
    QObject::connect(aware, &glaze::RouteAware::didPop, [&] { events << QStringLiteral("didPop"); });
    navigator->pushPageRoute(detail, QStringLiteral("/detail"));
    EXPECT_TRUE(aware->isVisible());

    if (GetParam().cover == Cover::Page)
        navigator->pushPageRoute(pageWithButton(QStringLiteral("over")), QStringLiteral("/over"));
    else
        navigator->pushDialogRoute(pageWithButton(QStringLiteral("dialog")));
    EXPECT_FALSE(aware->isVisible());
    // Ten seconds on the harness clock show that nothing running later, such as a timer, turns the
    // covered page visible again.
    window.advance(10'000);
    EXPECT_FALSE(aware->isVisible());

    ASSERT_TRUE(navigator->pop());
    EXPECT_TRUE(aware->isVisible());
    EXPECT_EQ(navigator->currentRouteName(), u"/detail");
    ASSERT_TRUE(navigator->pop());
    // Read after the page has left the stack, so pop() must not delete the page and its children
    // on the spot.
    EXPECT_FALSE(aware->isVisible());
    // Comparing the whole list pins order and number: a signal sent twice would fail just like a
    // missing one.
    EXPECT_EQ(events, (QStringList{QStringLiteral("didPush"), QStringLiteral("didPushNext"),
                                   QStringLiteral("didPopNext"), QStringLiteral("didPop")}));
}

INSTANTIATE_TEST_SUITE_P(Covers, CoveredPage,
                         testing::Values(CoverCase{"ByAPage", Cover::Page}, CoverCase{"ByADialog", Cover::Dialog}),
                         [](const testing::TestParamInfo<CoverCase>& row) { return std::string(row.param.name); });

TEST_F(NavigatorTest, HomeReportsVisibleAgainAfterPopAll)
{
    // Attached to the button inside home once home is already on the stack, so it gets no push of
    // its own to learn from.
    auto* aware = new glaze::RouteAware(home->findChild<QPushButton*>());
    navigator->pushPageRoute(pageWithButton(QStringLiteral("a")), QStringLiteral("/a"));
    navigator->pushDialogRoute(pageWithButton(QStringLiteral("b")));
    navigator->pushPageRoute(pageWithButton(QStringLiteral("c")), QStringLiteral("/c"));
    EXPECT_FALSE(aware->isVisible());
    // Home plus a, b and c make 4; popAll() then takes three routes and leaves home.
    EXPECT_EQ(navigator->depth(), 4);
    navigator->popAll();
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_EQ(navigator->currentRouteName(), u"/");
    EXPECT_TRUE(aware->isVisible());
    EXPECT_FALSE(navigator->canPop());
    EXPECT_FALSE(navigator->pop()) << "home is never popped";
}

TEST_F(NavigatorTest, PushAwaitsTheResultItIsPoppedWith)
{
    // The outer optional tells "still waiting" from "finished"; a bare QVariant could not, since a
    // push may also end with an invalid one.
    std::optional<QVariant> result;
    // Navigator and result come in as parameters because a coroutine keeps its parameters in its
    // own frame, while captures would stay behind in the lambda object.
    auto wait = [](glaze::Navigator& nav, std::optional<QVariant>& out) -> QCoro::Task<> {
        out = co_await nav.pushPage(pageWithButton(QStringLiteral("grid")), QStringLiteral("/grid_streams"));
    };
    // A QCoro task starts running when it is called, so the route is already pushed when wait()
    // returns at its first suspension.
    auto task = wait(*navigator, result);
    EXPECT_EQ(navigator->currentRouteName(), u"/grid_streams") << "on the stack before the first suspension";
    EXPECT_FALSE(result);
    // No event loop runs between this pop and the next check, so the waiting coroutine has to be
    // resumed from within pop().
    navigator->pop(true);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, QVariant(true));
}

TEST_F(NavigatorTest, NamedRoutesComeFromTheTable)
{
    // The builder runs at push time with the arguments of that push: "Movie" travels as a QVariant
    // into toString() and ends up as the button's label.
    navigator->defineRoute(QStringLiteral("/stream_details"), glaze::RouteKind::Page,
                           [](const QVariant& arguments) { return pageWithButton(arguments.toString()); });
    glaze::Route* route = navigator->pushNamedRoute(QStringLiteral("/stream_details"), QStringLiteral("Movie"));
    EXPECT_EQ(navigator->current(), route);
    EXPECT_EQ(route->widget()->findChild<QPushButton*>()->text(), u"Movie");
    // An unknown name has to throw before the stack changes, which the check after it confirms.
    EXPECT_THROW(navigator->pushNamedRoute(QStringLiteral("/unknown")), std::invalid_argument);
    EXPECT_EQ(navigator->current(), route);
}

TEST_F(NavigatorTest, PoppingGivesFocusBackToWhereItWas)
{
    auto* second = new QPushButton(QStringLiteral("second"));
    home->layout()->addWidget(second);
    // Qt shows a widget added to a visible parent's layout through a queued call, and a hidden
    // widget can't take the focus, so this step has to come before setFocus().
    window.advance(0);
    second->setFocus();
    navigator->pushPageRoute(pageWithButton(QStringLiteral("detail")));
    EXPECT_EQ(static_cast<QPushButton*>(window.focused())->text(), u"detail");
    navigator->pop();
    // The second button is used on purpose: falling back to the first control of the page would
    // give "home" and fail.
    EXPECT_EQ(window.focused(), second);
}

TEST_F(NavigatorTest, ACoveredPageIsHiddenAndTakesNoFocus)
{
    QWidget* detail = pageWithButton(QStringLiteral("detail"));
    navigator->pushPageRoute(detail);
    EXPECT_FALSE(home->isVisible());
    EXPECT_TRUE(detail->isVisible());
    EXPECT_EQ(detail->geometry(), window.view.rect());
    // The resize checks that a pushed page keeps following the view and isn't merely sized once at
    // the push.
    window.view.resize(900, 500);
    EXPECT_EQ(detail->geometry(), window.view.rect());
    navigator->pop();
    EXPECT_TRUE(home->isVisible());
}

enum class GuardedPage { Top, Covered };

// The fields page, closesSomething and ownerDestroyed set up the case; guardAsked and routePopped
// are what must come of it.
struct PopGuardCase {
    const char* name;
    GuardedPage page;
    bool closesSomething;  // what the guard answers when asked
    bool ownerDestroyed;
    bool guardAsked;
    bool routePopped;
};

class PopGuards : public NavigatorTest, public testing::WithParamInterface<PopGuardCase> {};

TEST_P(PopGuards, TakeAPopOnlyForTheTopPageWhileTheirOwnerLives)
{
    const PopGuardCase& row = GetParam();
    QWidget* detail = pageWithButton(QStringLiteral("detail"));
    navigator->pushPageRoute(detail, QStringLiteral("/detail"));
    auto owner = std::make_unique<QObject>();
    int asked = 0;
    // The guard is tied to an owner object and to one page, and its return value says whether it
    // used up the pop.
    navigator->registerPopGuard(owner.get(), row.page == GuardedPage::Top ? detail : home, [&asked, &row] {
        ++asked;
        return row.closesSomething;
    });
    // The owner goes after registering and before the pop, so the guard has to lapse by itself
    // without being unregistered.
    if (row.ownerDestroyed)
        owner.reset();

    // True in each row: a pop that a guard took counts as handled, even though the route stays.
    EXPECT_TRUE(navigator->pop());
    EXPECT_EQ(asked, row.guardAsked ? 1 : 0);
    EXPECT_EQ(navigator->currentRouteName(), row.routePopped ? QStringLiteral("/") : QStringLiteral("/detail"));
}

// In the first row the guard is asked and answers true, so "/detail" stays; in the second it
// answers false and the pop goes on to "/". The third guards home while detail is on top, so the
// count stays 0.
INSTANTIATE_TEST_SUITE_P(
    Guards, PopGuards,
    testing::Values(PopGuardCase{"AnOpenOverlayClosesInsteadOfThePage", GuardedPage::Top, true, false, true, false},
                    PopGuardCase{"NothingOpenLetsThePagePop", GuardedPage::Top, false, false, true, true},
                    PopGuardCase{"ACoveredPagesGuardIsNotAsked", GuardedPage::Covered, true, false, false, true},
                    PopGuardCase{"ADestroyedOwnersGuardIsNotCalled", GuardedPage::Top, true, true, false, true}),
    korvid::test::CaseName());

TEST_F(NavigatorTest, AWaitingPushEndsWithNullWhenTheWindowGoesAway)
{
    // Declared outside the inner block because the coroutine writes through this reference while
    // the window is being destroyed.
    std::optional<QVariant> result;
    auto wait = [](glaze::Navigator& nav, std::optional<QVariant>& out) -> QCoro::Task<> {
        out = co_await nav.pushPage(pageWithButton(QStringLiteral("grid")));
    };
    {
        WindowHarness other;
        other.kit().navigator().setHome(new QWidget(&other.view));
        // Locals are destroyed in reverse order, so the task handle goes first and the coroutine
        // is still suspended when the window follows it.
        auto task = wait(other.kit().navigator(), result);
        EXPECT_FALSE(result);
    }
    // The result being set proves that the coroutine was resumed; the invalid QVariant inside it
    // stands for "no answer".
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->isValid());
}

}  // namespace
