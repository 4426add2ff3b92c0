#include "app/widgets/small_app_bar_header.h"

#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <QToolButton>
#include <QVBoxLayout>

namespace korvid::widgets {
namespace {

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
    auto* layout = new QVBoxLayout(&window);
    bool backed = false;
    auto* header = new SmallAppBarHeader(
        QIcon(), [&] { backed = true; }, QStringLiteral("Settings"));
    layout->addWidget(header);
    layout->addStretch(1);
    window.resize(c.width, c.height);
    window.show();
    EXPECT_EQ(header->height(), c.expected);
    EXPECT_EQ(header->sizeHint().height(), c.expected);
    header->backButton()->click();
    EXPECT_TRUE(backed);
    EXPECT_EQ(header->backButton()->toolTip(), QStringLiteral("Back"));
    EXPECT_EQ(header->backButton()->arrowType(), Qt::NoArrow);
    EXPECT_EQ(header->backButton()->iconSize(), QSize(c.arrow, c.arrow));
    EXPECT_FALSE(header->backButton()->icon().isNull());
    EXPECT_LE(header->backButton()->height(), c.expected) << "the arrow's button fits the bar";
}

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
    window.resize(900, 500);
    EXPECT_EQ(header->height(), 44);
}

}  // namespace
}  // namespace korvid::widgets
