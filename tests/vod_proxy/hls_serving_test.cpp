/*
 * Runs the proxy against a local origin and plays the part of the player over HTTP. A test usually
 * publishes documents at the origin, starts the manager, calls prepare for a media id and then
 * asks for the master playlist, which makes the proxy fetch from the origin. The proxy addresses
 * cut from that reply are requested next, and the results are checked in three places: the
 * replies, the origin's log of requests and the files under the cache root. The manager's cache
 * snapshot serves as the progress signal for background downloads. Clearing the origin's log
 * between steps separates what one request costs from what came before.
 */
#include "app/caches/gzip.h"
#include "app/vod_proxy/hls_playlist.h"
#include "app/vod_proxy/media_id.h"
#include "app/vod_proxy/proxy_routes.h"
#include "glaze/folder_budget.h"
#include "tests/vod_proxy/proxy_fixture.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <deque>
#include <set>

namespace korvid::vod_proxy::test {
namespace {

// Both arguments change with the index, 286720 and 4035 for segment 35, so that a reply holding
// another segment's bytes fails the comparison.
std::string segmentBody(int index)
{
    return peers::offsetPattern(index * 8192LL, 4000 + index);
}

class HlsServing : public ProxyFixture {
protected:
    // Starts only the origin. The manager is left to each test, which first publishes its
    // documents and may change the configuration.
    void SetUp() override { startOrigin(1); }

    // A media playlist at path with n segments of the given length, "s<i>.ts" beside it; header goes after
    // "#EXTM3U".
    void publishMedia(const std::string& path, int segments, double seconds, const std::string& header = "",
                      peers::RangeOrigin* where = nullptr)
    {
        // The segments land in the playlist's own directory: for "/m/hi2/index.m3u8" dir is
        // "/m/hi2/", which is where the relative names "s0.ts" and on resolve to. A null where
        // means the fixture's origin.
        peers::RangeOrigin& host = where ? *where : *origin;
        const std::string dir = path.substr(0, path.rfind('/') + 1);
        std::string text = "#EXTM3U\n#EXT-X-TARGETDURATION:" + std::to_string(int(seconds)) + '\n' + header;
        for (int i = 0; i < segments; ++i) {
            text += "#EXTINF:" + std::to_string(seconds) + ",\ns" + std::to_string(i) + ".ts\n";
            host.setDocument(dir + 's' + std::to_string(i) + ".ts", {segmentBody(i)});
        }
        host.setDocument(path, {text + "#EXT-X-ENDLIST\n", "application/vnd.apple.mpegurl"});
    }

    // The proxy paths a served playlist hands the player, in order.
    std::vector<std::string> localPaths(const std::string& playlist) const
    {
        // The port is known only from the manager, so it must be started before this is called.
        const std::string base = "http://127.0.0.1:" + std::to_string(manager->port());
        std::vector<std::string> out;
        for (std::size_t at = playlist.find(base); at != std::string::npos; at = playlist.find(base, at + 1)) {
            const std::size_t from = at + base.size();
            // An address ends at a quote inside a tag or at a line break. When it is the last
            // thing in the text, find_first_of gives npos, and npos - from is still large enough
            // for substr to take the rest.
            out.push_back(playlist.substr(from, playlist.find_first_of("\"\n", from) - from));
        }
        return out;
    }

    // The origin's segment requests ("s<i>.ts" paths), in the order they came.
    std::vector<std::string> segmentRequests() const
    {
        std::vector<std::string> out;
        for (const auto& seen : origin->requests()) {
            // Leaves out playlists, keys and initialisation sections, so a list compared with
            // segmentPaths holds media segments alone.
            if (seen.path.ends_with(".ts"))
                out.push_back(seen.path);
        }
        return out;
    }

    // Both ends are included: 15 to 29 gives fifteen paths.
    static std::vector<std::string> segmentPaths(const std::string& dir, int from, int to)
    {
        std::vector<std::string> out;
        for (int i = from; i <= to; ++i)
            out.push_back(dir + 's' + std::to_string(i) + ".ts");
        return out;
    }

    // Every file below the cache root.
    QStringList cachedFiles() const
    {
        QStringList out;
        // Walks the disk anew at each call and also returns the .tmp files of downloads still
        // running, so a test that wants finished files has to wait first.
        QDirIterator files(cache.path(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext())
            out << files.next();
        return out;
    }

    // The entry address is master.m3u8 even when the source is a plain media playlist. Many tests
    // rely on the reply coming only after the first segments were fetched.
    Reply playlist(const MediaDescriptor& media, int advanceMs = 0)
    {
        return request("/hls/" + media.mediaId.toStdString() + "/master.m3u8", {}, advanceMs);
    }

    // Waits (serving the proxy) until the cache holds n segments of the media.
    bool waitForCachedSegments(const MediaDescriptor& media, qint64 segments)
    {
        return korvid::test::waitUntil(
            [&] {
                // The snapshot counts 1024 for each segment, whatever its real size, and a span
                // includes its end: {0, 15359} is 15360 / 1024 = 15 segments. No snapshot counts
                // as 0, so the wait goes on until the time limit.
                const auto snapshot = manager->cacheSnapshotFor(media.mediaId);
                qint64 cached = 0;
                for (const auto& span : snapshot ? snapshot->spans : std::vector<LocalProxyCachedSpan>{})
                    cached += (span.end - span.start + 1) / 1024;
                return cached >= segments;
            },
            60'000);
    }
};

// The two variants of 2500000 tie and the later one, hi2, is chosen. It is the only one published,
// and the request list below shows that the others are not even tried.
TEST_F(HlsServing, TheHighestVariantIsServedWithItsFirstNinetySecondsOnDisk)
{
    origin->setDocument("/m/master.m3u8", {"#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=800000\nlow/index.m3u8\n"
                                           "#EXT-X-STREAM-INF:BANDWIDTH=2500000\nhi1/index.m3u8\n"
                                           "#EXT-X-STREAM-INF:BANDWIDTH=2500000\nhi2/index.m3u8\n"});
    publishMedia("/m/hi2/index.m3u8", 20, 6.0);
    startManager();
    const auto media = prepare(origin->url("/m/master.m3u8"));
    ASSERT_TRUE(media);
    EXPECT_EQ(media->mediaType, QStringLiteral("hls"));
    EXPECT_EQ(media->localUrl,
              QStringLiteral("http://127.0.0.1:%1/hls/%2/master.m3u8").arg(manager->port()).arg(media->mediaId));

    const Reply reply = playlist(*media);
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.header("Content-Type"), "application/vnd.apple.mpegurl");
    const std::vector<std::string> paths = localPaths(reply.body);
    ASSERT_EQ(paths.size(), 20U);
    for (const std::string& path : paths)
        EXPECT_TRUE(path.starts_with("/seg/" + media->mediaId.toStdString() + '/')) << path;
    // The exact order is compared: master, chosen variant, then segments 0 to 14, which is 15
    // segments of 6 s for 90 s. A fetch out of order or one segment too many fails the test.
    std::vector<std::string> expected{"/m/master.m3u8", "/m/hi2/index.m3u8"};
    for (const std::string& path : segmentPaths("/m/hi2/", 0, 14))
        expected.push_back(path);
    std::vector<std::string> seen;
    for (const auto& request : origin->requests())
        seen.push_back(request.path);
    EXPECT_EQ(seen, expected) << "the playlist is answered once its first 15 segments are on disk";

    const auto snapshot = manager->cacheSnapshotFor(media->mediaId);
    ASSERT_TRUE(snapshot);
    // In the snapshot's 1024 for each segment, the total covers all 20 listed segments and the one
    // span covers the 15 on disk.
    EXPECT_EQ(snapshot->totalBytes, 20 * 1024);
    EXPECT_EQ(snapshot->spans, (std::vector<LocalProxyCachedSpan>{{0, 15 * 1024 - 1}}));

    // From here on the log shows only what playing a segment causes. The read-ahead may add
    // requests for later segments, so the check below looks for s0.ts alone instead of expecting
    // an empty log.
    origin->clearRequests();
    const Reply segment = request(paths.front());
    EXPECT_EQ(segment.status, 200);
    EXPECT_EQ(segment.header("Content-Type"), "video/mp2t");
    EXPECT_EQ(segment.body, segmentBody(0));
    for (const std::string& path : segmentRequests())
        EXPECT_NE(path, "/m/hi2/s0.ts") << "a cached segment costs no request";
    // The played segment starts the read-ahead, whose downloads write beside their file until they end: none of
    // them is left behind.
    const auto downloading = [this] {
        const QStringList files = cachedFiles();
        return std::any_of(files.begin(), files.end(), [](const QString& file) { return file.endsWith(u".tmp"); });
    };
    EXPECT_TRUE(korvid::test::waitUntil([&] { return !downloading(); }, 60'000));
    for (const QString& file : cachedFiles()) {
        EXPECT_FALSE(file.endsWith(u".tmp")) << file.toStdString();
        // Files of the HLS cache are named by the hash of their address, so neither an origin name
        // nor its query reaches the disk.
        if (file.contains(u"/hls/")) {
            EXPECT_TRUE(isLocalNameForm(QFileInfo(file).fileName())) << file.toStdString();
        }
    }
}

// The address asked for lies under /redirect/, the playlist's final one under /moved/. Resolving
// "s0.ts" against the first would ask for /redirect/s0.ts. The playlist has 3 segments, fewer than
// the 15 wanted at first, so all of them are fetched.
TEST_F(HlsServing, RelativeAddressesFollowThePlaylistWhereARedirectLeft)
{
    publishMedia("/moved/index.m3u8", 3, 6.0);
    origin->redirectTo(origin->url("/moved/index.m3u8"));
    startManager();
    const auto media = prepare(origin->url("/redirect/movie.m3u8"));
    ASSERT_TRUE(media);
    const Reply reply = playlist(*media);
    ASSERT_EQ(reply.status, 200) << reply.body;
    const std::vector<std::string> paths = localPaths(reply.body);
    ASSERT_EQ(paths.size(), 3U);
    EXPECT_EQ(segmentRequests(), segmentPaths("/moved/", 0, 2));
    EXPECT_EQ(request(paths[2]).body, segmentBody(2));
}

// The decision is made from the address alone, as the empty request log shows: the second path is
// not published, and it is still recognised with capitals and a query. An empty result from
// prepare is then no failure, only a line in the log.
TEST_F(HlsServing, ADashManifestPlaysFromItsOriginWithoutAnErrorOrAnOriginRequest)
{
    origin->setDocument("/dash/movie.mpd", {"<?xml version=\"1.0\"?><MPD></MPD>", "application/dash+xml"});
    startManager();
    for (const char* path : {"/dash/movie.mpd", "/vod/movie.MPD?token=1"}) {
        EXPECT_FALSE(prepare(origin->url(path))) << path;
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    EXPECT_TRUE(lines.join(u'\n').contains(QStringLiteral("playing from the origin")));
    EXPECT_TRUE(origin->requests().empty());
}

// Segment 14 is played because it is the last one fetched with the playlist. The read-ahead of 90
// / 6 = 15 segments then runs from 15 to 29, all new; from segment 0 it would cover 1 to 15 and
// only one download would show.
TEST_F(HlsServing, ReadAheadFetchesAboutNinetySecondsPastThePlayedSegmentInOrder)
{
    publishMedia("/r/index.m3u8", 40, 6.0);
    startManager();
    const auto media = prepare(origin->url("/r/index.m3u8"));
    ASSERT_TRUE(media);
    const std::vector<std::string> paths = localPaths(playlist(*media).body);
    ASSERT_EQ(paths.size(), 40U);
    origin->clearRequests();
    EXPECT_EQ(request(paths[14]).body, segmentBody(14));
    // The reply for segment 14 does not wait for the read-ahead, so the log is compared once 15 +
    // 15 = 30 segments are cached.
    ASSERT_TRUE(waitForCachedSegments(*media, 30));
    EXPECT_EQ(segmentRequests(), segmentPaths("/r/", 15, 29));
}

// 40 minutes are 2400 s, which at 10 s a segment is index 240. The first fetch is 90 / 10 = 9
// segments, so 240 to 248, and nothing from the start of the film.
TEST_F(HlsServing, AResumeFetchesFirstTheSegmentsFromItsPosition)
{
    publishMedia("/long/index.m3u8", 400, 10.0);
    startManager();
    const auto media = prepare(origin->url("/long/index.m3u8"), 40 * 60 * 1000);
    ASSERT_TRUE(media);
    ASSERT_EQ(playlist(*media).status, 200);
    EXPECT_EQ(segmentRequests(), segmentPaths("/long/", 240, 248));
}

// Segment 35 lies beyond the 15 fetched with the playlist, so neither request can be answered from
// disk at first. Both are sent before either is waited for, which is what lets them meet in one
// download.
TEST_F(HlsServing, TwoRequestsForOneSegmentShareOneDownloadAndLeaveOneWholeFile)
{
    publishMedia("/t/index.m3u8", 40, 6.0);
    startManager();
    const auto media = prepare(origin->url("/t/index.m3u8"));
    ASSERT_TRUE(media);
    const std::vector<std::string> paths = localPaths(playlist(*media).body);
    ASSERT_EQ(paths.size(), 40U);
    std::future<Reply> first = send(paths[35]);
    std::future<Reply> second = send(paths[35]);
    EXPECT_EQ(wait(first).body, segmentBody(35));
    EXPECT_EQ(wait(second).body, segmentBody(35));
    // 15 from the playlist plus segments 35 to 39: the read-ahead stops at the end of the 40
    // segments. With all of these stored no download is left, so the loop below may expect no .tmp
    // file.
    ASSERT_TRUE(waitForCachedSegments(*media, 15 + 5));
    std::size_t fetches = 0;
    for (const std::string& path : segmentRequests())
        fetches += path == "/t/s35.ts" ? 1 : 0;
    EXPECT_EQ(fetches, 1U);
    // The last part of the local path is also the file's name in the cache.
    const QString name = QFileInfo(QString::fromStdString(paths[35])).fileName();
    int files = 0;
    for (const QString& file : cachedFiles()) {
        EXPECT_FALSE(file.endsWith(u".tmp")) << file.toStdString();
        if (QFileInfo(file).fileName() == name) {
            ++files;
            EXPECT_EQ(QFileInfo(file).size(), qint64(segmentBody(35).size()));
        }
    }
    EXPECT_EQ(files, 1);
}

// At 100 s a segment the first fetch takes its minimum of 4, segments 0 to 3, and the read-ahead
// is a single segment. Playing segment 10 therefore protects 7 to 11 and leaves the first four
// free to go.
TEST_F(HlsServing, TheBudgetSparesTheSegmentsAroundThePlayedOneAndWhatWentIsFetchedAgain)
{
    publishMedia("/d/index.m3u8", 20, 100.0);  // 100 s segments: 3 behind and 1 ahead of the played one are kept
    ProxyConfig settings = config();
    // The limit of 10240 bytes must stay too small for the first four segments together, or
    // nothing would have to be removed. The budget watches the same folder the proxy writes to.
    settings.budget = std::make_shared<glaze::FolderBudget>(settings.cacheRoot, 10 * 1024);
    startManager(settings);
    const auto media = prepare(origin->url("/d/index.m3u8"));
    ASSERT_TRUE(media);
    const std::vector<std::string> paths = localPaths(playlist(*media).body);
    ASSERT_EQ(paths.size(), 20U);
    const auto onDisk = [&](int index) {
        const QString name = QFileInfo(QString::fromStdString(paths[index])).fileName();
        for (const QString& file : cachedFiles()) {
            if (QFileInfo(file).fileName() == name)
                return true;
        }
        return false;
    };
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(onDisk(i)) << "before anything plays, every cached segment is kept: " << i;

    EXPECT_EQ(request(paths[10]).body, segmentBody(10));
    // Segment 11 is the one segment of read-ahead. Its arrival marks the moment by which the old
    // segments must be gone, so the checks after it do not wait.
    ASSERT_TRUE(korvid::test::waitUntil([&] { return onDisk(11); }, 60'000));
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(onDisk(i)) << "far behind the played segment: " << i;
    EXPECT_TRUE(onDisk(10));
    // The snapshot tells what is on disk: the removed segments are no longer counted as cached.
    const auto counted = [&](int index) {
        const auto snapshot = manager->cacheSnapshotFor(media->mediaId);
        // Tests whether the segment's first position in the snapshot, 10240 for index 10, falls
        // into a span; spans include their end.
        return snapshot && std::any_of(snapshot->spans.begin(), snapshot->spans.end(), [index](const auto& span) {
                   return span.start <= index * 1024 && index * 1024 <= span.end;
               });
    };
    // Waits instead of checking once, because the snapshot may follow the removal on disk a little
    // later.
    EXPECT_TRUE(korvid::test::waitUntil([&] { return !counted(0) && !counted(1) && !counted(2) && !counted(3); }))
        << "the snapshot still counts removed segments";
    EXPECT_TRUE(counted(10));

    origin->clearRequests();
    EXPECT_EQ(request(paths[0]).body, segmentBody(0));
    // It is fetched again, and so is the read-ahead behind it, which the budget removed too.
    const std::vector<std::string> fetched = segmentRequests();
    // Looks only for s0.ts, as the read-ahead adds requests whose number at this moment is not
    // fixed.
    EXPECT_NE(std::find(fetched.begin(), fetched.end(), "/d/s0.ts"), fetched.end());
}

// A master with separate audio and subtitles, an encrypted video playlist with an initialisation section.
void publishEncryptedMovie(peers::RangeOrigin& origin)
{
    // Leaves the video and audio playlists to the caller, who publishes them under /e/video/ and
    // /e/audio/ and picks the video's header lines. The low variant is listed but has no document,
    // so a proxy that asked for it would get no playlist.
    origin.setDocument("/e/master.m3u8",
                       {"#EXTM3U\n"
                        "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"en\",DEFAULT=YES,URI=\"audio/index.m3u8\"\n"
                        "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"sub\",NAME=\"en\",URI=\"subs/index.m3u8\"\n"
                        "#EXT-X-STREAM-INF:BANDWIDTH=400000,AUDIO=\"aud\",SUBTITLES=\"sub\"\nlow/index.m3u8\n"
                        "#EXT-X-STREAM-INF:BANDWIDTH=1000000,AUDIO=\"aud\",SUBTITLES=\"sub\"\nvideo/index.m3u8\n"});
    // Sixteen bytes, the length of an AES-128 key. It lies one level above the video playlist,
    // which names it as "../key.bin".
    origin.setDocument("/e/key.bin", {"0123456789abcdef"});
    origin.setDocument("/e/video/init.mp4", {"init-section"});
    origin.setDocument("/e/subs/index.m3u8", {"#EXTM3U\n#EXTINF:6.0,\nen0.vtt\n#EXT-X-ENDLIST\n"});
    origin.setDocument("/e/subs/en0.vtt", {"WEBVTT\n\n00:00.000 --> 00:01.000\nhello\n", "text/vtt"});
}

TEST_F(HlsServing, RenditionsKeysAndSubtitlesAllComeThroughTheProxy)
{
    publishEncryptedMovie(*origin);
    publishMedia("/e/video/index.m3u8", 3, 6.0,
                 "#EXT-X-KEY:METHOD=AES-128,URI=\"../key.bin\",IV=0x1\n#EXT-X-MAP:URI=\"init.mp4\"\n");
    publishMedia("/e/audio/index.m3u8", 3, 6.0);
    startManager();
    const auto media = prepare(origin->url("/e/master.m3u8"));
    ASSERT_TRUE(media);
    const Reply master = playlist(*media);
    ASSERT_EQ(master.status, 200) << master.body;
    EXPECT_FALSE(master.body.find("low/index.m3u8") != std::string::npos) << "only the chosen variant is left";

    // Follow every address every served playlist hands out: each answers, and none leads back to the origin.
    const std::string originHost = origin->url("");
    // Works as a queue: each playlist reply adds the addresses it holds, so the walk goes from the
    // master through the renditions down to keys, segments and cues.
    std::deque<std::string> pending{"/hls/" + media->mediaId.toStdString() + "/master.m3u8"};
    std::set<std::string> visited;
    std::map<std::string, std::string> bodies;  // content type -> a body of that type
    while (!pending.empty()) {
        const std::string path = pending.front();
        pending.pop_front();
        // An address that several playlists name is requested once, so the number visited counts
        // different addresses.
        if (!visited.insert(path).second)
            continue;
        const Reply reply = request(path);
        ASSERT_EQ(reply.status, 200) << path << ": " << reply.body;
        EXPECT_EQ(reply.body.find(originHost), std::string::npos) << path;
        // A later body replaces an earlier one of the same type, so this map suits only types of
        // which one body is expected, such as the key and the cue file.
        bodies[reply.header("Content-Type")] = reply.body;
        if (reply.header("Content-Type") == "application/vnd.apple.mpegurl") {
            for (const std::string& next : localPaths(reply.body))
                pending.push_back(next);
        }
    }
    // 13 in all: the master, 2 playlists, the key, the initialisation section, 3 video segments,
    // the subtitle playlist, 3 audio segments and the cue file. A smaller number means an address
    // was left unrewritten or dropped.
    EXPECT_EQ(visited.size(), 1U + 2 + 1 + 1 + 3 + 1 + 3 + 1)
        << "master, video and audio playlists, key, map, segments, subtitle playlist and cue file";
    EXPECT_EQ(bodies["application/octet-stream"], "0123456789abcdef");
    EXPECT_EQ(bodies["text/vtt; charset=utf-8"].substr(0, 6), "WEBVTT");
    // The length identifies the key: the initialisation section has 12 bytes and the cue file 38,
    // so a file of 16 bytes could only be the stored key.
    for (const QString& file : cachedFiles())
        EXPECT_NE(QFileInfo(file).size(), 16) << "keys are never stored";
}

// A key server that takes request lines of any length, as many do (the origin stand-in's library stops at 8 KB):
// every GET gets the key, and the target asked for is kept.
class KeyHost {
public:
    // Its length must stay 16, the Content-Length that answer writes as fixed text.
    static constexpr const char* kKey = "fedcba9876543210";

    // Listens on a free port picked by the system, which url then reads back. The server has no
    // thread of its own: it answers while the test's event loop runs, as it does when the test
    // waits for a reply.
    KeyHost()
    {
        EXPECT_TRUE(_server.listen(QHostAddress::LocalHost));
        QObject::connect(&_server, &QTcpServer::newConnection, [this] {
            // One signal may stand for several waiting connections, so the loop takes them until
            // none is left.
            while (QTcpSocket* socket = _server.nextPendingConnection())
                answer(socket);
        });
    }

    [[nodiscard]] std::string url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(_server.serverPort()) + path;
    }
    [[nodiscard]] const std::vector<std::string>& targets() const { return _targets; }

private:
    void answer(QTcpSocket* socket)
    {
        // A request line of 10 KB may arrive in several pieces, so they are gathered until the
        // blank line that ends the head. The buffer belongs to the handler by shared pointer,
        // because answer returns long before the last piece comes.
        auto head = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head] {
            head->append(socket->readAll());
            if (!head->contains("\r\n\r\n"))
                return;
            // The second word of "GET /k%2F... HTTP/1.1", kept just as it was sent. Decoding it
            // here would hide a proxy that changed the escapes.
            _targets.push_back(head->left(head->indexOf("\r\n")).split(' ').value(1).toStdString());
            socket->write(QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                                     "Content-Length: 16\r\nConnection: close\r\n\r\n") +
                          kKey);
            // Qt sends what is still waiting to be written before it closes, so the key is not cut
            // off.
            socket->disconnectFromHost();
        });
    }

    QTcpServer _server;
    std::vector<std::string> _targets;
};

// The path is 2 + 3400 * 3 = 10202 characters. It must reach the key server with its escapes
// unchanged, while the player sees a local address below 200 characters.
TEST_F(HlsServing, AKeyAddressOfTenKilobytesIsServedUnderAShortLocalAddress)
{
    KeyHost keys;
    std::string keyPath = "/k";
    for (int i = 0; i < 3400; ++i)
        keyPath += "%2F";
    publishMedia("/e/index.m3u8", 3, 6.0, "#EXT-X-KEY:METHOD=AES-128,URI=\"" + keys.url(keyPath) + "\"\n");
    startManager();
    const auto media = prepare(origin->url("/e/index.m3u8"));
    ASSERT_TRUE(media);
    const Reply reply = playlist(*media);
    ASSERT_EQ(reply.status, 200) << reply.body;
    const std::vector<std::string> paths = localPaths(reply.body);
    // The key's tag stands in the header, before the segments, so the first path is the key's.
    ASSERT_EQ(paths.size(), 4U) << "the key and three segments";
    const std::string local = paths.front();
    ASSERT_TRUE(local.starts_with("/key/" + media->mediaId.toStdString() + "?")) << local;
    EXPECT_LT(std::string("http://127.0.0.1:" + std::to_string(manager->port()) + local).size(), 200U);

    const Reply key = request(local);
    EXPECT_EQ(key.status, 200) << key.body;
    EXPECT_EQ(key.body, KeyHost::kKey);
    // Comparing the whole list checks two things at once: the path is exact, and the key was asked
    // for once, by the player's request and not already while the playlist was prepared.
    EXPECT_EQ(keys.targets(), std::vector<std::string>{keyPath});
}

struct RefusalCase {
    const char* name;
    const char* path;  // the origin resource that refuses
    int status;
    // Counts the requests for this one path over the whole test, whatever caused them, retries
    // included.
    std::size_t requests;  // what the refusal costs at the origin
};

class HlsRefusals : public HlsServing, public testing::WithParamInterface<RefusalCase> {};

// The walk follows the served playlists until the first reply that is not 200. That reply must
// carry the origin's own status with the proxy's text, and the origin's error page must appear
// neither in the reply nor in the cache.
TEST_P(HlsRefusals, ReachThePlayerAsTheirStatusAndAreNeverStored)
{
    publishEncryptedMovie(*origin);
    publishMedia("/e/video/index.m3u8", 3, 6.0, "#EXT-X-KEY:METHOD=AES-128,URI=\"../key.bin\"\n");
    publishMedia("/e/audio/index.m3u8", 3, 6.0);
    // Has to come after the publishing calls, because it replaces the document they set for the
    // same path.
    origin->setDocument(GetParam().path, {"an error page", "text/html", GetParam().status});
    startManager();
    const auto media = prepare(origin->url("/e/master.m3u8"));
    ASSERT_TRUE(media);
    std::deque<std::string> pending{"/hls/" + media->mediaId.toStdString() + "/master.m3u8"};
    std::set<std::string> visited;
    Reply refused;
    // A fresh Reply has status 0, which here means that nothing has been refused so far.
    while (!pending.empty() && refused.status == 0) {
        const std::string path = pending.front();
        pending.pop_front();
        if (!visited.insert(path).second)
            continue;
        const Reply reply = request(path, {}, 200);  // the clock moves on for the back-offs
        if (reply.status != 200)
            refused = reply;
        else if (reply.header("Content-Type") == "application/vnd.apple.mpegurl") {
            for (const std::string& next : localPaths(reply.body))
                pending.push_back(next);
        }
    }
    EXPECT_EQ(refused.status, GetParam().status);
    EXPECT_EQ(refused.body, errorReplyText(GetParam().status).toStdString());
    std::size_t tries = 0;
    for (const auto& seen : origin->requests())
        tries += seen.path == GetParam().path ? 1 : 0;
    EXPECT_EQ(tries, GetParam().requests);
    for (const QString& file : cachedFiles()) {
        QFile read(file);
        ASSERT_TRUE(read.open(QIODevice::ReadOnly));
        EXPECT_NE(read.readAll(), QByteArray("an error page")) << file.toStdString();
    }
}

// The counts show three treatments. 400, 404 and 421 are final after one request. 403 and 410 are
// asked for three times, the first request and two refreshes. 500, 501 and 503 cost four, the
// first request and three retries.
INSTANTIATE_TEST_SUITE_P(Statuses, HlsRefusals,
                         testing::Values(RefusalCase{"MasterBadRequest", "/e/master.m3u8", 400, 1},
                                         RefusalCase{"MasterNotImplemented", "/e/master.m3u8", 501, 4},
                                         RefusalCase{"LastingForbiddenCostsTwoRefreshes", "/e/master.m3u8", 403, 3},
                                         RefusalCase{"VariantGone", "/e/video/index.m3u8", 410, 3},
                                         RefusalCase{"KeyNotFound", "/e/key.bin", 404, 1},
                                         RefusalCase{"KeyMisdirected", "/e/key.bin", 421, 1},
                                         RefusalCase{"SubtitleUnavailable", "/e/subs/index.m3u8", 503, 4},
                                         RefusalCase{"FirstSegmentFails", "/e/video/s0.ts", 500, 4}),
                         korvid::test::CaseName());

struct BodyCase {
    const char* name;
    // A function instead of a document, so that bodies of many megabytes are built only when their
    // own case runs.
    std::function<peers::RangeOrigin::Document()> document;
    int status;
};

// Uses the names "s<i>.ts" of publishMedia, so the segments published beside the playlist also
// answer for this text.
std::string mediaPlaylistText(int segments)
{
    std::string text = "#EXTM3U\n";
    for (int i = 0; i < segments; ++i)
        text += "#EXTINF:6.0,\ns" + std::to_string(i) + ".ts\n";
    return text + "#EXT-X-ENDLIST\n";
}

peers::RangeOrigin::Document gzipped(const std::string& text)
{
    // If packing fails the body is empty, and the Gzip case fails on it instead of passing
    // unnoticed.
    const std::optional<QByteArray> packed = gzipCompress(QByteArray::fromStdString(text));
    return {packed ? packed->toStdString() : std::string(),
            "application/vnd.apple.mpegurl",
            200,
            {{"Content-Encoding", "gzip"}}};
}

class HlsBodies : public HlsServing, public testing::WithParamInterface<BodyCase> {};

// The segments are published first and then only the playlist is replaced, so the body is the one
// thing that differs between cases. prepare succeeds in each of them; a bad body shows later, as a
// 502 on the request for the playlist.
TEST_P(HlsBodies, OnlyABoundedUtf8PlaylistIsServed)
{
    publishMedia("/b/index.m3u8", 3, 6.0);
    origin->setDocument("/b/index.m3u8", GetParam().document());
    startManager();
    const auto media = prepare(origin->url("/b/index.m3u8"));
    ASSERT_TRUE(media);
    const Reply reply = playlist(*media);
    EXPECT_EQ(reply.status, GetParam().status);
    if (reply.status == 200) {
        EXPECT_EQ(localPaths(reply.body).size(), 3U);
    }
}

// GzipInflatingPastTheBound is small on the wire and becomes 17 MiB when unpacked, so a limit on
// the received bytes alone would let it through. TooLarge is a single line one byte over the
// limit, which keeps the line limit out of the matter. The byte 0xff of NotUtf8 occurs nowhere in
// valid UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Bodies, HlsBodies,
    testing::Values(
        BodyCase{"Gzip", [] { return gzipped(mediaPlaylistText(3)); }, 200},
        BodyCase{"GzipInflatingPastTheBound", [] { return gzipped(std::string(17 * 1024 * 1024, '#')); }, 502},
        BodyCase{"NotUtf8", [] { return peers::RangeOrigin::Document{"#EXTM3U\n\xff\xfe.ts\n"}; }, 502},
        BodyCase{"TooManyLines", [] { return peers::RangeOrigin::Document{std::string(2 * kMaxPlaylistLines, '\n')}; },
                 502},
        BodyCase{"TooLarge", [] { return peers::RangeOrigin::Document{std::string(kMaxPlaylistBytes + 1, '#')}; },
                 502}),
    korvid::test::CaseName());

struct UnservedCase {
    const char* name;
    // <guess> is a mark too: a new id that belongs to no prepared media.
    const char* path;  // <id>: the media's id; <u>: an origin address no playlist named; <name>: its local name
};

class HlsUnserved : public HlsServing, public testing::WithParamInterface<UnservedCase> {};

// The master is served first, so that the media is known and has addresses it may hand out. Each
// case then asks for something outside that set and must get 404 without a request to the origin.
TEST_P(HlsUnserved, AnAddressNoServedPlaylistNamedIsNotFoundAndReachesNoOrigin)
{
    publishEncryptedMovie(*origin);
    publishMedia("/e/video/index.m3u8", 3, 6.0, "#EXT-X-KEY:METHOD=AES-128,URI=\"../key.bin\"\n");
    publishMedia("/e/audio/index.m3u8", 3, 6.0);
    startManager();
    const auto media = prepare(origin->url("/e/master.m3u8"));
    ASSERT_TRUE(media);
    ASSERT_EQ(playlist(*media).status, 200);
    origin->clearRequests();
    // An address the origin's master does list but the served one does not, since the low variant
    // was left out. Being real at the origin is not enough to be reachable through the proxy.
    const std::string secret = origin->url("/e/low/index.m3u8");
    std::string path = GetParam().path;
    auto fill = [&path](const std::string& mark, const std::string& value) {
        // Starts again from the beginning after each replacement, so it would not end if a value
        // contained its own mark. These values cannot: an id, a hash and a percent-encoded address
        // hold no "<".
        for (std::size_t at = path.find(mark); at != std::string::npos; at = path.find(mark))
            path.replace(at, mark.size(), value);
    };
    fill("<id>", media->mediaId.toStdString());
    fill("<guess>", newMediaId().toStdString());
    fill("<u>", QUrl::toPercentEncoding(QString::fromStdString(secret)).toStdString());
    fill("<name>", localNameFor(QString::fromStdString(secret)).toStdString());
    EXPECT_EQ(request(path).status, 404);
    EXPECT_TRUE(origin->requests().empty());
    // The listing starts at the cache root, one level above vod_cache, so a file that dots in a
    // path had placed beside that folder would show up here.
    for (const QString& file : cachedFiles())
        EXPECT_TRUE(file.startsWith(cache.path() + QStringLiteral("/vod_cache/"))) << file.toStdString();
}

// The <name> cases use a well-formed name, so they are refused because it was not served under
// that route, not for its form. The dotted ones test the form: escaped slashes and dots must not
// be decoded into a path that climbs out of the cache.
INSTANTIATE_TEST_SUITE_P(Paths, HlsUnserved,
                         testing::Values(UnservedCase{"UnchosenVariant", "/hls/<id>/variant.m3u8?u=<name>"},
                                         UnservedCase{"VariantWithoutAddress", "/hls/<id>/variant.m3u8"},
                                         UnservedCase{"KeyOfAnyAddress", "/key/<id>?k=1&u=<name>"},
                                         UnservedCase{"KeyByItsAddressInsteadOfItsName", "/key/<id>?k=1&u=<u>"},
                                         UnservedCase{"SubtitleOfAnyAddress", "/sub/<id>?s=1&u=<name>"},
                                         UnservedCase{"SegmentNeverListed", "/seg/<id>/<name>"},
                                         UnservedCase{"GuessedMedia", "/hls/<guess>/master.m3u8"},
                                         UnservedCase{"DotsInTheName", "/seg/<id>/..%2f..%2fmaster.m3u8"},
                                         UnservedCase{"EncodedDots", "/seg/<id>/%2e%2e%2f"},
                                         UnservedCase{"DotsForTheId", "/hls/..%2f/master.m3u8"}),
                         korvid::test::CaseName());

// The player's source headers go with the request for the master, but the variant's absolute
// address leads to another host, where an Authorization header would give the token to a stranger.
TEST_F(HlsServing, TheSourcesHeadersReachOnlyTheOriginsOwnHost)
{
    // A different loopback address, so the two origins differ by host and not just by port.
    peers::RangeOrigin other(1, "127.0.0.2");
    const std::string otherBase = other.start();
    publishMedia("/v/index.m3u8", 3, 6.0, "", &other);
    origin->setDocument("/x/master.m3u8", {"#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\n" + otherBase + "/v/index.m3u8\n"});
    startManager();
    OrderedMap<QString, QString> headers;
    headers.insertOrAssign(QStringLiteral("Authorization"), QStringLiteral("Bearer s3cret"));
    const auto media = prepare(origin->url("/x/master.m3u8"), 0, headers);
    ASSERT_TRUE(media);
    ASSERT_EQ(playlist(*media).status, 200);
    ASSERT_FALSE(origin->requests().empty());
    EXPECT_EQ(origin->requests().front().headers.count("Authorization"), 1U);
    // All four requests have arrived by now, as the master's reply waits for the first segments.
    // Without this count the loop below would pass on an empty list.
    ASSERT_EQ(other.requests().size(), 4U) << "the variant and its three segments";
    for (const auto& seen : other.requests())
        EXPECT_EQ(seen.headers.count("Authorization"), 0U) << seen.path;
    other.stop();
}

}  // namespace
}  // namespace korvid::vod_proxy::test
