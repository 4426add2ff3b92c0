/*
 * Checks how a toast is placed, timed, replaced and wrapped, using a real widget but virtual time.
 * The fixture hands one view and one hand-driven clock to the toast manager; a test shows a
 * message, reads the current label, and moves the clock up to the edge of the toast's time. The
 * time runs out inside clock.advance(), after which current() gives null.
 */
#include "glaze/clock.h"
#include "glaze/ui/overlay_layer.h"
#include "glaze/ui/toast.h"
#include "tests/support/case_names.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Equal space left and right of the toast, to the pixel.
bool centredIn(const QRect& toast, int width)
{
    // Left margin minus right margin. One pixel is allowed because an odd remainder cannot be
    // halved: a 301-pixel toast in a width of 1000 leaves 699, split 349 and 350.
    return std::abs(toast.left() - (width - toast.x() - toast.width())) <= 1;
}

class ToastTest : public testing::Test {
protected:
    // Members are built in this order, so the clock and the view must stay above toasts, which is
    // given both.
    glaze::VirtualClock clock;
    QWidget view;
    glaze::Toasts* toasts = new glaze::Toasts(&view, clock);

    void SetUp() override
    {
        view.resize(1000, 600);
        // A child of a hidden window reports isVisible() as false, so the view has to be shown
        // first.
        view.show();
    }
};

struct DurationCase {
    const char* name;
    bool longToast;
    int durationMs;
};

class ToastDuration : public ToastTest, public testing::WithParamInterface<DurationCase> {};

TEST_P(ToastDuration, ShowsForItsTimeAtTheBottomCentreOfTheOverlay)
{
    if (GetParam().longToast)
        toasts->showLong(QStringLiteral("Saved"));
    else
        toasts->showShort(QStringLiteral("Saved"));
    QLabel* toast = toasts->current();
    ASSERT_TRUE(toast);
    EXPECT_TRUE(toast->isVisible());
    EXPECT_EQ(toast->parentWidget(), glaze::OverlayLayer::of(&view));
    EXPECT_TRUE(centredIn(toast->geometry(), view.width()));
    // QRect::bottom() is top + height - 1, hence the added 1.
    EXPECT_EQ(toast->geometry().bottom() + 1, view.height() - glaze::Toasts::kBottomMarginPx);
    clock.advance(GetParam().durationMs - 1);
    EXPECT_EQ(toasts->current(), toast);
    clock.advance(1);
    EXPECT_EQ(toasts->current(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Durations, ToastDuration,
                         testing::Values(DurationCase{"Short", false, 3000}, DurationCase{"Long", true, 5000}),
                         korvid::test::CaseName());

TEST_F(ToastTest, NewToastReplacesTheShowingOneAndRestartsTheTime)
{
    toasts->showShort(QStringLiteral("first"));
    clock.advance(2000);
    toasts->showShort(QStringLiteral("second"));
    ASSERT_TRUE(toasts->current());
    EXPECT_EQ(toasts->current()->text(), QStringLiteral("second"));
    // Now at 4999 ms. Counted from the first toast the time would have ended at 3000; counted from
    // the second it ends at 5000.
    clock.advance(2999);
    EXPECT_TRUE(toasts->current());
    clock.advance(1);
    EXPECT_FALSE(toasts->current());
}

TEST_F(ToastTest, OverlayLayerStaysOnTopAndFollowsTheView)
{
    toasts->showShort(QStringLiteral("x"));
    glaze::OverlayLayer* layer = glaze::OverlayLayer::of(&view);
    // A new child goes to the end of children(), above the layer, so the layer is last again only
    // if it was raised afterwards.
    auto* screen = new QWidget(&view);
    screen->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.children().last(), layer);
    view.resize(640, 360);
    EXPECT_EQ(layer->geometry(), view.rect());
    EXPECT_TRUE(centredIn(toasts->current()->geometry(), 640));
    EXPECT_EQ(glaze::OverlayLayer::of(&view), layer);
}

// A message longer than a line wraps inside the toast, an address breaking where it must: the box is as tall as
// the wrapped text needs, so no line is cut off.
TEST_F(ToastTest, ALongMessageWrapsAndShowsEveryLine)
{
    const QString message = QStringLiteral(
                                "Could not load http://panel.example:8080/get.php?username=****&password=****"
                                "&type=m3u_plus&output=ts&x=") +
                            QStringLiteral("0123456789").repeated(12) + QStringLiteral(" - check the address.");
    toasts->showLong(message);
    QLabel* toast = toasts->current();
    ASSERT_TRUE(toast);
    const QRect box = toast->geometry();
    EXPECT_EQ(box.width(), view.width() * 4 / 5);
    EXPECT_EQ(box.bottom() + 1, view.height() - glaze::Toasts::kBottomMarginPx);
    const QFontMetrics metrics(toast->font());
    const int oneLine = metrics.height() + toast->contentsMargins().top() + toast->contentsMargins().bottom();
    // contentsRect() leaves out the margins, so this compares text height alone.
    EXPECT_GE(toast->contentsRect().height(), 3 * metrics.height()) << "the text is wider than two lines of the box";
    EXPECT_GT(box.height(), oneLine);
}

}  // namespace
