/*
 * Checks a page's header bar inside real windows: its height, its back button and the page symbol
 * it draws. Each test puts the bar in a window's layout, sizes and shows the window, and then
 * measures, since the bar's height depends on the window around it. A 900 by 500 window gives a
 * bar of 44, while 1280 by 720 and 500 by 900 give 56. The symbol test reads the pixels the bar
 * really shows, after its tinting.
 */
#include "app/widgets/small_app_bar_header.h"

#include "app/widgets/page_symbols.h"

#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvid::widgets {
namespace {

// `expected` is the bar's height in a window of `width` by `height`, and also the upper limit for
// the back button's height.
struct HeaderCase {
    const char* name;
    int width;
    int height;
    int expected;
    int arrow;  // the back arrow's size: the header's icon size, never the style's small arrow glyph
};

class SmallAppBarHeaderHeight : public testing::TestWithParam<HeaderCase> {};

TEST_P(SmallAppBarHeaderHeight, FollowsTheWindow)
{
    const HeaderCase& c = GetParam();
    QWidget window;
    // The layout makes the header a child of the window, which deletes it at the end of the test.
    // The stretch added below takes the spare height, so the bar is not pulled taller than it asks
    // to be.
    auto* layout = new QVBoxLayout(&window);
    bool backed = false;
    auto* header = new SmallAppBarHeader(
        QIcon(), [&] { backed = true; }, QStringLiteral("Settings"));
    layout->addWidget(header);
    layout->addStretch(1);
    window.resize(c.width, c.height);
    window.show();
    EXPECT_EQ(header->height(), c.expected);
    // The hint has to agree with the real height, because layouts place the bar by its hint.
    EXPECT_EQ(header->sizeHint().height(), c.expected);
    header->backButton()->click();
    EXPECT_TRUE(backed);
    EXPECT_EQ(header->backButton()->toolTip(), QStringLiteral("Back"));
    // With an arrow type set, a tool button draws the style's glyph instead of its icon, so the
    // icon size checked next would have no effect.
    EXPECT_EQ(header->backButton()->arrowType(), Qt::NoArrow);
    EXPECT_EQ(header->backButton()->iconSize(), QSize(c.arrow, c.arrow));
    EXPECT_FALSE(header->backButton()->icon().isNull());
    EXPECT_LE(header->backButton()->height(), c.expected) << "the arrow's button fits the bar";
}

// Being narrow is not what makes the bar low: 500 by 900 is narrower than 900 by 500 and still
// keeps the full 56.
INSTANTIATE_TEST_SUITE_P(Windows, SmallAppBarHeaderHeight,
                         testing::Values(HeaderCase{"CompactLandscape", 900, 500, 44, 22},
                                         HeaderCase{"Wide", 1280, 720, 56, 24},
                                         HeaderCase{"SmallPortrait", 500, 900, 56, 24}),
                         test::CaseName());

TEST(SmallAppBarHeader, ResizingTheWindowChangesTheHeight)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* header = new SmallAppBarHeader(QIcon(), {}, QStringLiteral("T"));
    layout->addWidget(header);
    window.resize(1280, 720);
    window.show();
    EXPECT_EQ(header->height(), 56);
    // The window is already showing, so the bar must follow a later resize too, and the height is
    // read without processing events in between.
    window.resize(900, 500);
    EXPECT_EQ(header->height(), 44);
}

struct SymbolCase {
    const char* name;
    PageSymbol symbol;
};

class SmallAppBarHeaderSymbol : public testing::TestWithParam<SymbolCase> {};

// The header tints its icon's outline: a symbol must come through as a line drawing, where a coloured picture came
// through as a solid square.
TEST_P(SmallAppBarHeaderSymbol, IsDrawnAsLinesNotASolidSquare)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* header = new SmallAppBarHeader(pageSymbolIcon(GetParam().symbol), {}, QStringLiteral("T"));
    layout->addWidget(header);
    window.resize(1280, 720);
    window.show();
    // Stays a null image of size 0 by 0 if no label carries a picture, and the size check then
    // ends the test before any pixel is read.
    QImage drawn;
    for (const QLabel* label : header->findChildren<QLabel*>())
        if (!label->pixmap().isNull())
            drawn = label->pixmap().toImage();
    ASSERT_EQ(drawn.size(), QSize(24, 24));
    // Counts the pixels that are more than half opaque, whatever their tint. Of the 576 in a 24 by
    // 24 picture, 21 to 287 may be inked: an empty picture gives 0 and a solid square 576.
    int inked = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            inked += qAlpha(drawn.pixel(x, y)) > 128 ? 1 : 0;
    EXPECT_GT(inked, 20) << "the symbol shows";
    EXPECT_LT(inked, drawn.width() * drawn.height() / 2) << "the symbol is not a filled block";
}

INSTANTIATE_TEST_SUITE_P(
    Symbols, SmallAppBarHeaderSymbol,
    testing::Values(SymbolCase{"Television", PageSymbol::Television}, SymbolCase{"Playlist", PageSymbol::Playlist},
                    SymbolCase{"Cloud", PageSymbol::Cloud}, SymbolCase{"History", PageSymbol::History},
                    SymbolCase{"Settings", PageSymbol::Settings},
                    SymbolCase{"LiveTelevision", PageSymbol::LiveTelevision},
                    SymbolCase{"Information", PageSymbol::Information},
                    SymbolCase{"Statistics", PageSymbol::Statistics}, SymbolCase{"Storage", PageSymbol::Storage},
                    SymbolCase{"Update", PageSymbol::Update}),
    test::CaseName());

}  // namespace
}  // namespace korvid::widgets
