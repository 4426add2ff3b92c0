// The stand-in servers misbehave exactly as asked, and only as asked.
#include "tests/peers/playlist_host.h"
#include "tests/peers/xtream_panel.h"

#include <httplib.h>

#include "tests/support/case_names.h"

#include <gtest/gtest.h>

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
    host.setFaults("playlist", {.failTimes = 2, .failStatus = 503});
    auto c = client(host);
    EXPECT_EQ(c.Get("/playlist.m3u")->status, 503);
    EXPECT_EQ(c.Get("/playlist.m3u")->status, 503);
    const auto ok = c.Get("/playlist.m3u");
    EXPECT_EQ(ok->status, 200);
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
    const auto second = c.Get("/playlist.m3u", {{"If-None-Match", tag}});
    EXPECT_EQ(second->status, 304);
    EXPECT_TRUE(second->body.empty());
    host.setFaults("playlist", {.etag = false});
    EXPECT_EQ(c.Get("/playlist.m3u", {{"If-None-Match", tag}})->status, 200);
}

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
    EXPECT_TRUE(!dropped || dropped->body.size() < 1000u);
}

TEST(PeerServer, StopReleasesAHungRequest)
{
    auto host = std::make_unique<PlaylistHost>(PlaylistHostOptions{.entries = 1});
    host->start();
    host->setFaults("playlist", {.hang = true});
    bool answered = true;
    std::thread waiting([&, port = host->port()] {
        httplib::Client c("127.0.0.1", port);
        const auto res = c.Get("/playlist.m3u");
        answered = res && res->status == 200;
    });
    while (host->requests().empty()) {
        std::this_thread::yield();
    }
    host->stop();
    waiting.join();
    EXPECT_FALSE(answered);
}

TEST(XtreamPanel, ChecksCredentialsAndKeysFaultsByAction)
{
    XtreamPanel panel({.sizes = {.channels = 3, .categories = 2}});
    panel.start();
    panel.setFaults("get_live_streams", {.status = 500});
    auto c = client(panel);
    EXPECT_EQ(c.Get("/player_api.php?username=user&password=bad")->body, "{\"user_info\":{\"auth\":0}}");
    EXPECT_NE(c.Get("/player_api.php?username=user&password=pass")->body.find("\"auth\":1"), std::string::npos);
    EXPECT_EQ(c.Get("/player_api.php?username=user&password=pass&action=get_live_streams")->status, 500);
    EXPECT_EQ(c.Get("/player_api.php?username=user&password=pass&action=get_live_categories")->status, 200);
    EXPECT_EQ(c.Get("/live/user/pass/1.ts")->status, 200);
    EXPECT_EQ(c.Get("/live/user/wrong/1.ts")->status, 401);
    EXPECT_EQ(c.Get("/xmltv.php?username=user&password=pass")->body.find("<tv"), 39u);
    EXPECT_EQ(panel.countRequests("account"), 2u);
    EXPECT_EQ(panel.countRequests("get_live_streams"), 1u);
    EXPECT_EQ(panel.countRequests("stream"), 2u);
    EXPECT_EQ(panel.countRequests("xmltv"), 1u);
}

}  // namespace
}  // namespace korvid::peers
