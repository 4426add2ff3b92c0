#include "app/widgets/dark_controls.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QImage>
#include <QPushButton>
#include <QScrollBar>

namespace korvid::widgets {
namespace {

// The lightness of a button's fill, 0 (black) to 255 (white), beside its label.
int drawnLightness(QWidget& widget)
{
    const QImage drawn = widget.grab().toImage();
    return qGray(drawn.pixel(6, drawn.height() / 2));
}

// A button made inside a page painted dark takes the dark look from it, enabled or not, with a readable label;
// the desktop's own button is light.
TEST(DarkControls, ButtonsInsideADarkPageAreDrawnDark)
{
    QWidget page;
    paintDarkControls(&page);
    auto* row = new QHBoxLayout(&page);
    auto* enabled = new QPushButton(QStringLiteral("Generate PIN"), &page);
    auto* disabled = new QPushButton(QStringLiteral("Poll for Token"), &page);
    disabled->setEnabled(false);
    row->addWidget(enabled);
    row->addWidget(disabled);
    page.resize(400, 60);
    page.show();
    EXPECT_LT(drawnLightness(*enabled), 90);
    EXPECT_LT(drawnLightness(*disabled), 90);
    EXPECT_GT(qGray(enabled->palette().color(QPalette::ButtonText).rgb()), 200) << "the label reads on the dark fill";

    QPushButton desktop(QStringLiteral("Generate PIN"));
    desktop.resize(enabled->size());
    desktop.show();
    EXPECT_GT(drawnLightness(desktop), 150) << "the desktop's button this mends is light";
}

TEST(DarkControls, AScrollBarHasADarkTrackAndAHandleThatShows)
{
    QScrollBar bar(Qt::Vertical);
    paintDarkScrollBar(&bar);
    bar.setRange(0, 1000);
    bar.setPageStep(100);
    bar.resize(16, 400);
    bar.show();
    const QImage drawn = bar.grab().toImage();
    const int track = qGray(drawn.pixel(8, 300));
    EXPECT_LT(track, 128) << "the track is dark, not the desktop's light one";
    EXPECT_GT(qGray(drawn.pixel(8, 40)), track) << "the handle shows on it";
}

}  // namespace
}  // namespace korvid::widgets
