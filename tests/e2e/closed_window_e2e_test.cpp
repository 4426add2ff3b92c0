// Two windows of the real korvid under a private X server, driven by XTEST keys: the first plays a channel of the
// stand-in panel; Ctrl+N opens a second, where each row starts work against a stand-in that holds its reply (the
// panel, a Plex account service and media server, a tuner), or work on the pool that runs long (a source's removal).
// The second window is closed while that work waits, then the reply comes (or the wait it was in runs out). The first
// window plays on, the program runs on (in the sanitizer build a touch of the closed window's freed state aborts
// it) and ends cleanly at Ctrl+Q, and nothing the waiting work would have printed for the closed window appears
// after its close.
#include "tests/e2e/frame_samples.h"
#include "tests/e2e/key_driven_test.h"
#include "tests/e2e/panel_stand_ins.h"
#include "tests/e2e/plex_stand_ins.h"
#include "tests/e2e/plex_wizard_keys.h"
#include "tests/e2e/source_preferences.h"
#include "tests/peers/catalogue_generator.h"
#include "tests/peers/http_origin.h"
#include "tests/peers/playlist_host.h"
#include "tests/peers/tuner_control_peer.h"
#include "tests/peers/tuner_web_peer.h"
#include "tests/support/case_names.h"
#include "tests/support/flat_png.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QUrl>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <iostream>
#include <memory>

namespace {

using namespace korvid::test::keys;
using korvid::peers::MediaOrigin;
using korvid::test::KorvidSession;
using korvid::test::PanelStandIns;

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 720;
// The panel's sources in the source column: its TV, Movies and Series buttons; a row's own source (named to
// sort after it) or Plex server comes after.
constexpr int kMoviesButton = 1;
constexpr int kSeriesButton = 2;
constexpr int kRowSourceButton = 3;
constexpr std::uint32_t kKeyF = 0x0066;
constexpr std::uint32_t kKeyX = 0x0078;
const QString kAccountToken = QStringLiteral("closed-window-account-token");
const QString kRemotePassword = QStringLiteral("closed-window-remote");

// What one row adds to the first window's setup, how it starts its work in the second window (which has the keys),
// how the test sees that the work waits, and how its reply comes. `unsaid` holds texts the waiting work prints when
// it goes on: none may appear after the close.
struct Path {
    QList<QJsonObject> sources;
    QJsonObject settings;
    std::function<void(QProcessEnvironment&)> environment = [](QProcessEnvironment&) {
    };
    std::function<bool(KorvidSession&)> start;
    std::function<bool()> waiting;
    std::function<void()> letReplyCome;
    std::function<bool()> replied;
    QStringList unsaid;
    std::shared_ptr<void> standIns;  // the row's own stand-ins
    bool panelGuide = false;         // the panel's source loads its guide
};

korvid::peers::PeerFaults held()
{
    korvid::peers::PeerFaults faults;
    faults.held = true;
    return faults;
}

// Whether the stand-in holds a request of the fault key `key` now; whether it has answered every one it had.
bool holds(const korvid::peers::PeerServer& peer, const std::string& key)
{
    for (const korvid::peers::PeerRequest& request : peer.requests()) {
        if (request.faultKey == key && request.status == 0)
            return true;
    }
    return false;
}

bool answered(const korvid::peers::PeerServer& peer, const std::string& key)
{
    return peer.countRequests(key) > 0 && !holds(peer, key);
}

// Every stand-in a row may use, started for each row.
struct Peers {
    explicit Peers(const QString& sandbox) : home(sandbox), panel(sandbox, options()) { stockPlexServer(); }

    static korvid::peers::XtreamPanelOptions options()
    {
        korvid::peers::XtreamPanelOptions made;
        made.sizes.channels = 2;
        made.sizes.categories = 1;
        made.sizes.movies = 2;
        made.sizes.series = 1;
        return made;
    }
    void stockPlexServer()
    {
        plex.media.setReply("/library/sections",
                            R"({"MediaContainer":{"Directory":[{"key":"1","title":"Films","type":"movie"}]}})");
        plex.media.setMovies("1", {{"101", "Aurora", 60000}, {"102", "Basalt", 60000}},
                             korvid::test::pngOf(QColor(0x20C040), {200, 300}));
        plex.media.serveLiveChannels("tv.epg.e2e:1", 3);
    }

    const QString home;
    PanelStandIns panel;
    korvid::test::PlexStandIns plex{"closed-window-server-token"};
};

// `peer` holds `key` from the row's start until the row lets its reply come.
Path heldReply(korvid::peers::PeerServer& peer, const std::string& key)
{
    Path path;
    path.waiting = [&peer, key] {
        return holds(peer, key);
    };
    path.letReplyCome = [&peer, key] {
        peer.setFaults(key, {});
    };
    path.replied = [&peer, key] {
        return answered(peer, key);
    };
    return path;
}

// Return on the first poster of the grid behind the panel's button opens its page, which asks for its details.
Path detailPage(Peers& peers, int button, const std::string& action, const QString& page)
{
    Path path = heldReply(peers.panel.panel, action);
    path.start = [&peers, button, action](KorvidSession& korvid) {
        peers.panel.panel.setFaults(action, held());
        if (!korvid.openPosterGrid(button))
            return false;
        korvid.tap(kReturn);
        return true;
    };
    path.unsaid = {page};
    return path;
}

// A phone on the network sends `head` (with its authorization and the Host it names added) to the second window's
// web server, which a password in the settings started in each window: the first window's, then the second's.
// False when the second server did not start.
bool askTheSecondWindow(QTcpSocket& phone, KorvidSession& korvid, const QByteArray& head, const QByteArray& body = {})
{
    const QRegularExpression started(QStringLiteral("Web server auto-started successfully on port (\\d+)"));
    if (!korvid::test::waitUntil([&] { return korvid.out().count(started) >= 2; }, 60000))
        return false;
    QRegularExpressionMatch last;
    for (QRegularExpressionMatchIterator it = started.globalMatch(korvid.out()); it.hasNext();)
        last = it.next();
    const QByteArray port = last.captured(1).toUtf8();
    phone.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port.toInt()));
    // The server answers only requests named for one of its own addresses, port included, as a browser sends.
    phone.write(head + "\r\nHost: 127.0.0.1:" + port + "\r\nAuthorization: Bearer " + kRemotePassword.toUtf8() +
                "\r\nConnection: close\r\n" +
                (body.isEmpty() ? QByteArray()
                                : "Content-Type: application/json\r\nContent-Length: " +
                                      QByteArray::number(body.size()) + "\r\n") +
                "\r\n" + body);
    return true;
}

// A phone asks the second window's web server for a series' seasons; the window asks the panel.
Path webSeriesRoute(Peers& peers)
{
    Path path = heldReply(peers.panel.panel, "get_series_info");
    path.settings = {{QStringLiteral("web_server_password"), kRemotePassword}};
    auto phone = std::make_shared<QTcpSocket>();
    path.standIns = phone;
    path.start = [&peers, phone](KorvidSession& korvid) {
        peers.panel.panel.setFaults("get_series_info", held());
        return askTheSecondWindow(*phone, korvid, "GET /api/series/Panel/200001 HTTP/1.1");
    };
    path.unsaid = {QStringLiteral("Error getting series details"), QStringLiteral("cached series")};
    return path;
}

// A phone refreshes the panel in the second window, which then downloads the panel's guide anew: the panel holds it.
Path guideDownload(Peers& peers)
{
    Path path = heldReply(peers.panel.panel, "xmltv");
    path.panelGuide = true;
    path.settings = {{QStringLiteral("web_server_password"), kRemotePassword}};
    auto phone = std::make_shared<QTcpSocket>();
    path.standIns = phone;
    path.start = [&peers, phone](KorvidSession& korvid) {
        peers.panel.panel.setFaults("xmltv", held());
        return askTheSecondWindow(*phone, korvid, "POST /api/providers/Panel/refresh HTTP/1.1", "{}");
    };
    path.unsaid = {QStringLiteral("Provider refresh completed"), QStringLiteral("EPG background load")};
    return path;
}

// A playlist entry "hdhomerun://1050ABCD/ch5-3" of the source "Tuner", the device as discovery stored it, and the
// stand-ins of its web and control ports.
struct TunerStandIns {
    explicit TunerStandIns(korvid::peers::TunerControlOptions options) : control(options)
    {
        controlPort = control.start();
        web.startDevice();
        list.start();
    }

    korvid::peers::TunerWebPeer web;
    korvid::peers::TunerControlPeer control;
    korvid::peers::PlaylistHost list{[] {
        korvid::peers::PlaylistHostOptions options;
        options.playlist = "#EXTM3U\n#EXTINF:-1 group-title=\"Tuner\",Tuned 5.3\nhdhomerun://1050ABCD/ch5-3\n";
        return options;
    }()};
    int controlPort = 0;
};

// The tuner's channel played in the second window; the row says when its work waits and how that wait ends.
Path tunerChannel(std::shared_ptr<TunerStandIns> tuner)
{
    const QString deviceId = QStringLiteral("1050ABCD");
    Path path;
    path.standIns = tuner;
    const QJsonObject device{{QStringLiteral("FriendlyName"), QStringLiteral("HDHomeRun DUO")},
                             {QStringLiteral("DeviceID"), deviceId},
                             {QStringLiteral("LineupURL"), QStringLiteral("http://hdhr-1050ABCD.local/lineup.json")},
                             {QStringLiteral("TunerCount"), 2},
                             {QStringLiteral("LocalIP"), QStringLiteral("127.0.0.1")}};
    path.sources = {
        korvid::test::playlistSource(QStringLiteral("Tuner"), QString::fromStdString(tuner->list.playlistUrl()))};
    path.settings = {{QStringLiteral("hdhomerunMap"), korvid::test::compactJson(QJsonObject{{deviceId, device}})}};
    path.environment = [tuner](QProcessEnvironment& env) {
        env.insert(QStringLiteral("KORVID_TUNER_PORTS"),
                   QStringLiteral("127.0.0.1:65001=%1,127.0.0.1:80=%2").arg(tuner->controlPort).arg(tuner->web.port()));
    };
    path.start = [](KorvidSession& korvid) {
        return korvid.openChannels(kRowSourceButton) && korvid.browserTap(kReturn) &&
               korvid.waitForLaunch(QStringLiteral("Tuner"), QStringLiteral("Tuned 5.3"));
    };
    path.unsaid = {QStringLiteral("Sending set tuner"), QStringLiteral("homerunSetupAndStart")};
    return path;
}

// The wait ends `ms` after the close (no reply is coming, or it cannot be seen): the row's own wait would have run
// out by then, with room to spare.
void waitPastTheClose(Path& path, int ms)
{
    auto closedAt = std::make_shared<QElapsedTimer>();
    const std::function<void()> before = path.letReplyCome;
    path.letReplyCome = [closedAt, before] {
        if (before)
            before();
        closedAt->start();
    };
    path.replied = [closedAt, ms] {
        return closedAt->elapsed() > ms;
    };
}

// The tuner is locked and tuned, and never reports a signal: the second window polls its status for ten seconds
// before it would say so and free the tuner.
Path tunerSignalWait(Peers&)
{
    korvid::peers::TunerControlOptions options;
    options.statusPollsBeforeSignal = -1;
    auto tuner = std::make_shared<TunerStandIns>(options);
    Path path = tunerChannel(tuner);
    path.waiting = [tuner] {
        for (const korvid::peers::TunerControlRequest& request : tuner->control.requests()) {
            if (!request.set && request.variable == "status")
                return true;
        }
        return false;
    };
    waitPastTheClose(path, 20000);
    path.unsaid << QStringLiteral("No signal on tuner");
    return path;
}

// The control port reads nothing: the second window, connected, polls for a free tuner for 2.5 s before it would
// say there is none. A close that comes later than that on a slow machine finds the wait already over, and the
// row then checks less. The device answers once the window has closed.
Path tunerLockWait(Peers&)
{
    auto tuner = std::make_shared<TunerStandIns>(korvid::peers::TunerControlOptions{});
    Path path = tunerChannel(tuner);
    auto session = std::make_shared<KorvidSession*>(nullptr);
    const auto play = path.start;
    path.start = [tuner, session, play](KorvidSession& korvid) {
        *session = &korvid;
        tuner->control.hold(true);
        return play(korvid);
    };
    path.waiting = [session] {
        return (*session)->out().contains(QStringLiteral("- tunerCount 2"));
    };
    path.letReplyCome = [tuner] {
        tuner->control.hold(false);
    };
    waitPastTheClose(path, 10000);
    path.unsaid << QStringLiteral("No available tuners") << QStringLiteral("Setting tuner to");
    return path;
}

const QJsonObject kFilmsAndLiveTv{{QStringLiteral("1"), QStringLiteral("Films|movie")},
                                  {QStringLiteral("__plex_live_tv__"), QStringLiteral("Live TV|livetv")}};

// The Plex server "Office" linked with its `sections` (films and live TV unless told), as the setup leaves it: their
// rows ("Films", then "Live TV") follow the panel's rows.
Path withPlexServer(Path path, const Peers& peers, const QJsonObject& sections = kFilmsAndLiveTv)
{
    bool movies = false;
    bool shows = false;
    for (auto section = sections.begin(); section != sections.end(); ++section) {
        movies = movies || section.value().toString().endsWith(QStringLiteral("|movie"));
        shows = shows || section.value().toString().endsWith(QStringLiteral("|show"));
    }
    const QString baseUrl = QString::fromStdString(peers.plex.media.baseUrl());
    const QJsonObject connection{{QStringLiteral("protocol"), QStringLiteral("http")},
                                 {QStringLiteral("address"), QUrl(baseUrl).host()},
                                 {QStringLiteral("port"), QString::number(QUrl(baseUrl).port())},
                                 {QStringLiteral("uri"), baseUrl},
                                 {QStringLiteral("local"), true},
                                 {QStringLiteral("relay"), false}};
    const QJsonObject server{{QStringLiteral("name"), QStringLiteral("Office")},
                             {QStringLiteral("clientIdentifier"), QStringLiteral("server-1")},
                             {QStringLiteral("provides"), QStringLiteral("server")},
                             {QStringLiteral("connections"), QJsonArray{connection}},
                             {QStringLiteral("owned"), true},
                             {QStringLiteral("accessToken"), QStringLiteral("closed-window-server-token")}};
    const QJsonObject linked{{QStringLiteral("serverId"), QStringLiteral("server-1")},
                             {QStringLiteral("displayName"), QStringLiteral("Office · Plex")},
                             {QStringLiteral("hasMovies"), movies},
                             {QStringLiteral("hasShows"), shows},
                             {QStringLiteral("enabledSections"), sections},
                             {QStringLiteral("serverJson"), server}};
    path.settings.insert(QStringLiteral("plex.auth.token"), kAccountToken);
    path.settings.insert(QStringLiteral("plex.providers"), korvid::test::compactJson(QJsonArray{linked}));
    path.environment = [&peers](QProcessEnvironment& env) {
        peers.plex.pointAtAccountService(env);
    };
    return path;
}

// The source chooser, from the menu's "Add Provider" row (up from its first row), settled for keys.
bool openSourceChooser(KorvidSession& korvid)
{
    if (!korvid.openMenu())
        return false;
    korvid.pause(800);
    korvid.tap(kUp);
    if (!korvid.tapUntil(kReturn, QStringLiteral("AppMenuActions: Add Provider dialog shown")))
        return false;
    korvid.pause(800);
    return true;
}

// The browser's first row of the Plex server ("Films" unless the row linked other sections), then its "all" grid.
bool openPlexFilms(KorvidSession& korvid)
{
    return korvid.openSourceColumn() && korvid.browserTaps(kDown, kRowSourceButton) && korvid.browserTap(kRight) &&
           korvid.browserTap(kRight);
}

// Opening the films asks the account service for its servers, which it holds.
Path plexSection(Peers& peers)
{
    Path path = heldReply(peers.plex.account, "/api/v2/resources");
    path.start = [&peers](KorvidSession& korvid) {
        peers.plex.account.setFaults("/api/v2/resources", held());
        return openPlexFilms(korvid);
    };
    path.unsaid = {QStringLiteral("Selected connection"), QStringLiteral("Successfully loaded items")};
    return withPlexServer(std::move(path), peers);
}

// The servers are listed; the grid's first page is held.
Path plexGridPage(Peers& peers)
{
    Path path = heldReply(peers.plex.media, "/library/sections/1/all");
    path.start = [&peers](KorvidSession& korvid) {
        peers.plex.media.setFaults("/library/sections/1/all", held());
        return openPlexFilms(korvid);
    };
    path.unsaid = {QStringLiteral("Successfully loaded items")};
    return withPlexServer(std::move(path), peers);
}

// The grid shows the films; Return on the first asks for its details, which are held.
Path plexItemDetails(Peers& peers)
{
    Path path = heldReply(peers.plex.media, "/library/metadata/101");
    path.start = [&peers](KorvidSession& korvid) {
        const qsizetype loaded = korvid.out().count(QStringLiteral("Successfully loaded items. Total in list: 2"));
        if (!openPlexFilms(korvid) ||
            !korvid.waitForMoreOf(QStringLiteral("Successfully loaded items. Total in list: 2"), loaded, 60000))
            return false;
        peers.plex.media.setFaults("/library/metadata/101", held());
        return korvid.tapUntil(kReturn, QStringLiteral("=== Opening details for: Aurora ==="));
    };
    path.unsaid = {QStringLiteral("Fetched enriched item details")};
    return withPlexServer(std::move(path), peers);
}

// The Live TV row opens the server's channels: the servers are listed, the DVRs are held.
Path plexLiveTvPanel(Peers& peers)
{
    Path path = heldReply(peers.plex.media, "/livetv/dvrs");
    path.start = [&peers](KorvidSession& korvid) {
        peers.plex.media.setFaults("/livetv/dvrs", held());
        return korvid.openSourceColumn() && korvid.browserTaps(kDown, kRowSourceButton + 1) &&
               korvid.browserTap(kRight);
    };
    path.unsaid = {QStringLiteral("listDvrs returned"), QStringLiteral("[PlexLiveTvPanel] State updated")};
    return withPlexServer(std::move(path), peers);
}

// A search typed after Ctrl+F opens the search screen, which sets up its Plex part: the account service holds the
// servers.
Path searchPlexSetup(Peers& peers)
{
    Path path = heldReply(peers.plex.account, "/api/v2/resources");
    path.start = [&peers](KorvidSession& korvid) {
        peers.plex.account.setFaults("/api/v2/resources", held());
        // The title bar's search field takes the keys; what is typed there opens the search screen.
        korvid.tapWith(kControl, kKeyF);
        korvid.pause(1000);
        for (const char letter : {'a', 'u'}) {
            korvid.tap(static_cast<std::uint32_t>(letter));
            korvid.pause(300);
        }
        return true;
    };
    path.unsaid = {QStringLiteral("[Plex Search]")};
    return withPlexServer(std::move(path), peers);
}

// The menu's add-source chooser opens Free Streams, whose index lists a playlist; Return on the recommended tile
// opens its preview, which downloads the playlist through the window's forms: the stand-in holds the playlist.
Path freeStreamsDownload(Peers&)
{
    auto index = std::make_shared<korvid::peers::HttpOrigin>();
    const std::string base = index->start();
    const std::string file = base + "/streams/us.m3u";
    // A directory listing as the contents service sends it.
    index->set("/repos/iptv-org/iptv/contents/streams",
               korvid::peers::OriginResource::text(
                   R"([{"name":"us.m3u","path":"streams/us.m3u","sha":"5b6e0a1c9d2f4e3b8a7c6d5e4f3a2b1c0d9e8f7a",)"
                   R"("size":61,"url":")" +
                   base + R"(/repos/iptv-org/iptv/contents/streams/us.m3u?ref=master","html_url":")" + base +
                   R"(/iptv-org/iptv/blob/master/streams/us.m3u","git_url":")" + base +
                   R"(/repos/iptv-org/iptv/git/blobs/5b6e0a1c9d2f4e3b8a7c6d5e4f3a2b1c0d9e8f7a","download_url":")" +
                   file + R"(","type":"file","_links":{"self":")" + base +
                   R"(/repos/iptv-org/iptv/contents/streams/us.m3u?ref=master"}}])"));
    index->set("/streams/us.m3u", korvid::peers::OriginResource::text(
                                      "#EXTM3U\n#EXTINF:-1 group-title=\"News\",Free One\nhttp://127.0.0.1:9/1\n"));
    Path path;
    path.standIns = index;
    path.environment = [base](QProcessEnvironment& env) {
        env.insert(QStringLiteral("KORVID_FREE_STREAMS_API"), QString::fromStdString(base));
        env.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_US.UTF-8"));
    };
    path.start = [index](KorvidSession& korvid) {
        // The chooser's fourth option is Free Streams.
        if (!openSourceChooser(korvid))
            return false;
        korvid.taps(kDown, 3, 200);
        korvid.tap(kReturn);
        if (!korvid::test::waitUntil([&] { return index->countRequests("/repos/iptv-org/iptv/contents/streams") > 0; },
                                     30000))
            return false;
        korvid.pause(1500);
        index->hold();
        korvid.tap(kReturn);
        return true;
    };
    path.waiting = [index] {
        return index->inFlight() == 1;
    };
    path.letReplyCome = [index] {
        index->release();
    };
    // The request held was the playlist's.
    path.replied = [index] {
        return index->inFlight() == 0 && index->countRequests("/streams/us.m3u") == 1;
    };
    path.unsaid = {QStringLiteral("channels from us.m3u"), QStringLiteral("Error loading playlist")};
    return path;
}

// The server's "Series" holds the show "Show", one season of three episodes of 30 s. The second window plays the
// first from the grid, through its season's list; 20 s before its end the window offers the second, and Return on
// the offer looks it up: the server holds the first episode's details, which the look-up asks for first.
Path plexNextEpisode(Peers& peers)
{
    constexpr int kEpisodeSeconds = 30;
    korvid::peers::PlexMediaServer& media = peers.plex.media;
    korvid::peers::PlexShow show;
    show.durationMs = kEpisodeSeconds * 1000;
    media.setShow(show);
    const std::string episodeFile = (peers.home + QStringLiteral("/episode.mp4")).toStdString();
    MediaOrigin::writePatternMovie(episodeFile, kEpisodeSeconds);
    media.setPartFile(episodeFile);
    media.setReply("/library/sections",
                   R"({"MediaContainer":{"size":1,"Directory":[{"key":"2","title":"Series","type":"show"}]}})");
    media.setReply("/library/sections/2/all",
                   R"({"MediaContainer":{"size":1,"totalSize":1,"offset":0,"librarySectionID":2,)"
                   R"("librarySectionTitle":"Series","Metadata":[{"ratingKey":"300","key":"/library/metadata/300/)"
                   R"(children","type":"show","title":"Show","librarySectionID":2,"index":1,"childCount":1,)"
                   R"("leafCount":3,"viewedLeafCount":0,"addedAt":1700000000}]}})");
    const std::string firstEpisode = "/library/metadata/" + show.episodeKeys.front();
    Path path = heldReply(media, firstEpisode);
    path.start = [&media, firstEpisode](KorvidSession& korvid) {
        const QString details = QStringLiteral("Fetched enriched item details");
        if (!openPlexFilms(korvid) ||
            !korvid.waitForLog(QStringLiteral("Successfully loaded items. Total in list: 1"), 60000))
            return false;
        // Return opens the show's seasons, the season's episodes and the first episode's details, whose "Play" has
        // the keys.
        for (const char* title : {"Show", "Season 1", "Episode 1"}) {
            const qsizetype fetched = korvid.out().count(details);
            if (!korvid.tapUntil(kReturn,
                                 QStringLiteral("=== Opening details for: %1 ===").arg(QLatin1String(title))) ||
                !korvid.waitForMoreOf(details, fetched, 60000))
                return false;
        }
        if (!korvid.tapUntil(kReturn, QStringLiteral("=== Plex Playback ===")) ||
            !korvid.waitForLog(QStringLiteral("[PlexNextEpisode] Offering S01E02 after S01E01"), 90000))
            return false;
        media.setFaults(firstEpisode, held());
        korvid.tap(kReturn);
        return true;
    };
    path.unsaid = {QStringLiteral("[PlexNextEpisode]"), QStringLiteral("[plex_playback]")};
    return withPlexServer(std::move(path), peers, {{QStringLiteral("2"), QStringLiteral("Series|show")}});
}

// The account lists "Office" with its address on the local network and one from outside, as the account service
// sends a server's addresses. In the second window the Plex wizard signs in, and its connection step tests both at
// once: the outside address, a stand-in of the same server, holds its answer.
Path plexConnectionRace(Peers& peers)
{
    auto outside = std::make_shared<korvid::peers::PlexMediaServer>("server-1");
    outside->start("127.0.0.2");
    using Json = nlohmann::ordered_json;
    const auto connection = [](const korvid::peers::PeerServer& server, const std::string& address, bool local) {
        return Json{{"protocol", "http"}, {"address", address}, {"port", server.port()}, {"uri", server.baseUrl()},
                    {"local", local},     {"relay", false},     {"IPv6", false}};
    };
    const Json server{{"name", "Office"},
                      {"product", "Plex Media Server"},
                      {"productVersion", "1.40.2.8395-c67dce28e"},
                      {"platform", "Linux"},
                      {"platformVersion", "6.1.0-18-amd64"},
                      {"device", "PC"},
                      {"clientIdentifier", "server-1"},
                      {"createdAt", "2024-03-02T09:14:11Z"},
                      {"lastSeenAt", "2026-01-01T08:00:00Z"},
                      {"provides", "server"},
                      {"ownerId", nullptr},
                      {"sourceTitle", nullptr},
                      {"publicAddress", "127.0.0.2"},
                      {"accessToken", "closed-window-server-token"},
                      {"owned", true},
                      {"home", false},
                      {"synced", false},
                      {"relay", true},
                      {"presence", true},
                      {"httpsRequired", false},
                      {"publicAddressMatches", false},
                      {"dnsRebindingProtection", false},
                      {"natLoopbackSupported", false},
                      {"connections", Json::array({connection(peers.plex.media, "127.0.0.1", true),
                                                   connection(*outside, "127.0.0.2", false)})}};
    peers.plex.account.setReply("/api/v2/resources", Json::array({server}).dump());
    Path path = heldReply(*outside, "/identity");
    path.standIns = outside;
    path.environment = [&peers](QProcessEnvironment& env) {
        peers.plex.pointAtAccountService(env);
    };
    auto session = std::make_shared<KorvidSession*>(nullptr);
    path.start = [&peers, outside, session](KorvidSession& korvid) {
        *session = &korvid;
        // The chooser's fifth option is Plex.
        if (!openSourceChooser(korvid))
            return false;
        korvid.taps(kDown, 4, 300);
        if (!korvid.tapUntil(kReturn, QStringLiteral("AppMenuActions: Navigating to PlexSetup")))
            return false;
        korvid::test::PlexWizardKeys wizard(korvid, peers.plex);
        if (!wizard.askForPin() || !wizard.link(kAccountToken.toStdString()))
            return false;
        outside->setFaults("/identity", held());
        return wizard.press(QStringLiteral("WizardNext"), QStringLiteral("[Plex] Setup wizard step: Test Connection"));
    };
    // The local address has answered: what comes next waits for the outside one alone.
    const std::function<bool()> outsideHeld = path.waiting;
    path.waiting = [outsideHeld, session, &peers] {
        return outsideHeld() && (*session)->out().contains(QStringLiteral("[PlexService] Connection test: ") +
                                                           QString::fromStdString(peers.plex.media.baseUrl()));
    };
    // Said for the runs' record: the outside address's test gives up after its 5 s, which a slow close may come after.
    const std::function<bool()> answered = path.replied;
    path.replied = [answered, session] {
        if (!answered())
            return false;
        const QString out = (*session)->out();
        const bool endedBefore = out.left(out.indexOf(QStringLiteral("App: the window closes")))
                                     .contains(QStringLiteral("[PlexService] Selected"));
        std::cout << "[ the connection race " << (endedBefore ? "had ended" : "was waiting") << " at the close ]"
                  << std::endl;
        return true;
    };
    path.unsaid = {QStringLiteral("[PlexService] Connection test"), QStringLiteral("[PlexService] Selected"),
                   QStringLiteral("[Plex] Setup wizard")};
    return path;
}

// The source "Shelf" of a panel of its own, with many series, each of whose details the user has opened: their
// stored details are a file each, which the source's removal deletes one at a time on the pool. The removal goes by
// the files' names; each holds the panel's reply for its series, compressed.
struct ShelfStandIns {
    static constexpr int kSeries = 20000;

    explicit ShelfStandIns(const QString& home)
        : panel([] {
              korvid::peers::XtreamPanelOptions options;
              options.sizes.channels = 1;
              options.sizes.categories = 1;
              options.sizes.movies = 1;
              options.sizes.series = kSeries;
              return options;
          }()),
          details(home + QStringLiteral("/xdg_cache_home/korvid/tmp/CCache/metadata"))
    {
        panel.start();
        QDir().mkpath(details.path());
        for (int i = 1; i <= kSeries; ++i) {
            const std::string id = std::to_string(200000 + i);
            QFile file(details.filePath(
                QStringLiteral("parsed-series-info-Shelf-%1.json.gz").arg(QString::fromStdString(id))));
            if (file.open(QIODevice::WriteOnly)) {
                const std::string stored = korvid::peers::gzipBytes(korvid::peers::seriesInfoJson(id, 1, 1));
                file.write(stored.data(), static_cast<qint64>(stored.size()));
            }
        }
    }

    // How many of the stored details are left.
    [[nodiscard]] qsizetype left() const
    {
        return details.entryList({QStringLiteral("parsed-series-info-Shelf-*")}, QDir::Files).size();
    }

    korvid::peers::XtreamPanel panel;
    QDir details;
};

// The rows that remove "Shelf" in the second window once it has Shelf's series (`remove` starts the removal): the
// removal has begun when the first of its processed lists has gone, and its stored details are still going when the
// window closes, or (on a slow close) have gone before.
Path shelfRemoval(Peers& peers, std::function<bool(KorvidSession&)> remove)
{
    auto shelf = std::make_shared<ShelfStandIns>(peers.home);
    Path path;
    path.standIns = shelf;
    path.sources = {
        korvid::test::xtreamSource(QStringLiteral("Shelf"), QString::fromStdString(shelf->panel.baseUrl()), true)};
    auto session = std::make_shared<KorvidSession*>(nullptr);
    path.start = [session, remove](KorvidSession& korvid) {
        *session = &korvid;
        // The second window has Shelf's series once its merge of them says so.
        const QString merged = QStringLiteral(
                                   "VOD Merge Summary [Shelf]: vodCats=1, vodStreams=1, seriesCats=1, "
                                   "seriesStreams=%1")
                                   .arg(ShelfStandIns::kSeries);
        return korvid::test::waitUntil(
                   [&] {
                       const QString out = korvid.out();
                       const qsizetype opened = out.lastIndexOf(QStringLiteral("Creating new Korvid window..."));
                       return opened >= 0 && out.indexOf(merged, opened) >= 0;
                   },
                   60000) &&
               remove(korvid);
    };
    path.waiting = [session] {
        return (*session)->out().contains(QStringLiteral("chunks for: processed-categories-Shelf"));
    };
    waitPastTheClose(path, 10000);
    const std::function<bool()> ended = path.replied;
    // Said for the runs' record: whether the close came before the removal's end.
    path.replied = [ended, shelf, session] {
        if (!ended())
            return false;
        const QString out = (*session)->out();
        const bool endedBefore =
            out.left(out.indexOf(QStringLiteral("App: the window closes")))
                .contains(QStringLiteral("deleteProvider: Removed stored replies and guide of Shelf"));
        std::cout << "[ the removal of Shelf " << (endedBefore ? "had ended" : "was running") << " at the close; "
                  << shelf->left() << " of " << ShelfStandIns::kSeries << " stored details left ]" << std::endl;
        return true;
    };
    path.unsaid = {QStringLiteral("deleteProvider:")};
    return path;
}

// A phone deletes "Shelf" through the second window's web server.
Path sourceDelete(Peers& peers)
{
    auto phone = std::make_shared<QTcpSocket>();
    Path path = shelfRemoval(peers, [phone](KorvidSession& korvid) {
        return askTheSecondWindow(*phone, korvid, "DELETE /api/providers/Shelf HTTP/1.1", "{}");
    });
    path.settings = {{QStringLiteral("web_server_password"), kRemotePassword}};
    return path;
}

// The menu's row of "Shelf" opens its form in the second window, whose name gets an "x" and is saved: the source
// loads anew as "Shelfx", and what the old name kept goes.
Path sourceRename(Peers& peers)
{
    return shelfRemoval(peers, [](KorvidSession& korvid) {
        // The menu opens on the panel's row; "Shelf" is next, and "Edit Provider" is the first of its options.
        if (!korvid.openMenu() || !korvid.tapUntil(kDown, QStringLiteral("RightDrawerView: focus on ")) ||
            !korvid.tapUntil(kReturn, QStringLiteral("Main menu: dialog of source Shelf")))
            return false;
        korvid.pause(800);
        korvid.tap(kReturn);
        korvid.pause(1500);
        // The name row has the keys: its dialog takes the letter and gives the name back.
        korvid.tap(kReturn);
        korvid.pause(800);
        korvid.tap(kKeyX);
        korvid.pause(300);
        korvid.tap(kReturn);
        korvid.pause(800);
        // Down over the address, the account and the five ticks to Save.
        korvid.taps(kDown, 9, 200);
        return korvid.tapUntil(kReturn, QStringLiteral("Time to save and shutdown"));
    });
}

struct Row {
    const char* name;
    std::function<Path(Peers&)> path;
};

// The share of the middle of the window that shows the test pattern.
double patternShare(const QImage& shot)
{
    return korvid::test::colourShare(shot,
                                     QRect(shot.width() / 4, shot.height() / 4, shot.width() / 2, shot.height() / 2),
                                     MediaOrigin::kTestPatternLeft, MediaOrigin::kTestPatternRight);
}

class ClosedWindowEndToEnd : public korvid::test::KeyDrivenTest<kScreenWidth, kScreenHeight>,
                             public testing::WithParamInterface<Row> {};

TEST_P(ClosedWindowEndToEnd, TheReplyAfterTheCloseLeavesTheFirstWindowPlaying)
{
    const QString home =
        korvid::test::sandboxRoot() + QStringLiteral("/e2e-closed-window-") + QString::fromUtf8(GetParam().name);
    Peers peers(home);
    Path path = GetParam().path(peers);

    QJsonObject settings = path.settings;
    QList<QJsonObject> sources{peers.panel.source(true, path.panelGuide)};
    sources += path.sources;
    ASSERT_TRUE(KorvidSession::writePreferences(home, korvid::test::preferencesWith(sources, settings)));
    std::optional<QProcessEnvironment> env = KorvidSession::nullAudioEnvironment(display, home);
    ASSERT_TRUE(env);
    path.environment(*env);
    const std::optional<xcb_window_t> first = korvid.startOnMainScreen(*env);
    ASSERT_TRUE(first) << korvid.log();
    ASSERT_TRUE(korvid.playChannel(QStringLiteral("Panel"), QStringLiteral("Channel 1"))) << korvid.log();

    const std::optional<xcb_window_t> second = korvid.openNewWindow();
    ASSERT_TRUE(second) << korvid.log();
    ASSERT_TRUE(path.start(korvid)) << korvid.log();
    ASSERT_TRUE(korvid::test::waitUntil(path.waiting, 60000)) << korvid.log();

    const qsizetype beforeClose = korvid.out().size();
    display.requestClose(*second);
    ASSERT_TRUE(
        korvid::test::waitUntil([&] { return display.findWindows(QStringLiteral("Korvid")).size() == 1; }, 30000))
        << korvid.log();
    // The closed window says when it goes: what its work wrote before that came from a window still there.
    const QString closes = QStringLiteral("App: the window closes");
    ASSERT_TRUE(korvid::test::waitUntil([&] { return korvid.out().indexOf(closes, beforeClose) >= 0; }, 30000))
        << korvid.log();
    const qsizetype atClose = korvid.out().indexOf(closes, beforeClose);
    path.letReplyCome();
    ASSERT_TRUE(korvid::test::waitUntil(path.replied, 60000)) << korvid.log();
    // What would run when the reply lands has had its turns.
    korvid.pause(3000);

    ASSERT_EQ(korvid.process().state(), QProcess::Running) << "the program ended\n" << korvid.log();
    const QString afterClose = korvid.out().mid(atClose);
    for (const QString& text : path.unsaid + QStringList{QStringLiteral("Uncaught async error")})
        EXPECT_FALSE(afterClose.contains(text)) << text.toStdString() << " after the close:\n"
                                                << afterClose.toStdString();

    QImage shot;
    EXPECT_TRUE(korvid::test::waitUntil(
        [&] {
            shot = display.grab(*first);
            return patternShare(shot) > 0.5;
        },
        30000))
        << "the first window no longer plays";
    shot.save(QStringLiteral(E2E_ARTIFACT_DIR "/closed_window_%1_first.png").arg(QString::fromUtf8(GetParam().name)));

    korvid.focus(*first, 300);
    korvid.tapWith(kControl, kKeyQ);
    ASSERT_TRUE(korvid.waitForExit(60000)) << "korvid did not end after Ctrl+Q\n" << korvid.log();
    EXPECT_EQ(korvid.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(korvid.process().exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ClosedWindowEndToEnd,
    testing::Values(Row{"MovieDetails",
                        [](Peers& peers) {
                            return detailPage(peers, kMoviesButton, "get_vod_info", QStringLiteral("StreamDetails"));
                        }},
                    Row{"SeriesDetails",
                        [](Peers& peers) {
                            return detailPage(peers, kSeriesButton, "get_series_info", QStringLiteral("SeriesDetails"));
                        }},
                    Row{"WebRemoteSeriesRoute", webSeriesRoute}, Row{"GuideDownload", guideDownload},
                    Row{"TunerSignalWait", tunerSignalWait}, Row{"TunerLockWait", tunerLockWait},
                    Row{"PlexSection", plexSection}, Row{"PlexGridPage", plexGridPage},
                    Row{"PlexItemDetails", plexItemDetails}, Row{"PlexLiveTvPanel", plexLiveTvPanel},
                    Row{"SearchPlexSetup", searchPlexSetup}, Row{"FreeStreamsDownload", freeStreamsDownload},
                    Row{"PlexNextEpisode", plexNextEpisode}, Row{"PlexConnectionRace", plexConnectionRace},
                    Row{"SourceDelete", sourceDelete}, Row{"SourceRename", sourceRename}),
    korvid::test::CaseName());

}  // namespace
