// The window's notice, the hand-off to the external player and the input-latency probe, through the channel.
#include "host/notices/host_notices.h"
#include "tests/player/player_window.h"
#include "tests/support/case_names.h"
#include "tests/support/test_environment.h"

#include "glaze/clock.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace korvid::test {
namespace {

class NoticeFixture : public testing::Test {
protected:
    NoticeFixture()
    {
        window.resize(640, 360);
        uiView = new QLineEdit(&window);
        uiView->setGeometry(window.rect());
        window.show();
        uiView->setFocus();
    }

    glaze::VirtualClock clock;
    QWidget window;
    QLineEdit* uiView = nullptr;
};

TEST_F(NoticeFixture, ShowsForTwoSecondsWithoutTakingTheKeyboard)
{
    host::HostNotices windowNotices(uiView, clock);
    windowNotices.showToast(QStringLiteral("Saved"));
    ASSERT_TRUE(windowNotices.current());
    EXPECT_EQ(windowNotices.current()->findChild<QLabel*>()->text(), u"Saved");
    // Typing goes on while it shows.
    QTest::keyClicks(uiView, QStringLiteral("abc"));
    EXPECT_EQ(uiView->text(), u"abc");
    EXPECT_EQ(window.focusWidget(), uiView);
    clock.advance(1999);
    EXPECT_TRUE(windowNotices.current());
    clock.advance(1);
    EXPECT_FALSE(windowNotices.current());
}

TEST_F(NoticeFixture, ANoticeDismissedEarlyLeavesTheNextItsFullTime)
{
    host::HostNotices windowNotices(uiView, clock);
    windowNotices.showToast(QStringLiteral("first"));
    clock.advance(500);
    QTest::mouseClick(windowNotices.current()->findChild<QPushButton*>(), Qt::LeftButton);
    EXPECT_FALSE(windowNotices.current());
    clock.advance(1000);
    windowNotices.showToast(QStringLiteral("second"));
    clock.advance(1999);  // past the first notice's own end
    ASSERT_TRUE(windowNotices.current());
    EXPECT_EQ(windowNotices.current()->findChild<QLabel*>()->text(), u"second");
    clock.advance(1);
    EXPECT_FALSE(windowNotices.current());
}

TEST(BridgeNotices, ShowToastTakesTextMessagesOnlyAndMasksCredentials)
{
    glaze::VirtualClock clock;
    PlayerWindow window(true, &clock);
    const auto notice = [&] {
        return window.window->findChild<QFrame*>(QStringLiteral("HostNotice"));
    };
    EXPECT_TRUE(window.call(QStringLiteral("showToast"), glaze::ValueMap{{QStringLiteral("message"), 3}}).isSuccess());
    EXPECT_FALSE(notice());
    const auto reply = window.call(
        QStringLiteral("showToast"),
        glaze::ValueMap{{QStringLiteral("message"), QStringLiteral("Cannot open http://u:secret@127.0.0.1/a")}});
    EXPECT_EQ(reply.result, glaze::Value());
    ASSERT_TRUE(notice());
    EXPECT_FALSE(notice()->findChild<QLabel*>()->text().contains(u"secret"));
    EXPECT_TRUE(notice()->isVisible());
    clock.advance(2000);
    EXPECT_FALSE(notice() && notice()->isVisible());
}

struct LaunchCase {
    const char* name;
    glaze::Value arguments;
    bool launched;  // whether the launcher is asked (it answers true)
};

class ExternalPlayer : public testing::TestWithParam<LaunchCase> {};

TEST_P(ExternalPlayer, GetsTheAddressUnchangedAsOneArgumentOrIsRefused)
{
    std::vector<std::pair<QString, QStringList>> launches;
    PlayerWindow window(true, nullptr, [&](const QString& program, const QStringList& arguments) {
        launches.emplace_back(program, arguments);
        return true;
    });
    const glaze::MethodReply reply = window.call(QStringLiteral("launchVlcExternallyNative"), GetParam().arguments);
    EXPECT_EQ(reply.result, glaze::Value(GetParam().launched));
    if (GetParam().launched) {
        ASSERT_EQ(launches.size(), 1U);
        EXPECT_EQ(launches[0].first, u"vlc");
        EXPECT_EQ(launches[0].second, QStringList{GetParam().arguments[QStringLiteral("url")].string()});
    } else {
        EXPECT_TRUE(launches.empty());
    }
}

glaze::Value url(const char* address)
{
    return glaze::ValueMap{{QStringLiteral("url"), QString::fromUtf8(address)}};
}

INSTANTIATE_TEST_SUITE_P(BridgeNotices, ExternalPlayer,
                         testing::Values(LaunchCase{"PlainHttp", url("http://127.0.0.1:8080/live/1.ts"), true},
                                         LaunchCase{"ShellCharactersStayAsTheyAre",
                                                    url("http://127.0.0.1/a;b&c=$(reboot)"), true},
                                         LaunchCase{"Rtsp", url("rtsp://127.0.0.1:554/stream"), true},
                                         LaunchCase{"FileIsRefused", url("file:///etc/passwd"), false},
                                         LaunchCase{"SmbIsRefused", url("smb://server/share/film.mkv"), false},
                                         LaunchCase{"ScreenIsRefused", url("screen://"), false},
                                         LaunchCase{"NotAnAddress", url("no address"), false},
                                         LaunchCase{"NotAText", glaze::ValueMap{{QStringLiteral("url"), 1}}, false},
                                         LaunchCase{"NotAMap", QStringLiteral("http://127.0.0.1/"), false}),
                         test::CaseName());

TEST(BridgeNotices, AMissingExternalProgramRepliesFalse)
{
    PlayerWindow window(true, nullptr, [](const QString&, const QStringList&) { return false; });
    EXPECT_EQ(window.call(QStringLiteral("launchVlcExternallyNative"), url("http://127.0.0.1/a")).result,
              glaze::Value(false));
}

TEST(BridgeNotices, InputLatencyEchoesTheMapAndMeasuresOnlyWithAStartTime)
{
    glaze::VirtualClock clock(1'700'000'000'500);
    PlayerWindow window(true, &clock);
    const glaze::Value appMap =
        glaze::ValueMap{{QStringLiteral("keyCode"), 40}, {QStringLiteral("keyName"), QStringLiteral("Arrow Down")}};
    const glaze::Value plain = window.call(QStringLiteral("debugInputLatency"), appMap).result;
    EXPECT_EQ(plain[QStringLiteral("timestamp")], glaze::Value(1'700'000'000'500.0));
    EXPECT_EQ(plain[QStringLiteral("success")], glaze::Value(true));
    EXPECT_EQ(plain[QStringLiteral("received")], appMap);
    EXPECT_FALSE(plain.map().contains(QStringLiteral("latency")));

    const glaze::Value timed = window
                                   .call(QStringLiteral("debugInputLatency"),
                                         glaze::ValueMap{{QStringLiteral("startTime"), 1'700'000'000'480.0}})
                                   .result;
    EXPECT_EQ(timed[QStringLiteral("latency")], glaze::Value(20.0));

    const glaze::Value bare = window.call(QStringLiteral("debugInputLatency"), QStringLiteral("x")).result;
    EXPECT_EQ(bare.map().size(), 3U);
}

}  // namespace
}  // namespace korvid::test
