/*
 * Checks how often a held key acts, on the harness's virtual clock, so that a second of holding
 * needs no real waiting. One group of tests drives a small control that passes its key and focus
 * events to its own KeyRepeat and counts the steps. The last test holds Down on the window's
 * arrow-key focus and counts the moves.
 */
#include "glaze/ui/directional_focus.h"
#include "glaze/ui/key_repeat.h"
#include "glaze/ui/navigator.h"
#include "tests/support/window_harness.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using korvid::test::WindowHarness;

// A control that steps a counter on Down through a KeyRepeat of its own timing.
class Stepper : public QWidget {
public:
    Stepper(const glaze::Clock& clock, glaze::KeyRepeat::Timing timing) : repeat(clock, timing)
    {
        setFocusPolicy(Qt::StrongFocus);
    }
    glaze::KeyRepeat repeat;
    int steps = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // The repeater gets the step as a callback, because later steps come from the clock and
        // not from further key events.
        if (event->key() == Qt::Key_Down)
            repeat.press(*event, [this] { ++steps; });
        else
            QWidget::keyPressEvent(event);
    }
    void keyReleaseEvent(QKeyEvent* event) override
    {
        // A release that the repeater does not claim goes on to the base class, as an unhandled
        // key would.
        if (!repeat.release(*event))
            QWidget::keyReleaseEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        // The release of a held key goes to the widget focused by then, so without this stop the
        // repeat would never hear of it and would keep stepping.
        repeat.stop();
        QWidget::focusOutEvent(event);
    }
};

// An empty timing takes the defaults. autoRepeatMs is 0 where no desktop auto-repeat is played in,
// and steps is the total expected at the release.
struct HoldCase {
    const char* name;
    glaze::KeyRepeat::Timing timing;
    int holdMs;
    int autoRepeatMs;
    int steps;
};

class HeldKey : public testing::TestWithParam<HoldCase> {};

// One step at the press, one when the delay ends, then one per interval until the release.
TEST_P(HeldKey, StepsAtThePressThenAtTheRepeatRate)
{
    WindowHarness window;
    auto* stepper = new Stepper(window.clock, GetParam().timing);
    auto* column = new QVBoxLayout(&window.view);
    column->addWidget(stepper);
    window.show();
    stepper->setFocus();
    window.hold(Qt::Key_Down, GetParam().holdMs, GetParam().autoRepeatMs);
    EXPECT_EQ(stepper->steps, GetParam().steps);
    // A further second passes with the key up, so a repeat that survived the release would show in
    // the count.
    window.advance(1000);
    EXPECT_EQ(stepper->steps, GetParam().steps) << "no step after the release";
}

// OwnTiming shows the sum: a step at the press, one at 500 ms, then one each at 600, 700, 800, 900
// and 1000 ms, 7 in total. Desktop auto-repeat must add nothing, so the second case expects the
// same 42 as the first.
INSTANTIATE_TEST_SUITE_P(Timings, HeldKey,
                         testing::Values(HoldCase{"DefaultOneSecond", {}, 1000, 0, 1 + 1 + 40},
                                         HoldCase{"DefaultOneSecondWithDesktopAutoRepeat", {}, 1000, 33, 1 + 1 + 40},
                                         HoldCase{"ReleasedBeforeTheDelay", {}, 349, 33, 1},
                                         HoldCase{"OwnTiming", {500, 100}, 1000, 25, 1 + 1 + 5},
                                         HoldCase{"Tap", {}, 0, 0, 1}),
                         [](const testing::TestParamInfo<HoldCase>& row) { return std::string(row.param.name); });

TEST(KeyRepeat, LosingFocusStopsTheRepeat)
{
    WindowHarness window;
    auto* stepper = new Stepper(window.clock, {});
    auto* other = new QPushButton(QStringLiteral("other"));
    auto* column = new QVBoxLayout(&window.view);
    column->addWidget(stepper);
    column->addWidget(other);
    window.show();
    stepper->setFocus();
    // The key is never released in this test, so the loss of focus alone has to end the steps.
    window.keyDown(Qt::Key_Down);
    window.advance(400);
    // Read here rather than written as a number, so the test does not depend on the default
    // timing.
    const int steps = stepper->steps;
    other->setFocus();
    window.advance(1000);
    EXPECT_EQ(stepper->steps, steps);
}

// Held Down on the kit's arrow-key focus: 1 + about 40 moves in a second of virtual time.
TEST(KeyRepeat, HoldingDownForASecondMovesFocusOnePlusAboutFortyTimes)
{
    WindowHarness window;
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    // With 100 buttons the 42 expected moves end well before the last one, where focus could go no
    // further.
    for (int i = 0; i < 100; ++i)
        column->addWidget(new QPushButton(QString::number(i)));
    window.view.resize(400, 100 * 40);
    auto* root = new QVBoxLayout(&window.view);
    root->addWidget(page);
    window.kit().navigator().setHome(page);
    window.show();
    page->findChildren<QPushButton*>().front()->setFocus();
    // Created after the first button got its focus, so that setFocus cannot add to the count.
    QSignalSpy moves(&window.kit().directionalFocus(), &glaze::DirectionalFocus::moved);
    window.hold(Qt::Key_Down, 1000);
    EXPECT_EQ(moves.count(), 1 + 1 + 40);
    // Focus starts at index 0, so 42 moves of one button each end at index 42. A skipped button
    // would show here even if the count were right.
    EXPECT_EQ(window.focused(), page->findChildren<QPushButton*>().at(42));
}

}  // namespace
