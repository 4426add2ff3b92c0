// Catch-up with the real player under Xvfb: a window's App on a fixed virtual clock in a zone of UTC+2 and its real
// host bridge with libVLC share one channel. Three 30 s rewinds of a channel with an archive end in one request of
// the stand-in Xtream panel's archive, for the UTC minute 90 s back, which the panel hands to the media origin.
#include "app/foundation/globals.h"
#include "app/playback/player_globals.h"
#include "app/playback/timeshift.h"
#include "app/shell/app.h"
#include "glaze/clock.h"
#include "glaze/guarded_task.h"
#include "glaze/linked_messenger.h"
#include "glaze/plugins/plugin_registry.h"
#include "glaze/preferences.h"
#include "host/player/mac_player_bridge.h"
#include "tests/peers/media_origin.h"
#include "tests/peers/xtream_panel.h"
#include "tests/support/local_zone.h"
#include "tests/support/test_environment.h"
#include "tests/support/channel_client_startup.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace korvid::test {
namespace {

// A 30 s rewind, whose answer (it acted) is not needed here.
QCoro::Task<> rewind(playback::PlaybackServices& window, XChannel channel, ProviderDetails source)
{
    co_await playback::rewindTimeshift(window, 30, std::move(channel), std::move(source));
}

TEST(CatchUpEndToEnd, ThreeRewindsReachThePanelsArchiveOnce)
{
    LocalZone zone("KVT-2");
    QTemporaryDir mediaDir;
    peers::MediaOrigin origin(mediaDir.path().toStdString());
    peers::XtreamPanelOptions options;
    options.mediaOrigin = origin.start();
    peers::XtreamPanel panel(options);
    const QString baseUrl = QString::fromStdString(panel.start());

    QWidget window;
    window.resize(640, 360);
    auto* videoHost = new QWidget(&window);
    videoHost->setGeometry(window.rect());
    auto* uiView = new QWidget(&window);
    uiView->setGeometry(window.rect());
    window.show();

    glaze::LinkedMessengers pipe;
    glaze::PreferencesStore hostDefaults(sandboxRoot() + QStringLiteral("/catch_up_e2e_host_defaults.json"));
    host::MacPlayerBridge bridge(host::PlayerBridgeSetup{&pipe.host(), videoHost, true, &hostDefaults, uiView});
    // 2026-06-01 21:09:15 local, 19:09:15 UTC.
    glaze::VirtualClock clock(QDateTime(QDate(2026, 6, 1), QTime(19, 9, 15), QTimeZone::utc()).toMSecsSinceEpoch());
    glaze::PluginRegistry plugins(uniquePreferencesPath());
    shell::AppOptions appOptions;
    appOptions.steps = std::make_unique<ChannelClientOnly>();
    appOptions.buildMainApp = [](shell::App&) {
        return new QWidget;
    };
    shell::App app(glaze::EngineContext{uiView, &pipe.app(), &clock, &plugins, 0}, std::move(appOptions));
    // The real player runs in real time; the app's own timers move only with its virtual clock.
    const auto advancing = [&clock](const std::function<bool()>& done) {
        return [&clock, done] {
            clock.advance(10);
            return done();
        };
    };
    ASSERT_TRUE(waitUntil(advancing([&] { return app.naCommModel() != nullptr; })));

    Provider provider;
    provider.details.name = QStringLiteral("Panel");
    provider.details.url = baseUrl;
    provider.details.username = QString::fromStdString(options.account.username);
    provider.details.password = QString::fromStdString(options.account.password);
    app.globals().pds.insertOrAssign(provider.details.name, provider);
    XChannel channel;
    channel.name = QStringLiteral("Origin Live");
    channel.streamId = 1;
    channel.tvArchive = 1;
    channel.tvArchiveDuration = 2;
    app.globals().p.chans[QStringLiteral("Panel")][QStringLiteral("1")] = {channel};

    for (int press = 0; press < 3; ++press) {
        glaze::startGuarded(rewind(app.playback(), channel, provider.details),
                            [](const QString& text, std::exception_ptr) { ADD_FAILURE() << text.toStdString(); });
        ASSERT_TRUE(waitUntil([&] { return app.playerGlobals().timeshift.timeshiftModeActive; }));
        clock.advance(100);
    }
    const std::string archivePath =
        "/timeshift/" + options.account.username + "/" + options.account.password + "/61/2026-06-01:19-07/1.ts";
    const auto archiveRequests = [&] {
        int count = 0;
        for (const peers::PeerRequest& request : panel.requests())
            count += request.path.rfind("/timeshift/", 0) == 0 ? 1 : 0;
        return count;
    };
    ASSERT_TRUE(waitUntil(advancing([&] { return archiveRequests() > 0; }), 30000)) << "the player asked nothing";
    // Let a second request, if one were made, arrive.
    waitUntil(advancing([] { return false; }), 2000);
    const std::vector<peers::PeerRequest> requests = panel.requests();
    ASSERT_EQ(archiveRequests(), 1);
    const auto archive = std::find_if(requests.begin(), requests.end(), [](const peers::PeerRequest& request) {
        return request.path.rfind("/timeshift/", 0) == 0;
    });
    EXPECT_EQ(archive->path, archivePath);
    EXPECT_EQ(archive->status, 302) << "the panel hands the archive to the media origin";
}

}  // namespace
}  // namespace korvid::test
