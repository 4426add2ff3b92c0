// The TV guide as the main screen's body: where the host is asked to draw the video while it shows, that the
// video gets the whole window back however the guide is left, and that the main screen sees none of the keys the
// guide acts on.
#include "app/foundation/globals.h"
#include "app/guide/guide.h"
#include "tests/shell/main_screen_fixture.h"

namespace {

using korvid::shell::MyHomePage;
using korvid::shell::test::MainScreenFixture;

class GuideInMainScreen : public MainScreenFixture {
protected:
    MyHomePage& openGuide()
    {
        seedSources({QStringLiteral("Local")});
        seed(QStringLiteral("experimental"), true);
        view.resize(1280, 720);
        MyHomePage& home = launchToMainScreen();
        korvid::Globals& globals = app->globals();
        globals.p.cats[QStringLiteral("Local")][QStringLiteral("1")].categoryId = QStringLiteral("1");
        for (qint64 id = 1; id <= 3; ++id) {
            korvid::XChannel channel;
            channel.streamId = id;
            channel.name = QStringLiteral("Channel %1").arg(id);
            globals.p.chans[QStringLiteral("Local")][QStringLiteral("1")].push_back(channel);
        }
        home.channelLists().rebuild(globals);
        tap(Qt::Key_Left);
        EXPECT_EQ(home.body(), MyHomePage::Body::Guide);
        return home;
    }

    [[nodiscard]] glaze::Value lastArguments(const QString& method) const
    {
        for (auto it = hostCalls.rbegin(); it != hostCalls.rend(); ++it) {
            if (it->method == method)
                return it->arguments;
        }
        return {};
    }
};

// The host takes frames with the origin at the bottom left: the hole is at the top left of the page.
TEST_F(GuideInMainScreen, TheVideoHoleIsWidthFirstAtTheTopLeft)
{
    MyHomePage& home = openGuide();
    ASSERT_EQ(home.size(), QSize(1280, 720));
    const glaze::Value hole = lastArguments(QStringLiteral("resizeVLC"));
    EXPECT_EQ(hole[QStringLiteral("x")].toInt(), 0);
    EXPECT_EQ(hole[QStringLiteral("y")].toInt(), 720 - 249);
    EXPECT_EQ(hole[QStringLiteral("width")].toInt(), 424);
    EXPECT_EQ(hole[QStringLiteral("height")].toInt(), 249);
    EXPECT_EQ(callsOf(QStringLiteral("resizeVLCFull")), 0);
}

TEST_F(GuideInMainScreen, BackGivesTheVideoTheWholeWindow)
{
    MyHomePage& home = openGuide();
    tap(Qt::Key_Escape);
    settle();
    EXPECT_EQ(home.body(), MyHomePage::Body::Video);
    EXPECT_EQ(callsOf(QStringLiteral("resizeVLCFull")), 1);
    EXPECT_FALSE(home.guideEscapeFlag()) << "the next Back is the main screen's own";
}

TEST_F(GuideInMainScreen, SelectPlaysTheChannelAndGivesTheVideoTheWholeWindow)
{
    MyHomePage& home = openGuide();
    tap(Qt::Key_Down);
    tap(Qt::Key_Return);
    settle();
    EXPECT_EQ(home.body(), MyHomePage::Body::Video);
    EXPECT_EQ(callsOf(QStringLiteral("resizeVLCFull")), 1);
    EXPECT_EQ(app->globals().currentStreamId, 2);
}

TEST_F(GuideInMainScreen, TheMainScreenSeesNoneOfTheGuidesKeys)
{
    MyHomePage& home = openGuide();
    for (Qt::Key key : {Qt::Key_Right, Qt::Key_Down, Qt::Key_Left, Qt::Key_Up, Qt::Key_Left}) {
        tap(key);
        EXPECT_FALSE(home.drawersOpen()) << "key " << key;
        EXPECT_FALSE(home.isBottomSheetOpen()) << "key " << key;
        EXPECT_EQ(home.body(), MyHomePage::Body::Guide);
    }
    EXPECT_EQ(callsOf(QStringLiteral("resizeVLC")), 1) << "Left in the guide does not open the guide again";
}

}  // namespace
