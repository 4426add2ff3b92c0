#pragma once

#include "tests/plex_playback/plex_playback_window.h"

#include <nlohmann/json.hpp>

namespace korvid::plex::test {

inline const char* const kLiveEpg = "tv.epg.example:1";
inline const char* const kGridPath = "/tv.epg.example:1/grid";
inline const char* const kSessionsPath = "/status/sessions/background";

// A Plex playback window whose media server has live TV: one DVR ("dvr-1", key "1") with three channels
// ("ch-<i>", identifier "<i>.1"), a guide with a programme on air (rating key "777", 30 minutes, begun 10 minutes
// ago) and tunes that answer with their session at once. The account lists the server.
struct PlexLiveWindow : PlexPlaybackWindow {
    QStringList lines;

    PlexLiveWindow()
    {
        globals.logger().setLineSink([this](const QString& line) { lines << line; });
        using peers::PlexLiveTvRoutes;
        media.setReply("/", PlexLiveTvRoutes::rootJson());
        media.setReply("/livetv/dvrs", PlexLiveTvRoutes::dvrsJson("dvr-1", "1", kLiveEpg));
        media.setReply("/livetv/dvrs/1/channels", PlexLiveTvRoutes::channelsJson(3));
        media.setReply(std::string("/") + kLiveEpg + "/lineups/dvr/channels", PlexLiveTvRoutes::lineupJson(3));
        const qint64 nowS = clock.nowMs() / 1000;
        setGuide(nlohmann::ordered_json::array({{{"title", "Evening News"},
                                                 {"ratingKey", "777"},
                                                 {"start", nowS - 600},
                                                 {"end", nowS + 1200},
                                                 {"channelIdentifier", "2.1"}}}));
        media.liveTv().setTuneReply(PlexLiveTvRoutes::TuneReply::sessionVideo);
        account.setReply("/api/v2/resources", devices({"server-1"}).dump());
    }

    void setGuide(const nlohmann::ordered_json& programs)
    {
        media.setReply(kGridPath, nlohmann::ordered_json{{"MediaContainer", {{"Metadata", programs}}}}.dump());
    }

    // The account's servers, each reached at the media stand-in over a local connection.
    nlohmann::ordered_json devices(const std::vector<std::string>& ids) const
    {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const std::string& id : ids)
            list.push_back({{"name", "Server " + id},
                            {"clientIdentifier", id},
                            {"provides", "server"},
                            {"owned", true},
                            {"connections", {{{"uri", media.baseUrl()}, {"local", true}}}}});
        return list;
    }

    static PlexChannel channel(int number)
    {
        PlexChannel made;
        made.id = QString::number(number);
        made.key = QStringLiteral("ch-%1").arg(number);
        made.channelIdentifier = QStringLiteral("%1.1").arg(number);
        made.channelGridKey = QStringLiteral("grid-%1").arg(number);
        made.title = QStringLiteral("Channel %1").arg(number);
        made.thumb = QStringLiteral("/thumb/%1.png").arg(number);
        return made;
    }

    PlexStream tune(const PlexChannel& tuned)
    {
        std::optional<PlexStream> stream;
        korvid::test::start([](std::shared_ptr<PlexService> held, PlexServer on, PlexChannel channel,
                               std::optional<PlexStream>& into) -> QCoro::Task<> {
            into = co_await held->repository().liveTv().playChannel(on, channel, QStringLiteral("dvr-1"));
        }(service, *server, tuned, stream));
        EXPECT_TRUE(pump([&] { return stream.has_value(); }));
        return stream.value_or(PlexStream{});
    }

    // Tunes and plays the channel as the live-TV page does; returns once its keep-alive runs.
    PlexStream play(const PlexChannel& tuned, const QString& providerName = QStringLiteral("Office Live"))
    {
        PlexStream stream = tune(tuned);
        const qsizetype launches = sentUrls().size();
        korvid::test::start(live.play(tuned, QStringLiteral("dvr-1"), providerName, *server, service, stream));
        EXPECT_TRUE(pump([&] { return sentUrls().size() > launches && live.keepAlive().running(); }));
        return stream;
    }

    // Background-session GETs without the client's identification headers: the keep-alive's pings.
    std::vector<peers::PeerRequest> keepAliveGets() const
    {
        std::vector<peers::PeerRequest> pings;
        for (const peers::PeerRequest& request : media.requests()) {
            if (request.path == kSessionsPath && request.header("X-Plex-Client-Identifier").empty())
                pings.push_back(request);
        }
        return pings;
    }

    bool logged(const QString& text) const { return !lines.filter(text).isEmpty(); }
};

}  // namespace korvid::plex::test
