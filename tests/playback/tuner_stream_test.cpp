// A tuner channel played through the window's own tuners against the control stand-in: the tuner is locked and
// tuned, the player gets the local stream address, and stopping, switching away or closing the window frees it, also
// while the tuner still waits for a signal, without a word.
#include "app/playback/video_control.h"
#include "app/playback/window_tuners.h"
#include "app/sources/closing_releases.h"
#include "app/sources/homerun_packets.h"
#include "tests/peers/tuner_control_peer.h"
#include "tests/playback/playback_window.h"
#include "glaze/scope.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace korvid {
namespace {

peers::TunerControlOptions signalAfterOnePoll()
{
    peers::TunerControlOptions options;
    options.statusPollsBeforeSignal = 1;
    return options;
}

peers::TunerControlOptions neverASignal()
{
    peers::TunerControlOptions options;
    options.statusPollsBeforeSignal = -1;
    return options;
}

class TunerStreamTest : public testing::Test, public test::PlaybackWindow {
protected:
    explicit TunerStreamTest(peers::TunerControlOptions options = signalAfterOnePoll()) : device(options)
    {
        globals.logger().setToastSink([this](const QString& text, int) { toasts << text; });
        globals.logger().setLineSink([this](const QString& line) { lines << line; });
        endpoints.mapLoopback(QHostAddress(QHostAddress::LocalHost), homerun::kControlPort,
                              static_cast<quint16>(device.start()));
        globals.hdhomerunMap = Json::parse(R"({"1050ABCD":{"LocalIP":"127.0.0.1","TunerCount":2},
                                              "BADADD00":{"LocalIP":"8.8.8.8"}})");
        tuners = std::make_unique<playback::WindowTuners>(
            scope->clock(), globals.logger(), [this]() -> const Json& { return globals.hdhomerunMap; }, endpoints);
        player.tuners = tuners.get();
    }
    ~TunerStreamTest() override { player.tuners = nullptr; }

    // Moves virtual time in 10 ms steps, each after the device answered what was sent, until done().
    bool drive(const std::function<bool()>& done)
    {
        for (int passed = 0; passed < 15'000; passed += 10) {
            if (!test::waitUntil([&] { return !tuners->awaitingDevice(); }))
                return false;
            test::settle(clock);
            if (done())
                return true;
            clock.advance(10);
        }
        return false;
    }

    void launch(const QString& url)
    {
        test::start(playback::launchVideoURLAndPopContext(services, url, true, ProviderDetails()));
    }

    QStringList sentUrls() const
    {
        QStringList urls;
        for (const auto& call : host.callsOf(QStringLiteral("setMedia")))
            urls << call.arguments[QStringLiteral("URL")].toString();
        return urls;
    }

    // The status requests the device has answered.
    qsizetype statusPolls() const
    {
        const auto requests = device.requests();
        return std::count_if(requests.begin(), requests.end(), [](const peers::TunerControlRequest& request) {
            return !request.set && request.variable == "status";
        });
    }

    // As the window's App does when it closes: its scope ends first, then its tuners go.
    void closeWindow()
    {
        scope->end();
        player.tuners = nullptr;
        tuners.reset();
    }

    std::shared_ptr<glaze::Scope> scope = std::make_shared<glaze::Scope>(clock);
    peers::TunerControlPeer device;
    homerun::TunerEndpoints endpoints;
    std::unique_ptr<playback::WindowTuners> tuners;
    QStringList toasts;
    QStringList lines;
};

// A device that tunes but never finds a signal: the start waits its 10 s for one.
class SignalLessTunerTest : public TunerStreamTest {
protected:
    SignalLessTunerTest() : TunerStreamTest(neverASignal()) {}
};

TEST_F(TunerStreamTest, ATunerChannelPlaysItsLocalStreamAndStopOrSwitchingAwayFreesTheTuner)
{
    launch(QStringLiteral("hdhomerun://1050ABCD/ch5-3"));
    ASSERT_TRUE(drive([&] { return sentUrls().size() == 1; })) << toasts.join(u'\n').toStdString();
    const QString listen = sentUrls()[0];
    EXPECT_TRUE(listen.startsWith(QStringLiteral("rtp://127.0.0.1:"))) << listen.toStdString();
    EXPECT_EQ(device.targetOf(0), listen.toStdString());
    EXPECT_TRUE(device.lockOf(0).has_value());

    comm.stop();
    ASSERT_TRUE(drive([&] { return !device.lockOf(0).has_value(); }));
    EXPECT_EQ(device.targetOf(0), "none");

    launch(QStringLiteral("hdhomerun://1050ABCD/ch5-3"));
    ASSERT_TRUE(drive([&] { return sentUrls().size() == 2; }));
    // The port of the stream that ended may come again; two live streams never share one.
    launch(QStringLiteral("http://127.0.0.1:9/other.ts"));
    ASSERT_TRUE(drive([&] { return sentUrls().size() == 3; }));
    ASSERT_TRUE(drive([&] { return !device.lockOf(0).has_value(); }));
    EXPECT_TRUE(toasts.isEmpty()) << toasts.join(u'\n').toStdString();
}

TEST_F(TunerStreamTest, AClosingWindowFreesItsTuner)
{
    launch(QStringLiteral("hdhomerun://1050ABCD/ch5-3"));
    ASSERT_TRUE(drive([&] { return sentUrls().size() == 1; }));
    // The window does not wait on the device: it is gone while the device still reads nothing, and the freeing
    // finishes on its own once the device answers.
    device.hold(true);
    closeWindow();
    EXPECT_TRUE(device.lockOf(0).has_value());
    device.hold(false);
    EXPECT_TRUE(test::waitUntil([&] { return !device.lockOf(0).has_value(); }));
    homerun::ClosingReleases::process().waitForAll();
    EXPECT_EQ(device.targetOf(0), "none");
}

TEST_F(SignalLessTunerTest, SwitchingAwayDuringTheSignalWaitFreesTheTunerWithoutAWord)
{
    launch(QStringLiteral("hdhomerun://1050ABCD/ch5-3"));
    ASSERT_TRUE(drive([&] { return statusPolls() > 0; }));
    launch(QStringLiteral("http://127.0.0.1:9/other.ts"));
    ASSERT_TRUE(drive([&] { return !device.lockOf(0).has_value(); }));
    EXPECT_EQ(device.targetOf(0), "none");
    // Well past the signal wait's 10 s: the start that waited ended with its release.
    EXPECT_FALSE(drive([&] { return !toasts.isEmpty(); })) << toasts.join(u'\n').toStdString();
    EXPECT_EQ(sentUrls(), QStringList{QStringLiteral("http://127.0.0.1:9/other.ts")});
}

TEST_F(SignalLessTunerTest, ClosingTheWindowDuringTheSignalWaitEndsTheStartAtOnceWithoutALine)
{
    launch(QStringLiteral("hdhomerun://1050ABCD/ch5-3"));
    ASSERT_TRUE(drive([&] { return statusPolls() > 0; }));
    closeWindow();
    const qsizetype linesAtClose = lines.size();
    const qsizetype pollsAtClose = statusPolls();
    for (int second = 0; second < 15; ++second)
        test::settle(clock, 1000);
    EXPECT_EQ(lines.mid(linesAtClose), QStringList());
    EXPECT_TRUE(toasts.isEmpty()) << toasts.join(u'\n').toStdString();
    EXPECT_EQ(statusPolls(), pollsAtClose);
    EXPECT_TRUE(test::waitUntil([&] { return !device.lockOf(0).has_value(); }));
    homerun::ClosingReleases::process().waitForAll();
}

TEST_F(TunerStreamTest, ADeviceWhoseAddressBreaksTheRuleCountsAsUnknown)
{
    launch(QStringLiteral("hdhomerun://BADADD00/ch5-3"));
    ASSERT_TRUE(drive([&] { return !toasts.isEmpty(); }));
    EXPECT_EQ(toasts, QStringList{QStringLiteral(
                          "HDHomeRun device BADADD00 is not known yet: add it under Add Provider, HDHomeRun Tuner.")});
    EXPECT_TRUE(device.requests().empty());
    EXPECT_TRUE(sentUrls().isEmpty());
}

}  // namespace
}  // namespace korvid
