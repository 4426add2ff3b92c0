// The track dialogs over real playback under Xvfb: a window's real App and its real host bridge with libVLC share
// one channel and play the media origin's file with two audio tracks and a subtitle track. The dialogs open as the
// control sheet's track buttons open them, and X keys (XTEST) drive them: Down and Return choose the second audio
// track, then the subtitle track, then "Turn off subtitles"; after each choice the host's track lists mark what the
// player uses. Screenshots of both dialogs over the video are kept.
#include "app/foundation/globals.h"
#include "app/overlays/audio_selection_dialog.h"
#include "app/overlays/cc_selection_dialog.h"
#include "app/playback/player_globals.h"
#include "app/playback/video_control.h"
#include "app/shell/app.h"
#include "app/playback/native_app_communication.h"
#include "app/shell/track_dialog_inputs.h"
#include "glaze/clock.h"
#include "glaze/guarded_task.h"
#include "glaze/linked_messenger.h"
#include "glaze/plugins/plugin_registry.h"
#include "glaze/preferences.h"
#include "glaze/ui/navigator.h"
#include "glaze/ui/ui_kit.h"
#include "host/player/mac_player_bridge.h"
#include "tests/e2e/x_keyboard.h"
#include "tests/peers/media_origin.h"
#include "tests/support/test_environment.h"
#include "tests/support/channel_client_startup.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace korvid::test {
namespace {

using namespace keys;

// The host's "selected" marks of one kind of track, in list order.
std::vector<bool> selectedTracks(shell::App& app, const char16_t* kind)
{
    const glaze::MethodReply reply = runTask(app.channel().call(QStringLiteral("getTracksInfo")));
    std::vector<bool> flags;
    for (const glaze::Value& track : reply.result[QString::fromUtf16(kind)].list())
        flags.push_back(track[QStringLiteral("selected")].toBool());
    return flags;
}

TEST(TrackDialogsEndToEnd, KeysChooseTheSecondAudioTrackThenTurnSubtitlesOff)
{
    // Test machines have no sound card: ALSA's null device gives libVLC an audio output.
    QFile asoundrc(QDir::homePath() + QStringLiteral("/.asoundrc"));
    if (!asoundrc.exists() && QDir().mkpath(QDir::homePath()) && asoundrc.open(QIODevice::WriteOnly))
        asoundrc.write("pcm.!default { type null }\nctl.!default { type hw card 0 }\n");

    QTemporaryDir mediaDir;
    peers::MediaOrigin origin(mediaDir.path().toStdString());
    origin.start();

    QWidget window;
    window.setWindowTitle(QStringLiteral("Korvid tracks"));
    window.resize(960, 540);
    auto* videoHost = new QWidget(&window);
    videoHost->setGeometry(window.rect());
    auto* uiView = new QWidget(&window);
    uiView->setAttribute(Qt::WA_TranslucentBackground);
    uiView->setGeometry(window.rect());
    uiView->raise();
    window.show();

    glaze::LinkedMessengers pipe;
    glaze::PreferencesStore hostDefaults(sandboxRoot() + QStringLiteral("/track_dialogs_e2e_host_defaults.json"));
    host::MacPlayerBridge bridge(host::PlayerBridgeSetup{&pipe.host(), videoHost, true, &hostDefaults, uiView});
    glaze::SystemClock clock;
    glaze::PluginRegistry plugins(uniquePreferencesPath());
    shell::AppOptions appOptions;
    appOptions.steps = std::make_unique<ChannelClientOnly>();
    appOptions.buildMainApp = [](shell::App&) {
        auto* root = new QWidget;
        root->setAttribute(Qt::WA_TranslucentBackground);
        return root;
    };
    shell::App app(glaze::EngineContext{uiView, &pipe.app(), &clock, &plugins, 0}, std::move(appOptions));
    ASSERT_TRUE(waitUntil([&] { return app.naCommModel() != nullptr && app.mainAppRunning(); }));
    glaze::Navigator& navigator = glaze::UiKit::of(uiView)->navigator();

    glaze::startGuarded(
        playback::launchVideoURLAndPopContext(app.playback(), QString::fromStdString(origin.url("/tracks.mkv")), false,
                                              ProviderDetails{}),
        [](const QString& text, std::exception_ptr) { ADD_FAILURE() << text.toStdString(); });
    const auto countOf = [&](const char* type) {
        int count = 0;
        for (const glaze::Value& track : app.playerGlobals().tracksInfo)
            count += track[QStringLiteral("type")].toString() == QLatin1String(type) ? 1 : 0;
        return count;
    };
    ASSERT_TRUE(waitUntil([&] { return countOf("audio") == 2 && countOf("text") == 1; }, 30000))
        << "the host reported no track lists";
    EXPECT_TRUE(waitUntil([&] {
        return selectedTracks(app, u"audioTracks") == std::vector<bool>{true, false};
    })) << "the player does not start on the first audio track";

    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(x));
    XKeyboard keyboard(x);
    ASSERT_TRUE(keyboard.isAvailable()) << "the X server has no XTEST";
    keyboard.focus(static_cast<xcb_window_t>(window.winId()));
    auto pause = [](int ms) {
        waitUntil([] { return false; }, ms);
    };
    auto dialogOpen = [&] {
        return navigator.depth() > 1;
    };
    QDir().mkpath(QStringLiteral(E2E_ARTIFACT_DIR));

    overlays::AudioSelectionDialog::open(navigator, shell::trackDialogInputs(app, true));
    ASSERT_TRUE(waitUntil([&] {
        return QApplication::focusWidget() && QApplication::focusWidget()->objectName() == u"AudioSelectionDialog";
    })) << "the audio dialog has no focus";
    pause(800);
    window.grab().save(QStringLiteral(E2E_ARTIFACT_DIR "/track_dialog_audio.png"));
    keyboard.tap(kDown);
    pause(300);
    keyboard.tap(kReturn);
    ASSERT_TRUE(waitUntil([&] { return !dialogOpen(); }, 5000)) << "Return did not close the audio dialog";
    EXPECT_TRUE(waitUntil(
        [&] {
            return selectedTracks(app, u"audioTracks") == std::vector<bool>{false, true};
        },
        5000))
        << "the player does not use the second audio track";

    overlays::CCSelectionDialog::open(navigator, shell::trackDialogInputs(app, false));
    ASSERT_TRUE(waitUntil([&] { return dialogOpen(); }));
    pause(300);
    keyboard.tap(kDown);
    pause(300);
    keyboard.tap(kReturn);
    ASSERT_TRUE(waitUntil([&] { return !dialogOpen(); }, 5000));
    EXPECT_TRUE(waitUntil([&] { return selectedTracks(app, u"subtitleTracks") == std::vector<bool>{true}; }, 5000))
        << "the subtitle track was not chosen";

    overlays::CCSelectionDialog::open(navigator, shell::trackDialogInputs(app, false));
    ASSERT_TRUE(waitUntil([&] { return dialogOpen(); }));
    pause(800);
    window.grab().save(QStringLiteral(E2E_ARTIFACT_DIR "/track_dialog_subtitles.png"));
    keyboard.tap(kReturn);  // "Turn off subtitles", the first row
    ASSERT_TRUE(waitUntil([&] { return !dialogOpen(); }, 5000));
    EXPECT_TRUE(waitUntil([&] { return selectedTracks(app, u"subtitleTracks") == std::vector<bool>{false}; }, 5000))
        << "subtitles were not turned off";

    // Escape closes without sending anything.
    overlays::AudioSelectionDialog::open(navigator, shell::trackDialogInputs(app, true));
    ASSERT_TRUE(waitUntil([&] { return dialogOpen(); }));
    pause(300);
    keyboard.tap(kEscape);
    ASSERT_TRUE(waitUntil([&] { return !dialogOpen(); }, 5000));
    EXPECT_EQ(selectedTracks(app, u"audioTracks"), (std::vector<bool>{false, true}));
    xcb_disconnect(x);
}

}  // namespace
}  // namespace korvid::test
