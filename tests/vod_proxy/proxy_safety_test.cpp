/*
 * Drives the proxy over real loopback sockets against a local origin server and checks what it
 * refuses, hides and shares. The usual order is to start the origin, start the manager, prepare an
 * origin address and then send requests to the path of the prepared media. The origin records the
 * requests that reach it, so clearing that record after a preparation lets a test show that a
 * refused request went no further. Captured log and error lines and the contents of the cache
 * directory are the remaining evidence.
 */
#include "app/vod_proxy/media_id.h"
#include "tests/vod_proxy/proxy_fixture.h"

#include <QDirIterator>
#include <QTcpServer>
#include <QTcpSocket>

namespace korvid::vod_proxy::test {
namespace {

using ProxySafety = ProxyFixture;

TEST_F(ProxySafety, TheSocketListensOnTheLoopbackAddressOnly)
{
    startOrigin(1 * MiB);
    startManager();
    // The server starts with a preparation, so the port is read only after one has succeeded.
    ASSERT_TRUE(prepare(origin->url("/a.mp4")));
    QTcpSocket other;
    other.connectToHost(QStringLiteral("127.0.0.2"), static_cast<quint16>(manager->port()));
    EXPECT_FALSE(other.waitForConnected(5000));
    // The same port answers here, so the refusal above comes from the address and not from a
    // server that is down.
    QTcpSocket own;
    own.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(manager->port()));
    EXPECT_TRUE(own.waitForConnected(5000));
}

TEST_F(ProxySafety, OnlyGetAndHeadUnderTheProxysOwnHost)
{
    startOrigin(1 * MiB);
    startManager();
    const auto media = prepare(origin->url("/a.mp4"));
    ASSERT_TRUE(media);
    EXPECT_EQ(request(mediaPath(*media), {}, 0, "POST").status, 405);
    // The path is a valid one, so 403 can only come from the check of the Host header.
    EXPECT_EQ(request(mediaPath(*media), {{"Host", "attacker.example"}}).status, 403);
    // HEAD has to report what a GET of this range would, 206 for bytes 0 to 99, while sending no
    // body.
    const Reply head = request(mediaPath(*media), {{"Range", "bytes=0-99"}}, 0, "HEAD");
    EXPECT_EQ(head.status, 206);
    EXPECT_TRUE(head.body.empty());
}

TEST_F(ProxySafety, AThumbnailOfAPreparedMediaIsAServerErrorAndOfAnyOtherNotFound)
{
    startOrigin(1 * MiB);
    startManager();
    const auto media = prepare(origin->url("/a.mp4"));
    ASSERT_TRUE(media);
    // Preparing may itself ask the origin; from here on the record covers the two thumbnail
    // requests alone.
    origin->clearRequests();
    const Reply known = request("/thumbnail/" + media->mediaId.toStdString() + "?t=12.5&w=320&h=180");
    EXPECT_EQ(known.status, 500);
    EXPECT_EQ(known.body, "Thumbnail worker not available");
    // A fresh id has the right form but belongs to no prepared media, so the lookup fails and
    // gives 404 instead of the 500 above.
    const Reply other = request("/thumbnail/" + newMediaId().toStdString());
    EXPECT_EQ(other.status, 404);
    EXPECT_EQ(other.body, "No ctx for thumbnail");
    EXPECT_TRUE(origin->requests().empty());
}

struct ForbiddenPath {
    const char* name;
    const char* path;  // <id> stands for the prepared media's id
};

// ProxyFixture is already a gtest fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring a second testing::Test base.
class ProxyForbiddenPaths : public ProxyFixture, public testing::WithParamInterface<ForbiddenPath> {};

TEST_P(ProxyForbiddenPaths, AnythingButAHandedOutAddressIsNotFoundAndReachesNoOrigin)
{
    startOrigin(1 * MiB);
    startManager();
    const auto media = prepare(origin->url("/a.mp4"));
    ASSERT_TRUE(media);
    origin->clearRequests();
    std::string path = GetParam().path;
    // Each placeholder is replaced once, at its first place, by its own length: 4 characters for
    // <id>, 7 for <guess>. A path with neither is sent as written.
    if (const std::size_t at = path.find("<id>"); at != std::string::npos)
        path.replace(at, 4, media->mediaId.toStdString());
    if (const std::size_t at = path.find("<guess>"); at != std::string::npos)
        path.replace(at, 7, newMediaId().toStdString());
    EXPECT_EQ(request(path).status, 404);
    EXPECT_TRUE(origin->requests().empty());
    // The iterator does not descend, so files inside vod_cache are not looked at. An entry beside
    // it, as a path with ".." might create, fails the test; an empty directory passes.
    QDirIterator files(cache.path(), QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    while (files.hasNext())
        EXPECT_EQ(QFileInfo(files.next()).fileName(), QStringLiteral("vod_cache")) << "nothing outside the cache";
}

// The encoded cases matter because %2e%2e%2f turns into "../" once decoded, so a check made before
// decoding would miss it. The segment and key cases carry a loopback address in u, which must not
// be fetched.
INSTANTIATE_TEST_SUITE_P(Paths, ProxyForbiddenPaths,
                         testing::Values(ForbiddenPath{"GuessedId", "/mp4/<guess>/video.mp4"},
                                         ForbiddenPath{"DotDotId", "/mp4/../video.mp4"},
                                         ForbiddenPath{"EncodedDotDot", "/mp4/%2e%2e%2f/video.mp4"},
                                         ForbiddenPath{"EncodedSlashInId", "/mp4/<id>%2f..%2f..%2fx/video.mp4"},
                                         ForbiddenPath{"OtherName", "/mp4/<id>/other.mp4"},
                                         ForbiddenPath{"EscapeAfterId", "/mp4/<id>/../../../../etc/passwd"},
                                         ForbiddenPath{"HlsOfAnMp4", "/hls/<id>/master.m3u8"},
                                         ForbiddenPath{"SegmentAddress",
                                                       "/seg/<id>/abc.ts?u=http%3A%2F%2F127.0.0.1%2Fx"},
                                         ForbiddenPath{"KeyAddress", "/key/<id>?u=http%3A%2F%2F127.0.0.1%2Fkey"},
                                         ForbiddenPath{"Root", "/"}),
                         korvid::test::CaseName());

TEST_F(ProxySafety, TheSourcesHeadersNeverLeaveTheOrigin)
{
    // The second origin has another address, so the redirect crosses from one host to another,
    // which is where the source's header must be dropped.
    peers::RangeOrigin elsewhere(1 * MiB, "127.0.0.2");
    const std::string elsewhereBase = elsewhere.start();
    startOrigin(1 * MiB);
    origin->redirectTo(elsewhereBase + "/moved.mp4");
    startManager();
    OrderedMap<QString, QString> headers;
    headers.insertOrAssign(QStringLiteral("X-Source-Token"), QStringLiteral("s3cret"));
    const auto media = prepare(origin->url("/redirect/a.mp4"), 0, headers);
    ASSERT_TRUE(media);
    const Reply reply = request(mediaPath(*media), {{"Range", "bytes=0-99"}});
    EXPECT_TRUE(holdsFileBytes(reply.body, 0, 100));
    // With no request recorded here the loop below would pass without checking anything.
    ASSERT_FALSE(elsewhere.requests().empty());
    for (const auto& seen : elsewhere.requests())
        EXPECT_EQ(seen.headers.count("X-Source-Token"), 0u);
    ASSERT_FALSE(origin->requests().empty());
    // The first origin did get the header, so its absence at the second is not because it was
    // never sent.
    EXPECT_EQ(origin->requests().front().headers.count("X-Source-Token"), 1u);
    elsewhere.stop();
}

TEST_F(ProxySafety, NoLogLineOrFileNameHoldsACredential)
{
    startOrigin(1 * MiB);
    startManager();
    // The credentials sit both in path segments and in the query, so hiding the query alone would
    // not pass.
    const auto media = prepare(origin->url("/movie/joe/pa55word/1.mp4?token=t0ken"));
    ASSERT_TRUE(media);
    EXPECT_EQ(request(mediaPath(*media)).status, 206);
    korvid::test::waitUntil([] { return false; }, 200);  // lets queued log lines arrive
    const QString all = lines.join(u'\n') + errors.join(u'\n');
    EXPECT_FALSE(all.contains(QStringLiteral("pa55word")));
    EXPECT_FALSE(all.contains(QStringLiteral("t0ken")));
    EXPECT_FALSE(all.contains(QStringLiteral("joe")));
    // This walk does descend, and next() returns the whole path, so directory names are checked as
    // well as file names.
    QDirIterator files(cache.path(), QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString name = files.next();
        EXPECT_FALSE(name.contains(QStringLiteral("pa55word")) || name.contains(QStringLiteral("t0ken")));
    }
}

TEST_F(ProxySafety, PreparationsShareOneServerAndAFailedBindLeavesNothingBehind)
{
    startOrigin(1 * MiB);
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost));
    ProxyConfig settings = config();
    // The port is already held by the other socket, so the manager's bind has to fail.
    settings.listenPort = taken.serverPort();
    startManager(settings);
    EXPECT_FALSE(prepare(origin->url("/a.mp4")));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.front().startsWith(QStringLiteral("LocalVodProxyManager: Failed to prepare media: ")));
    // Frees the configured port, so the same manager can bind it on the next preparation.
    taken.close();
    // Both start before either is done.
    const QString a = QString::fromStdString(origin->url("/a.mp4"));
    const QString b = QString::fromStdString(origin->url("/b.mp4"));
    auto firstTask = manager->prepareForPlayback({}, QStringLiteral("mp4"), a, 0);
    auto secondTask = manager->prepareForPlayback({}, QStringLiteral("mp4"), b, 0);
    const auto first = korvid::test::runTask(std::move(firstTask));
    const auto second = korvid::test::runTask(std::move(secondTask));
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->mediaId, second->mediaId);
    EXPECT_EQ(first->port, second->port);
    // The count covers attempts, not successes: 1 for the failed bind and 1 shared by both tasks
    // make 2. A server for each task would give 3.
    EXPECT_EQ(manager->serverStarts(), 2) << "one failed start, then one server for both";
    EXPECT_EQ(request(mediaPath(*first)).status, 404) << "a new preparation replaces the old media";
}

}  // namespace
}  // namespace korvid::vod_proxy::test
