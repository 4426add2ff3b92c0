// The stand-in servers misbehave exactly as asked, and only as asked.
#include "tests/peers/playlist_host.h"
#include "tests/peers/plex_peers.h"
#include "tests/peers/xtream_panel.h"
#include "tests/support/test_environment.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace korvid::peers {
namespace {

httplib::Client client(const PeerServer& server)
{
    httplib::Client c("127.0.0.1", server.port());
    c.set_decompress(false);
    return c;
}

TEST(PeerServer, FailsTheFirstRequestsThenSucceeds)
{
    PlaylistHost host({.entries = 3});
    host.start();
    // The failures are used up in order: requests one and two get 503, the third gets 200. Failed
    // requests are logged too, which is why the count at the end is 3 and not 1.
    host.setFaults("playlist", {.failTimes = 2, .failStatus = 503});
    auto c = client(host);
    EXPECT_EQ(c.Get("/playlist.m3u")->status, 503);
    EXPECT_EQ(c.Get("/playlist.m3u")->status, 503);
    const auto ok = c.Get("/playlist.m3u");
    EXPECT_EQ(ok->status, 200);
    // rfind with start position 0 can match only at the very beginning, so a result of 0 means the
    // body starts with the header line.
    EXPECT_EQ(ok->body.rfind("#EXTM3U\n", 0), 0u);
    const auto log = host.requests();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].status, 503);
    EXPECT_EQ(log[2].status, 200);
    EXPECT_EQ(host.countRequests("playlist"), 3u);
}

TEST(PeerServer, EntityTagGives304)
{
    PlaylistHost host({.entries = 3});
    host.start();
    host.setFaults("playlist", {.cacheControl = "max-age=60"});
    auto c = client(host);
    const auto first = c.Get("/playlist.m3u");
    const std::string tag = first->get_header_value("ETag");
    ASSERT_FALSE(tag.empty());
    EXPECT_EQ(first->get_header_value("Cache-Control"), "max-age=60");
    // The tag from the first reply is sent back, so the server can answer that nothing changed,
    // and a 304 carries no body.
    const auto second = c.Get("/playlist.m3u", {{"If-None-Match", tag}});
    EXPECT_EQ(second->status, 304);
    EXPECT_TRUE(second->body.empty());
    // With tags switched off the same If-None-Match no longer matches anything, so the full reply
    // comes back.
    host.setFaults("playlist", {.etag = false});
    EXPECT_EQ(c.Get("/playlist.m3u", {{"If-None-Match", tag}})->status, 200);
}

// The header and the bytes are expected separately because the Raw mode sends gzip bytes without a
// Content-Encoding header, like a .gz file served as it is.
struct GzipCase {
    const char* name;
    GzipMode mode;
    const char* encodingHeader;
    bool gzipBytes;
};

class PeerGzipTest : public testing::TestWithParam<GzipCase> {};

TEST_P(PeerGzipTest, SendsTheBodyAsAsked)
{
    PlaylistHost host({.playlist = "#EXTM3U\n#EXTINF:-1,A\nhttp://a\n"});
    host.start();
    host.setFaults("playlist", {.gzip = GetParam().mode});
    auto c = client(host);
    const auto res = c.Get("/playlist.m3u", {{"Accept-Encoding", "gzip"}});
    EXPECT_EQ(res->get_header_value("Content-Encoding"), GetParam().encodingHeader);
    // A gzip stream starts with the bytes 1f 8b. The casts matter where char is signed: 0x8b would
    // read as -117 and never equal 139. The size check comes first so that short bodies are not
    // indexed.
    const bool isGzip = res->body.size() >= 2 && static_cast<unsigned char>(res->body[0]) == 0x1f &&
                        static_cast<unsigned char>(res->body[1]) == 0x8b;
    EXPECT_EQ(isGzip, GetParam().gzipBytes);
}

INSTANTIATE_TEST_SUITE_P(Modes, PeerGzipTest,
                         testing::Values(GzipCase{"Plain", GzipMode::Off, "", false},
                                         GzipCase{"Encoded", GzipMode::Encoded, "gzip", true},
                                         GzipCase{"RawGzipFile", GzipMode::Raw, "", true}),
                         test::CaseName());

TEST(PeerServer, TruncatesOrDropsTheBody)
{
    PlaylistHost host({.playlist = std::string(1000, 'x')});
    host.start();
    auto c = client(host);
    host.setFaults("playlist", {.truncateTo = 100});
    EXPECT_EQ(c.Get("/playlist.m3u")->body.size(), 100u);
    host.setFaults("playlist", {.dropAfter = 100});
    const auto dropped = c.Get("/playlist.m3u");
    // A connection dropped in mid-body may show up as a failed result or as a short body,
    // depending on the client, so either passes. The null check has to come before the body is
    // read.
    EXPECT_TRUE(!dropped || dropped->body.size() < 1000u);
}

TEST(PeerServer, StopReleasesAHungRequest)
{
    auto host = std::make_unique<PlaylistHost>(PlaylistHostOptions{.entries = 1});
    host->start();
    host->setFaults("playlist", {.hang = true});
    // Starts as true, so the final false can only have been written by the waiting thread. It is
    // read after the join, which keeps the two threads from touching it at once.
    bool answered = true;
    std::thread waiting([&, port = host->port()] {
        httplib::Client c("127.0.0.1", port);
        const auto res = c.Get("/playlist.m3u");
        answered = res && res->status == 200;
    });
    // Waits until the request is in the log, so that stop() meets a request that is really hanging
    // and not one still on its way.
    while (host->requests().empty()) {
        std::this_thread::yield();
    }
    // The stop comes before the join because the thread is still blocked in Get while the server
    // holds the answer back.
    host->stop();
    waiting.join();
    EXPECT_FALSE(answered);
}

TEST(XtreamPanel, ChecksCredentialsAndKeysFaultsByAction)
{
    XtreamPanel panel({.sizes = {.channels = 3, .categories = 2}});
    panel.start();
    // The fault is keyed by the action parameter, so the categories request with the same path and
    // login still gets 200.
    panel.setFaults("get_live_streams", {.status = 500});
    auto c = client(panel);
    EXPECT_EQ(c.Get("/player_api.php?username=user&password=bad")->body, "{\"user_info\":{\"auth\":0}}");
    EXPECT_NE(c.Get("/player_api.php?username=user&password=pass")->body.find("\"auth\":1"), std::string::npos);
    EXPECT_EQ(c.Get("/player_api.php?username=user&password=pass&action=get_live_streams")->status, 500);
    EXPECT_EQ(c.Get("/player_api.php?username=user&password=pass&action=get_live_categories")->status, 200);
    EXPECT_EQ(c.Get("/live/user/pass/1.ts")->status, 200);
    EXPECT_EQ(c.Get("/live/user/wrong/1.ts")->status, 401);
    // The root tag must start at offset 39, the length of a usual UTF-8 XML declaration plus its
    // line break.
    EXPECT_EQ(c.Get("/xmltv.php?username=user&password=pass")->body.find("<tv"), 39u);
    // Requests without an action count as "account", the refused login included. The stream count
    // of 2 likewise includes the one answered with 401.
    EXPECT_EQ(panel.countRequests("account"), 2u);
    EXPECT_EQ(panel.countRequests("get_live_streams"), 1u);
    EXPECT_EQ(panel.countRequests("stream"), 2u);
    EXPECT_EQ(panel.countRequests("xmltv"), 1u);
}

// A media file's bytes: byte i is i modulo 251, so a slice tells where it came from.
std::string fileBytes(std::size_t size)
{
    std::string bytes(size, '\0');
    // With a period of 251, byte 900 holds 147 (900 - 3 * 251), so a slice shifted by a few bytes
    // does not compare equal.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i % 251);
    return bytes;
}

struct PartRangeCase {
    const char* name;
    const char* range;  // the Range header; "" sends none
    int status;
    const char* contentRange;
    std::size_t first;  // the body is the file's bytes [first, first + length)
    std::size_t length;
};

class PlexPartRangeTest : public testing::TestWithParam<PartRangeCase> {};

TEST_P(PlexPartRangeTest, AnEpisodesPartAnswersTheRangeAskedFor)
{
    constexpr std::size_t kSize = 1000;
    const std::string path = test::sandboxRoot().toStdString() + "/plex-part-" + GetParam().name + ".mp4";
    // The temporary stream is closed at the end of this statement, so the bytes are written out
    // before the server is asked for them.
    std::ofstream(path, std::ios::binary) << fileBytes(kSize);
    PlexMediaServer server;
    server.setPartFile(path);
    server.start();
    httplib::Headers headers;
    if (*GetParam().range)
        headers.emplace("Range", GetParam().range);
    const auto res = client(server).Get(PlexMediaServer::partPath("312").c_str(), headers);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, GetParam().status);
    EXPECT_EQ(res->get_header_value("Content-Range"), GetParam().contentRange);
    EXPECT_EQ(res->get_header_value("Accept-Ranges"), "bytes");
    EXPECT_EQ(res->body, fileBytes(kSize).substr(GetParam().first, GetParam().length));
}

// An end past the file is cut to the last byte, 999, so 990-5000 gives 10 bytes. A suffix longer
// than the file gives all of it, still as 206. A start of 1000 is one past the last byte and gives
// 416 with an empty body.
INSTANTIATE_TEST_SUITE_P(
    Ranges, PlexPartRangeTest,
    testing::Values(PartRangeCase{"NoRange", "", 200, "", 0, 1000},
                    PartRangeCase{"Middle", "bytes=100-199", 206, "bytes 100-199/1000", 100, 100},
                    PartRangeCase{"OpenEnded", "bytes=900-", 206, "bytes 900-999/1000", 900, 100},
                    PartRangeCase{"PastTheEndIsCut", "bytes=990-5000", 206, "bytes 990-999/1000", 990, 10},
                    PartRangeCase{"Suffix", "bytes=-10", 206, "bytes 990-999/1000", 990, 10},
                    PartRangeCase{"SuffixLongerThanTheFile", "bytes=-5000", 206, "bytes 0-999/1000", 0, 1000},
                    PartRangeCase{"StartPastTheEnd", "bytes=1000-", 416, "bytes */1000", 0, 0}),
    test::CaseName());

TEST(PlexMediaServer, AShowListsItsSeasonAndEpisodesWithTheirPartsAndKeepsTimelineReports)
{
    PlexMediaServer server;
    server.setShow(PlexShow{});
    server.start();
    auto c = client(server);
    EXPECT_EQ(c.Get("/library/parts/311/1/file.mp4")->status, 404) << "no part file is set";
    const auto season = nlohmann::json::parse(c.Get("/library/metadata/300/children")->body);
    EXPECT_EQ(season["MediaContainer"]["Metadata"][0]["ratingKey"], "310");
    const auto episodes = nlohmann::json::parse(c.Get("/library/metadata/310/children")->body);
    ASSERT_EQ(episodes["MediaContainer"]["Metadata"].size(), 3u);
    // Asking for one episode must give the same record as its entry in the season's list, where
    // 312 is the second of three.
    const auto second = nlohmann::json::parse(c.Get("/library/metadata/312")->body)["MediaContainer"]["Metadata"][0];
    EXPECT_EQ(second, episodes["MediaContainer"]["Metadata"][1]);
    EXPECT_EQ(second["index"], 2);
    EXPECT_EQ(second["grandparentRatingKey"], "300");
    EXPECT_EQ(second["Media"][0]["Part"][0]["key"], PlexMediaServer::partPath("312"));

    c.Get("/:/timeline?ratingKey=312&state=buffering&time=0");
    c.Get("/:/timeline?ratingKey=312&state=playing&time=5200");
    const std::vector<PlexTimelineReport> reports = server.timelineReports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].state, "buffering");
    EXPECT_EQ(reports[1].ratingKey, "312");
    EXPECT_EQ(reports[1].timeMs, 5200);
}

}  // namespace
}  // namespace korvid::peers
