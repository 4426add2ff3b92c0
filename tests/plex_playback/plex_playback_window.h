#pragma once

#include "app/foundation/log/credential_mask.h"
#include "app/plex_client/plex_playback_tracker.h"
#include "app/plex_client/plex_service.h"
#include "app/plex_playback/plex_live_controller.h"
#include "app/plex_playback/plex_vod_controller.h"
#include "app/plex_playback/plex_window_hooks.h"
#include "tests/peers/plex_peers.h"
#include "tests/playback/playback_window.h"
#include "tests/support/test_environment.h"

#include <QElapsedTimer>
#include <QUrl>

namespace korvid::plex::test {

inline const QString kAccountToken = QStringLiteral("account-secret-token-9");

// A playback window (FakeHost, virtual clock, UI kit) with the window's Plex tracker, VOD and live-TV controllers and
// playback control's Plex hooks over them, a signed-in account (its service a stand-in) and one media server
// stand-in reached over a local connection.
struct PlexPlaybackWindow : korvid::test::PlaybackWindow {
    CredentialMask mask;
    peers::PlexAccountService account;
    const std::string accountUrl = account.start();  // before the controllers copy the context
    peers::PlexMediaServer media;
    PlexPlaybackTracker tracker{globals.logger(), clock, trackerHost(player)};
    PlexVodController controller{services, tracker, plexContext()};
    PlexLiveTvPlaybackController live{services, tracker, plexContext()};
    std::shared_ptr<PlexServer> server = std::make_shared<PlexServer>();
    std::shared_ptr<PlexService> service;

    PlexPlaybackWindow()
    {
        media.start();
        prefs.setString(QStringLiteral("plex.auth.token"), kAccountToken);
        service = PlexService::bootstrap(plexContext());
        server->name = QStringLiteral("Office");
        server->clientIdentifier = QStringLiteral("server-1");
        server->owned = true;
        PlexConnection connection;
        connection.uri = QUrl(QString::fromStdString(media.baseUrl()));
        connection.protocol = connection.uri.scheme();
        connection.address = connection.uri.host();
        connection.port = QString::number(connection.uri.port());
        connection.local = true;
        server->connections = {connection};
        player.plex = plexHooks(services, tracker, controller, live, plexContext());
    }

    PlexContext plexContext()
    {
        PlexContext made{scope, prefs, globals.logger(), &mask};
        made.config.accountService = QUrl(QString::fromStdString(accountUrl));
        return made;
    }

    // Waits for `done` while work on the stand-ins goes on. Virtual time follows real time, never ahead of it, so
    // the short waits of a launch pass while a request's time-out never runs out before the stand-in could answer.
    bool pump(const std::function<bool()>& done)
    {
        QElapsedTimer real;
        real.start();
        qint64 followed = 0;
        return korvid::test::waitUntil(
            [&] {
                if (const qint64 elapsed = real.elapsed(); elapsed > followed) {
                    clock.advance(elapsed - followed);
                    followed = elapsed;
                }
                return done();
            },
            20'000);
    }

    QStringList sentUrls() const
    {
        QStringList urls;
        for (const auto& call : host.callsOf(QStringLiteral("setMedia")))
            urls << call.arguments[QStringLiteral("URL")].toString();
        return urls;
    }

    // An item of this server with one part.
    PlexItem item(const Json& fields) const
    {
        Json json = fields;
        json["Media"] = Json::array({Json{{"Part", Json::array({Json{{"key", "/library/parts/1/file.mp4"}}})}}});
        return PlexItem::fromJson(json, server);
    }
};

}  // namespace korvid::plex::test
