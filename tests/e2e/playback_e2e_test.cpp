// Playback end to end under Xvfb: a window's real App and its real host bridge with libVLC share one channel; the
// stand-in Xtream panel hands out the media origin's live TS and MP4. The test loads the panel's catalogue into the
// window's app, launches a channel and then a movie the way the browser does, and checks that each plays with a
// painted picture (saved as screenshots), that the histories hold both, and that a file with two audio tracks
// lists them by position and switches to the second.
#include "app/foundation/globals.h"
#include "app/playback/player_globals.h"
#include "app/playback/video_control.h"
#include "app/shell/app.h"
#include "app/shell/native_app_communication.h"
#include "glaze/clock.h"
#include "glaze/guarded_task.h"
#include "glaze/linked_messenger.h"
#include "glaze/plugins/plugin_registry.h"
#include "glaze/preferences.h"
#include "host/player/mac_player_bridge.h"
#include "tests/peers/media_origin.h"
#include "tests/peers/xtream_panel.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace korvid::test {
namespace {

class ChannelClientOnly final : public shell::StartupSteps {
public:
    QCoro::Task<> initializeApp(shell::App& app) override
    {
        app.createNativeAppCommunication();
        co_return;
    }
    void startMonitoring(shell::App&) override {}
};

// The share of sampled pixels that show one of the test pattern's two colours.
double patternShare(const QImage& frame)
{
    if (frame.isNull())
        return 0;
    auto near = [](QRgb pixel, unsigned colour) {
        return std::abs(qRed(pixel) - static_cast<int>(colour >> 16 & 0xff)) +
                   std::abs(qGreen(pixel) - static_cast<int>(colour >> 8 & 0xff)) +
                   std::abs(qBlue(pixel) - static_cast<int>(colour & 0xff)) <
               90;
    };
    long hits = 0;
    long total = 0;
    for (int y = 5; y < frame.height(); y += 10) {
        for (int x = 5; x < frame.width(); x += 10) {
            const QRgb pixel = frame.pixel(x, y);
            ++total;
            if (near(pixel, peers::MediaOrigin::kTestPatternLeft) || near(pixel, peers::MediaOrigin::kTestPatternRight))
                ++hits;
        }
    }
    return total ? static_cast<double>(hits) / static_cast<double>(total) : 0;
}

void start(QCoro::Task<> task)
{
    glaze::startGuarded(std::move(task),
                        [](const QString& text, std::exception_ptr) { ADD_FAILURE() << text.toStdString(); });
}

TEST(PlaybackEndToEnd, ChannelThenMovieThenAudioTracks)
{
    // Test machines have no sound card: ALSA's null device gives libVLC an audio output.
    QFile asoundrc(QDir::homePath() + QStringLiteral("/.asoundrc"));
    if (!asoundrc.exists() && QDir().mkpath(QDir::homePath()) && asoundrc.open(QIODevice::WriteOnly))
        asoundrc.write("pcm.!default { type null }\nctl.!default { type hw card 0 }\n");

    QTemporaryDir mediaDir;
    peers::MediaOrigin origin(mediaDir.path().toStdString());
    peers::XtreamPanelOptions options;
    options.sizes.channels = 3;
    options.sizes.categories = 1;
    options.mediaOrigin = origin.start();
    peers::XtreamPanel panel(options);
    const QString baseUrl = QString::fromStdString(panel.start());

    QWidget window;
    window.resize(640, 360);
    auto* videoHost = new QWidget(&window);
    videoHost->setGeometry(window.rect());
    auto* uiView = new QWidget(&window);
    uiView->setAttribute(Qt::WA_TranslucentBackground);
    uiView->setGeometry(window.rect());
    uiView->raise();
    window.show();

    glaze::LinkedMessengers pipe;
    glaze::PreferencesStore hostDefaults(sandboxRoot() + QStringLiteral("/playback_e2e_host_defaults.json"));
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
    ASSERT_TRUE(waitUntil([&] { return app.naCommModel() != nullptr; }));
    shell::NativeAppCommunication& comm = *app.naCommModel();
    int playingStarts = 0;
    QObject::connect(&comm, &shell::NativeAppCommunication::isPlayingChanged, [&](bool playing) {
        if (playing)
            ++playingStarts;
    });

    // The panel's catalogue, as the catalogue load leaves it in the window's app.
    Globals& globals = app.globals();
    Provider provider;
    provider.details.name = QStringLiteral("Panel");
    provider.details.url = baseUrl;
    provider.details.username = QString::fromStdString(options.account.username);
    provider.details.password = QString::fromStdString(options.account.password);
    provider.details.hls = false;
    globals.pds.insertOrAssign(QStringLiteral("Panel"), provider);
    XChannel channel;
    channel.name = QStringLiteral("Origin Live");
    channel.streamId = 1;
    channel.categoryId = QStringLiteral("1");
    globals.p.chans[QStringLiteral("Panel")][QStringLiteral("1")] = {channel};
    XStream movie;
    movie.name = QStringLiteral("Origin Movie (2024)");
    movie.streamId = QStringLiteral("5");
    movie.streamType = QStringLiteral("movie");
    movie.containerExtension = QStringLiteral("mp4");
    globals.p.vodStreams[QStringLiteral("Panel")][QStringLiteral("1")] = {movie};

    QDir().mkpath(QStringLiteral(E2E_ARTIFACT_DIR));
    start(playback::launchVideo(app, QStringLiteral("Panel"), channel, QStringLiteral("1")));
    ASSERT_TRUE(waitUntil([&] { return playingStarts >= 1; }, 30000)) << "the channel did not reach Playing";
    ASSERT_TRUE(waitUntil([&] { return patternShare(videoHost->grab().toImage()) > 0.5; }, 15000))
        << "no painted frame of the channel";
    videoHost->grab().save(QStringLiteral(E2E_ARTIFACT_DIR "/playback_live.png"));

    start(playback::launchVideoStream(app, QStringLiteral("Panel"), movie));
    ASSERT_TRUE(waitUntil([&] { return playingStarts >= 2 && globals.currentUrl.contains(u"/movie/"); }, 30000))
        << "the movie did not reach Playing";
    ASSERT_TRUE(waitUntil([&] { return patternShare(videoHost->grab().toImage()) > 0.5; }, 15000))
        << "no painted frame of the movie";
    videoHost->grab().save(QStringLiteral(E2E_ARTIFACT_DIR "/playback_movie.png"));

    const QJsonArray channels =
        QJsonDocument::fromJson(globals.prefs().getString(QStringLiteral("channel_history_full")).toUtf8()).array();
    const QJsonArray streams =
        QJsonDocument::fromJson(globals.prefs().getString(QStringLiteral("stream_history_full")).toUtf8()).array();
    ASSERT_EQ(channels.size(), 1);
    EXPECT_EQ(channels[0][QStringLiteral("x")][QStringLiteral("name")].toString(), channel.name);
    ASSERT_EQ(streams.size(), 1);
    EXPECT_EQ(streams[0][QStringLiteral("x")][QStringLiteral("name")].toString(), movie.name);

    // Two audio tracks: listed by position, and the second selected by its position.
    const glaze::ValueList& tracks = app.playerGlobals().tracksInfo;
    const auto audioIds = [&] {
        std::vector<qint64> ids;
        for (const glaze::Value& track : tracks) {
            if (track[QStringLiteral("type")].toString() == u"audio")
                ids.push_back(track[QStringLiteral("id")].toInt());
        }
        return ids;
    };
    start(playback::launchVideoURLAndPopContext(app, QString::fromStdString(origin.url("/tracks.mkv")), false,
                                                provider.details));
    ASSERT_TRUE(waitUntil([&] { return playingStarts >= 3 && audioIds().size() == 2; }, 30000)) << "no track lists";
    EXPECT_EQ(audioIds(), (std::vector<qint64>{0, 1}));
    // The channel reports no selected track: the host taking the call by position is what can be seen here.
    const glaze::MethodReply selected =
        runTask(app.channel().call(QStringLiteral("setAudioTrack"), glaze::ValueMap{{QStringLiteral("index"), 1}}));
    EXPECT_TRUE(selected.isSuccess());
}

}  // namespace
}  // namespace korvid::test
