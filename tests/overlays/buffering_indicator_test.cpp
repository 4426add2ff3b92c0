// The buffering indicator's view and the subtitle layer, offscreen: what the view draws for each state of the
// model (label, second line, ring, the red forced look), its zero size while hidden, its place over its parent,
// and the empty video layer.
#include "app/foundation/log/logger.h"
#include "app/overlays/buffering_indicator.h"
#include "app/overlays/progress_ring.h"
#include "app/overlays/subtitle_display.h"
#include "app/overlays/subtitle_model.h"
#include "app/playback/buffering_indicator_model.h"
#include "glaze/clock.h"
#include "tests/support/case_names.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace korvid::test {
namespace {

using overlays::BufferingIndicator;
using playback::BufferingIndicatorModel;

// Pixels of the red accent (as drawn at 70 % over nothing) in an image.
int redAccentPixels(const QImage& image)
{
    // Converted to one known layout with an alpha channel, so the limits below do not depend on
    // the format the widget was grabbed in.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb p = argb.pixel(x, y);
            // At 70 % the accent has an alpha of about 178, so it passes the limit of 100 while
            // faint edge pixels drop out. White and grey fail on green and blue, which leaves the
            // white ring and the texts uncounted.
            if (qAlpha(p) > 100 && qRed(p) > 200 && qGreen(p) < 130 && qBlue(p) < 130)
                ++count;
        }
    }
    return count;
}

// Holds a model and a view joined only by the model's notifications. Tests drive the model, call
// settle() and read the view. The screen is declared after the model, so it is destroyed first and
// takes the view with it while the model still exists.
class IndicatorViewTest : public testing::Test {
protected:
    IndicatorViewTest()
    {
        screen.resize(640, 360);
        view = new BufferingIndicator(model, clock, logger, &screen);
        // A child of a window that is not shown never counts as visible, so the isVisible() checks
        // need the window up.
        screen.show();
        QCoreApplication::processEvents();
    }

    // Lets the model's delayed notifications (after the frame) reach the view.
    void settle(int ms = 0)
    {
        // The first pass lets pending events run, so that any timers they start are on the clock
        // before it moves. The second delivers what the fired timers posted. With 0 ms no virtual
        // time passes.
        QCoreApplication::processEvents();
        clock.advance(ms);
        QCoreApplication::processEvents();
    }
    [[nodiscard]] QString label() const
    {
        // Found by object name, so renaming the label in the view breaks this lookup; the result
        // is used without a null check.
        return view->findChild<QLabel*>(QStringLiteral("BufferingIndicatorLabel"))->text();
    }
    [[nodiscard]] QLabel* secondLine() const
    {
        return view->findChild<QLabel*>(QStringLiteral("BufferingIndicatorSecondLine"));
    }

    glaze::VirtualClock clock;
    Logger logger{clock};
    BufferingIndicatorModel model{clock, logger};
    QWidget screen;
    // Owned by the screen as its child. A test may delete it early, because Qt then takes it off
    // the parent's list.
    BufferingIndicator* view = nullptr;
};

// One model state, reached by calling drive, with the label and the ring motion it must give.
struct IndicatorLabelCase {
    const char* name;
    std::function<void(BufferingIndicatorModel&)> drive;
    QString label;
    bool spinning;
};

class Labels : public IndicatorViewTest, public testing::WithParamInterface<IndicatorLabelCase> {};

TEST_P(Labels, FollowTheModelState)
{
    GetParam().drive(model);
    settle();
    EXPECT_EQ(label(), GetParam().label);
    EXPECT_FALSE(secondLine()->isVisible());
    EXPECT_EQ(view->ring()->isSpinning(), GetParam().spinning);
    // The centre of a QRect is rounded to whole pixels, for the view and for the screen alike, so
    // a distance of up to 2 counts as centred.
    EXPECT_LE((view->geometry().center() - screen.rect().center()).manhattanLength(), 2) << "not centred";
}

INSTANTIATE_TEST_SUITE_P(
    IndicatorView, Labels,
    testing::Values(
        IndicatorLabelCase{"LoadingWithoutText", [](BufferingIndicatorModel& m) { m.showLoading({}); },
                           QStringLiteral("Loading..."), true},
        IndicatorLabelCase{"LoadingWithItsText",
                           [](BufferingIndicatorModel& m) { m.showLoading(QStringLiteral("Connecting...")); },
                           QStringLiteral("Connecting..."), true},
        IndicatorLabelCase{"BufferingWithoutPercentage", [](BufferingIndicatorModel& m) { m.startBuffering(); },
                           QStringLiteral("Buffering..."), true},
        IndicatorLabelCase{"PercentageRoundsHalfUp", [](BufferingIndicatorModel& m) { m.updateProgress(42.5); },
                           QStringLiteral("43%"), false},
        IndicatorLabelCase{"PercentageAbove100ReadsBufferingWithTheLastFill",
                           [](BufferingIndicatorModel& m) {
                               // The 30 leaves a fill behind and the 150 is out of range. The
                               // label therefore falls back to the text, but the ring keeps its
                               // last fill and does not spin, unlike in
                               // BufferingWithoutPercentage, where no value came before.
                               m.updateProgress(30);
                               m.updateProgress(150);
                               m.startBuffering();
                           },
                           QStringLiteral("Buffering..."), false},
        IndicatorLabelCase{"SeekingWhateverTheText", [](BufferingIndicatorModel& m) { m.showSeeking(); },
                           QStringLiteral("Seeking"), true},
        IndicatorLabelCase{"ReconnectingWithItsText",
                           [](BufferingIndicatorModel& m) { m.showReconnecting(QStringLiteral("Reconnecting...")); },
                           QStringLiteral("Reconnecting..."), true}),
    CaseName());

TEST_F(IndicatorViewTest, ProgressFillsTheRing)
{
    model.updateProgress(30);
    settle();
    // The value is optional, so it has to be there before it is read. The model counts in percent
    // and the ring in parts of one: 30 becomes 0.3.
    ASSERT_TRUE(view->ring()->value().has_value());
    EXPECT_DOUBLE_EQ(*view->ring()->value(), 0.3);
    EXPECT_FALSE(view->ring()->isSpinning());
}

TEST_F(IndicatorViewTest, RetryShowsTwoLinesThenTheRedForcedLook)
{
    model.startBuffering();
    settle();
    // The starting point for the counts below: with no red here, any red found later comes from
    // the retry or the forced look.
    EXPECT_EQ(redAccentPixels(view->grab().toImage()), 0) << "plain buffering has no red";
    EXPECT_EQ(view->look().ringBox, 60);

    model.showRetry(2, std::nullopt, QStringLiteral("Connection failed, retrying..."));
    settle();
    // The call passes only the attempt, 2; the total of 7 does not come from the caller.
    EXPECT_EQ(label(), QStringLiteral("Retrying (2/7)..."));
    ASSERT_TRUE(secondLine()->isVisible());
    EXPECT_EQ(secondLine()->text(), QStringLiteral("Connection failed, retrying..."));
    // The top of the second line must lie below the bottom of the first, so the two texts cannot
    // overlap.
    EXPECT_GT(secondLine()->geometry().top(),
              view->findChild<QLabel*>(QStringLiteral("BufferingIndicatorLabel"))->geometry().bottom());
    EXPECT_GT(redAccentPixels(view->grab().toImage()), 50) << "the retry ring and border are red";

    // Once the blink time has passed, the retry texts give way to the plain label, but the red
    // border stays and the ring box grows from 60 to 70. That is how the forced look differs from
    // both plain buffering and the retry.
    settle(BufferingIndicatorModel::kRetryBlinkMs);
    EXPECT_EQ(label(), QStringLiteral("Buffering..."));
    EXPECT_FALSE(secondLine()->isVisible());
    EXPECT_GT(redAccentPixels(view->grab().toImage()), 50) << "no red border in forced visibility";
    EXPECT_EQ(view->look().ringBox, 70) << "the forced circle is the larger one";
    EXPECT_EQ(view->look().ringColour, Qt::white) << "the forced ring stays white";
}

TEST_F(IndicatorViewTest, TwoWatchdogExpiriesGiveTheForcedLook)
{
    model.startBuffering();
    // Each start is left to run for the whole watchdog time, so it expires twice with no progress
    // in between. The third start is the one whose look is checked.
    settle(BufferingIndicatorModel::kWatchdogMs);
    model.startBuffering();
    settle(BufferingIndicatorModel::kWatchdogMs);
    model.startBuffering();
    settle();
    EXPECT_EQ(view->look().border.red(), 255);
    EXPECT_EQ(view->look().ringBox, 70);
    EXPECT_GT(redAccentPixels(view->grab().toImage()), 50);
}

TEST_F(IndicatorViewTest, HiddenIsAZeroSizeBoxThatDrawsNothing)
{
    model.startBuffering();
    settle();
    // Shows that the box had a size before, so the zero size below is the work of hide().
    EXPECT_FALSE(view->size().isEmpty());
    model.hide(QStringLiteral("video_started"));
    settle();
    EXPECT_EQ(view->size(), QSize(0, 0));
    EXPECT_FALSE(view->ring()->isSpinning()) << "a hidden ring keeps animating";
}

TEST_F(IndicatorViewTest, ANotificationAfterRemovalChangesNothing)
{
    // Deleted while the model lives on, so the notification that follows must find no view to
    // call. The model itself still has to change, which the last check confirms.
    delete view;
    model.startBuffering();
    settle();
    EXPECT_TRUE(model.isVisible());
}

TEST_F(IndicatorViewTest, StaysCentredWhenItsParentResizes)
{
    model.showLoading(QStringLiteral("Loading..."));
    settle();
    // Moves the centre from about (319, 179) to (499, 349), so a view that kept its old place
    // would miss the limit by far.
    screen.resize(1000, 700);
    settle();
    EXPECT_LE((view->geometry().center() - screen.rect().center()).manhattanLength(), 2);
}

TEST(SubtitleDisplayTest, FillsItsBoxAndDrawsNothing)
{
    // Declared before the box, so it outlives the display, which goes with the box as its child.
    overlays::SubtitleModel model;
    QWidget box;
    auto* column = new QVBoxLayout(&box);
    // Without this the layout's default margins would make the display smaller than its box, and
    // the size check below would fail.
    column->setContentsMargins(0, 0, 0, 0);
    auto* display = new overlays::SubtitleDisplay(model, &box);
    column->addWidget(display);
    box.resize(400, 300);
    box.show();
    // The layout gives the display its size as the events run, so the size is read only
    // afterwards.
    QCoreApplication::processEvents();
    EXPECT_EQ(display->size(), QSize(400, 300));
    const QImage drawn = display->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // Every seventh pixel in both directions is enough: 58 by 43, or 2494 samples instead of
    // 120000 at this size. The first one that is not fully transparent ends the test and names its
    // place.
    for (int y = 0; y < drawn.height(); y += 7) {
        for (int x = 0; x < drawn.width(); x += 7)
            ASSERT_EQ(qAlpha(drawn.pixel(x, y)), 0) << "drawn at " << x << "," << y;
    }
    EXPECT_TRUE(model.currentText().isEmpty());
    EXPECT_TRUE(model.entries().empty());
}

}  // namespace
}  // namespace korvid::test
