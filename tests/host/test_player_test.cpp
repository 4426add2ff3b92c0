// The stand-alone test player, driven by keys and its button (offscreen), and the channel manager.
#include "host/player/native_vlc_factory.h"
#include "host/test_player/vlc_channel_manager.h"
#include "host/test_player/view_controller.h"
#include "tests/peers/media_origin.h"
#include "tests/player/player_window.h"
#include "tests/support/test_environment.h"

#include "glaze/clock.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

namespace korvid::test {
namespace {

using host::ViewController;

// Drives the test player's controller with clicks and key presses while media comes from a local
// origin, and checks the channel manager against a player of its own. The fixture shows a
// controller built on a virtual clock, so the stall checks and the reconnection delay pass only
// when a test advances it. Playback, status changes and audio run in real time and have to be
// waited for. A test calls play(), waits for the "Playing" status and only then sends keys or
// reads the player.
class TestPlayerFixture : public testing::Test {
protected:
    TestPlayerFixture()
    {
        // No sound card here: ALSA's null device gives the player an audio output to mute and turn.
        QFile asoundrc(QDir::homePath() + QStringLiteral("/.asoundrc"));
        // An existing file is left as it is. The folder is made first because opening a file for
        // writing does not create missing folders.
        if (!asoundrc.exists() && QDir().mkpath(QDir::homePath()) && asoundrc.open(QIODevice::WriteOnly))
            asoundrc.write("pcm.!default { type null }\nctl.!default { type hw card 0 }\n");
        controller = std::make_unique<ViewController>(clock, nullptr);
        controller->resize(640, 480);
        controller->show();
    }

    [[nodiscard]] QString status() const { return controller->statusLabel()->text(); }

    // Returns right after the click, before the stream is open. The button is a toggle, so calling
    // this while something plays would stop it instead.
    void play(const std::string& path)
    {
        controller->urlField()->setText(QString::fromStdString(mediaOrigin().url(path)));
        QTest::mouseClick(controller->playButton(), Qt::LeftButton);
    }

    // Declared before the controller that is given it, so it is built first and destroyed last.
    glaze::VirtualClock clock;
    std::unique_ptr<ViewController> controller;
};

TEST_F(TestPlayerFixture, RefusesBlankAndBadAddresses)
{
    controller->urlField()->setText(QStringLiteral("   \t "));
    QTest::mouseClick(controller->playButton(), Qt::LeftButton);
    EXPECT_EQ(status(), u"Please enter a URL");
    // One text without a scheme and two well-formed addresses whose schemes the player does not
    // take; all three get the same message.
    for (const char* bad : {"not an address", "file:///etc/passwd", "smb://server/share"}) {
        controller->urlField()->setText(QString::fromUtf8(bad));
        QTest::mouseClick(controller->playButton(), Qt::LeftButton);
        EXPECT_EQ(status(), u"Invalid URL") << bad;
    }
    // A refused address must not leave the button offering "Stop" for something that never
    // started.
    EXPECT_EQ(controller->playButton()->text(), u"Play");
}

TEST_F(TestPlayerFixture, OneButtonTogglesPlayAndStop)
{
    play("/movie.mp4");
    // The label changes with the click itself, while the status follows the stream and needs
    // waiting for.
    EXPECT_EQ(controller->playButton()->text(), u"Stop");
    ASSERT_TRUE(waitUntil([&] { return status() == u"Playing"; }, 20000)) << status().toStdString();
    QTest::mouseClick(controller->playButton(), Qt::LeftButton);
    EXPECT_EQ(controller->playButton()->text(), u"Play");
    EXPECT_TRUE(waitUntil([&] { return status() == u"Stopped"; }));
    // The address is not entered again: the one still in the field is played.
    QTest::mouseClick(controller->playButton(), Qt::LeftButton);
    EXPECT_EQ(controller->playButton()->text(), u"Stop");
    EXPECT_TRUE(waitUntil([&] { return status() == u"Playing"; }, 20000));
}

TEST_F(TestPlayerFixture, KeysChangeRateMuteTimeAndVolume)
{
    play("/movie.mp4");
    // The volume is dereferenced further down, so it must be present, not just the status right.
    ASSERT_TRUE(waitUntil([&] { return status() == u"Playing" && controller->mediaPlayer().volume(); }, 20000));
    host::VlcPlayer& player = controller->mediaPlayer();
    const float rate = player.rate();
    // Each J takes 0.25 off the rate and L puts 0.25 back: from 1.0, three J give 0.25 and one L
    // then gives 0.5.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(controller.get(), Qt::Key_J);
    EXPECT_FLOAT_EQ(player.rate(), rate - 0.75F);
    QTest::keyClick(controller.get(), Qt::Key_L);
    EXPECT_FLOAT_EQ(player.rate(), rate - 0.5F);

    const bool muted = player.isMuted();
    QTest::keyClick(controller.get(), Qt::Key_M);
    EXPECT_TRUE(waitUntil([&] { return player.isMuted() != muted; }));

    // Going down first leaves room for the step back up even if the level starts at its top.
    const int volume = *player.volume();
    QTest::keyClick(controller.get(), Qt::Key_Down);
    EXPECT_TRUE(waitUntil([&] { return player.volume() == volume - ViewController::kVolumeStep; }));
    QTest::keyClick(controller.get(), Qt::Key_Up);
    EXPECT_TRUE(waitUntil([&] { return player.volume() == volume; }));

    // Time runs on while the test waits, so both jumps are checked against bounds and not exact
    // positions.
    const std::int64_t before = player.timeMs();
    QTest::keyClick(controller.get(), Qt::Key_Right);
    EXPECT_TRUE(waitUntil([&] { return player.timeMs() >= before + 8000; }, 20000)) << player.timeMs();
    const std::int64_t after = player.timeMs();
    QTest::keyClick(controller.get(), Qt::Key_Left);
    EXPECT_TRUE(waitUntil([&] { return player.timeMs() <= after - 5000; }, 20000)) << player.timeMs();
}

TEST_F(TestPlayerFixture, AStalledStreamIsOpenedAgainOneSecondAfterTheCheckThatFindsIt)
{
    // The count may already include earlier requests, so later checks are relative to this value.
    const int requestsBefore = mediaOrigin().stallAfterRequests();
    play("/stall_after.ts");
    ASSERT_TRUE(waitUntil([&] { return status() == u"Playing"; }, 20000)) << status().toStdString();
    // The origin's three seconds run out; the player stays open with its time standing still.
    std::int64_t seen = -1;
    ASSERT_TRUE(waitUntil(
        [&] {
            // Needs the same non-zero time as on the previous poll and again 1.5 s later. With
            // seen starting at -1 the first poll cannot succeed, so a single slow moment is not
            // taken for a stall.
            const std::int64_t now = controller->mediaPlayer().timeMs();
            const bool still = now == seen && now > 0;
            seen = now;
            QTest::qWait(1500);
            return still && controller->mediaPlayer().timeMs() == now;
        },
        30000));
    // The player still reports that it is playing; only its unmoving time gives the stall away.
    ASSERT_TRUE(controller->mediaPlayer().isPlaying());
    EXPECT_EQ(mediaOrigin().stallAfterRequests(), requestsBefore + 1);
    // The first check finds exactly 10 s since the last time report: not more than 10 s, so nothing yet.
    clock.advance(ViewController::kStallCheckIntervalMs);
    EXPECT_FALSE(controller->isReconnecting());
    // The second finds 20 s: one reconnection, 1.0 s later.
    clock.advance(ViewController::kStallCheckIntervalMs);
    EXPECT_TRUE(controller->isReconnecting());
    clock.advance(ViewController::kReconnectDelayMs - 1);
    // Virtual time stands still here. The real wait gives a request sent too early the chance to
    // reach the origin and be counted.
    QTest::qWait(300);
    EXPECT_EQ(mediaOrigin().stallAfterRequests(), requestsBefore + 1);
    // The last millisecond ends the delay: the flag clears at once, but the new request travels in
    // real time.
    clock.advance(1);
    EXPECT_FALSE(controller->isReconnecting());
    EXPECT_TRUE(waitUntil([&] { return mediaOrigin().stallAfterRequests() == requestsBefore + 2; }, 10000));
}

TEST(VLCChannelManager, ReportsPlayingOnlyWhilePlaying)
{
    const std::unique_ptr<host::VlcPlayer> player =
        host::NativeVLCFactory::makeMediaPlayer(QStringLiteral("Korvid"), false);
    host::VLCChannelManager manager(*player);
    EXPECT_FALSE(manager.isPlaying());
    ASSERT_TRUE(player->setMedia(QString::fromStdString(mediaOrigin().url("/movie.mp4")), {}));
    player->play();
    ASSERT_TRUE(waitUntil([&] { return manager.isPlaying(); }, 20000));
    player->pause();
    EXPECT_TRUE(waitUntil([&] { return !manager.isPlaying(); }));
    // Playing again makes the stop below a change from playing, not from paused.
    player->play();
    ASSERT_TRUE(waitUntil([&] { return manager.isPlaying(); }, 20000));
    player->stop();
    EXPECT_TRUE(waitUntil([&] { return !manager.isPlaying(); }));
}

}  // namespace
}  // namespace korvid::test
