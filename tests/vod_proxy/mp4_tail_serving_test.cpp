/*
 * Runs the whole proxy against a local origin to check how the last 512 KiB of an MP4 is fetched,
 * stored and served. The tests start the origin, then the manager, prepare an address and read
 * through the proxy. They judge the result from three sides: the reply, the ranges the origin saw,
 * and the cache snapshot or files on disk. Background fetches go on after a reply is in, so a
 * check on their outcome first waits for a snapshot value or a log line.
 */
#include "app/vod_proxy/mp4_store.h"
#include "tests/vod_proxy/proxy_fixture.h"
#include "tests/vod_proxy/range_headers.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

namespace korvid::vod_proxy::test {
namespace {

using Mp4TailServing = ProxyFixture;

// The tail size these tests expect from the default configuration; the literal suffix range
// bytes=-524288 asks for the same amount.
constexpr qint64 kTail = 524'288;

// Compares the header text exactly, so the same bytes asked for in another spelling, such as a
// suffix range, do not match.
bool originSawRange(const peers::RangeOrigin& origin, const std::string& rangeText)
{
    for (const auto& seen : origin.requests()) {
        if (seen.range == rangeText)
            return true;
    }
    return false;
}

// Both ends are inclusive, as in HTTP: the first 512 KiB chunk is bytes=0-524287.
std::string rangeText(qint64 first, qint64 last)
{
    return "bytes=" + std::to_string(first) + '-' + std::to_string(last);
}

TEST_F(Mp4TailServing, PlayFromTheStartFetchesTheStartupChunksAndTheTailThatThenAnswersTheEnd)
{
    const qint64 size = 100 * MiB;
    startOrigin(size);
    startManager();
    const auto media = prepare(origin->url("/big.mp4"));
    ASSERT_TRUE(media);
    EXPECT_EQ(request(mediaPath(*media), range("bytes=0-1000")).status, 206);
    // The reply to the small read does not wait for the tail, so poll until the snapshot shows it
    // stored.
    ASSERT_TRUE(korvid::test::waitUntil(
        [&] {
            const auto snapshot = manager->cacheSnapshotFor(media->mediaId);
            return snapshot && snapshot->tailStart;
        },
        60'000));
    for (const qint64 chunk : {qint64(0), 512 * 1024LL, 1024 * 1024LL})
        EXPECT_TRUE(originSawRange(*origin, rangeText(chunk, chunk + 512 * 1024 - 1))) << chunk;
    // The first request knows no length yet: the tail comes by a suffix range.
    EXPECT_TRUE(originSawRange(*origin, "bytes=-524288"));
    const auto snapshot = manager->cacheSnapshotFor(media->mediaId);
    // For 104857600 bytes the tail starts at 104333312. The snapshot's tailEnd is the last byte
    // itself, not one past it.
    EXPECT_EQ(snapshot->tailStart, size - kTail);
    EXPECT_EQ(snapshot->tailEnd, size - 1);

    // Forget the start-up requests, so that the loop below judges only what the origin is asked
    // from here on.
    origin->clearRequests();
    // 104857000 lies inside the tail and leaves 600 bytes up to the end of the file.
    const Reply end = request(mediaPath(*media), range("bytes=104857000-"));
    EXPECT_EQ(end.status, 206);
    EXPECT_EQ(end.header("Content-Range"), "bytes 104857000-104857599/104857600");
    EXPECT_TRUE(holdsFileBytes(end.body, 104'857'000, 600));
    // The read-ahead from the first request goes on near the start; nothing near the end is fetched again.
    for (const auto& seen : origin->requests())
        EXPECT_LT(std::stoll(seen.range.substr(6)), size / 2) << seen.range;
}

TEST_F(Mp4TailServing, AResumeFetchesNeitherTheStartupChunksNorTheTail)
{
    const qint64 size = 100 * MiB;
    startOrigin(size);
    ProxyConfig settings = config();
    // A small window makes the 4 MiB awaited below a mark the read-ahead can reach.
    settings.readAheadWindowBytes = 4 * MiB;
    startManager(settings);
    const auto media = prepare(origin->url("/big.mp4"), 20'000);  // 20 s at 512 KiB/s: 10 MiB in
    ASSERT_TRUE(media);
    EXPECT_EQ(request(mediaPath(*media), range("bytes=10485760-10486000")).status, 206);
    // The tail, had it been asked for, would queue before the read-ahead: once that is on disk, it would be too.
    ASSERT_TRUE(korvid::test::waitUntil(
        [&] {
            const auto snapshot = manager->cacheSnapshotFor(media->mediaId);
            return snapshot && snapshot->totalCachedBytes() >= 4 * MiB;
        },
        60'000));
    EXPECT_FALSE(originSawRange(*origin, rangeText(0, 512 * 1024 - 1)));
    // This rules out the tail's explicit range; the snapshot check after it also covers a tail
    // fetched by a suffix range.
    EXPECT_FALSE(originSawRange(*origin, rangeText(size - kTail, size - 1)));
    EXPECT_FALSE(manager->cacheSnapshotFor(media->mediaId)->tailStart);
}

TEST_F(Mp4TailServing, ASuffixTailTellsTheLengthThatChunkRepliesHide)
{
    const qint64 size = 200 * MiB;
    startOrigin(size);
    // Chunk replies now leave the total out of Content-Range, and only the reply to a suffix range
    // gives it. The switches belong to the origin object, so they are set after startOrigin().
    origin->setSwitches({.hideTotal = true, .suffixTellsTotal = true});
    startManager();
    const auto media = prepare(origin->url("/hidden.mp4"));
    ASSERT_TRUE(media);
    // An open-ended read waits for the length (the virtual clock stands still): the tail's reply brings it.
    const Reply reply = request(mediaPath(*media));
    EXPECT_EQ(reply.status, 206);
    // Without a Range header the proxy still answers in part: the first 4 MiB, bytes 0 to 4194303,
    // with the total learned from the tail.
    EXPECT_EQ(reply.header("Content-Range"), "bytes 0-4194303/209715200");
    EXPECT_TRUE(holdsFileBytes(reply.body, 0, 4 * MiB));
    const auto snapshot = manager->cacheSnapshotFor(media->mediaId);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->totalBytes, size);
    EXPECT_EQ(snapshot->tailStart, size - kTail);
    EXPECT_EQ(snapshot->tailEnd, size - 1);
    // 209715000 is 200 bytes before the end, well inside the stored tail.
    const Reply end = request(mediaPath(*media), range("bytes=209715000-"));
    EXPECT_EQ(end.status, 206);
    EXPECT_EQ(end.header("Content-Range"), "bytes 209715000-209715199/209715200");
    EXPECT_TRUE(holdsFileBytes(end.body, 209'715'000, 200));
}

TEST_F(Mp4TailServing, ASmallFilesLengthFromItsSuffixAnswersAWaitingReadAndItsChunksKeepItsEnd)
{
    // Two 512 KiB chunks make up this file, and the second covers exactly the bytes a tail would
    // hold.
    const qint64 size = 1 * MiB;
    startOrigin(size);
    origin->setSwitches({.hideTotal = true, .suffixTellsTotal = true});
    startManager();
    const auto media = prepare(origin->url("/small.mp4"));
    ASSERT_TRUE(media);
    const Reply reply = request(mediaPath(*media));  // the virtual clock stands still: no 8 s wait runs out
    EXPECT_EQ(reply.status, 206);
    // The usual 4 MiB answer is cut at the last byte of the file, 1048575.
    EXPECT_EQ(reply.header("Content-Range"), "bytes 0-1048575/1048576");
    EXPECT_TRUE(holdsFileBytes(reply.body, 0, size));
    EXPECT_TRUE(originSawRange(*origin, "bytes=-524288"));
    // The start-up chunks hold the whole file: no tail is stored beside them.
    ASSERT_TRUE(korvid::test::waitUntil(
        [&] { return !lines.filter(QStringLiteral("The chunks hold the file's end")).isEmpty(); }));
    const QString dir =
        config().cacheRoot + u'/' + Mp4Store::folderNameFor(QString::fromStdString(origin->url("/small.mp4")));
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/tail.bin")));
    EXPECT_FALSE(manager->cacheSnapshotFor(media->mediaId)->tailStart);
}

TEST_F(Mp4TailServing, AStoredTailOfASmallFileIsKeptAndServedAtTheNextOpening)
{
    const qint64 size = 1'258'291;  // 1.2 MiB: its tail starts below 1 MiB
    startOrigin(size);
    const std::string url = origin->url("/small.mp4");
    // The folder name depends on the full address, which is known only once the origin runs. The
    // files are planted before the manager starts, as if an earlier run had left them.
    const QString dir = config().cacheRoot + u'/' + Mp4Store::folderNameFor(QString::fromStdString(url));
    ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/chunks")));
    QFile meta(dir + QStringLiteral("/meta.json"));
    ASSERT_TRUE(meta.open(QIODevice::WriteOnly));
    meta.write(QByteArray("{\"totalLength\":") + QByteArray::number(size) + '}');
    meta.close();
    QFile tail(dir + QStringLiteral("/tail.bin"));
    ASSERT_TRUE(tail.open(QIODevice::WriteOnly));
    char header[8];
    // A tail file is its start offset as 8 big-endian bytes, followed by the data. Here the offset
    // is 1258291 - 524288 = 734003.
    qToBigEndian<qint64>(size - kTail, header);
    tail.write(header, 8);
    // The same bytes the origin would serve at these offsets, so the reply can be checked with
    // holdsFileBytes().
    tail.write(QByteArray::fromStdString(peers::offsetPattern(size - kTail, kTail)));
    // Closing writes out buffered bytes; the manager must find the complete file.
    tail.close();

    startManager();
    const auto media = prepare(url);
    ASSERT_TRUE(media);
    const Reply end = request(mediaPath(*media), range("bytes=1258000-"));
    EXPECT_EQ(end.status, 206);
    EXPECT_TRUE(holdsFileBytes(end.body, 1'258'000, size - 1'258'000));
    // Neither preparing nor reading the last 291 bytes reached the origin: the length came from
    // meta.json and the data from tail.bin.
    EXPECT_TRUE(origin->requests().empty());
    EXPECT_TRUE(QFile::exists(tail.fileName()));
}

TEST_F(Mp4TailServing, AWholeFileAnswerToTheTailIsCutOffAndStoresNothing)
{
    const qint64 size = 100 * MiB;
    startOrigin(size);
    // The origin now disregards Range, so the request for the last 512 KiB is answered with the
    // file from its beginning. Stored as a tail, those bytes would sit at the wrong offsets.
    origin->setSwitches({.ignoreRange = true});
    startManager();
    const auto media = prepare(origin->url("/plain.mp4"));
    ASSERT_TRUE(media);
    EXPECT_EQ(request(mediaPath(*media), range("bytes=0-1000")).status, 206);
    // The failure is known only from the log, and the checks for a missing tail mean nothing
    // before it appears.
    ASSERT_TRUE(korvid::test::waitUntil(
        [&] { return lines.join(u'\n').contains(QStringLiteral("[MP4] Tail prefetch failed")); }, 60'000));
    EXPECT_TRUE(originSawRange(*origin, "bytes=-524288"));
    EXPECT_FALSE(manager->cacheSnapshotFor(media->mediaId)->tailStart);
    const QString dir =
        config().cacheRoot + u'/' + Mp4Store::folderNameFor(QString::fromStdString(origin->url("/plain.mp4")));
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/tail.bin")));
    // The first prepare() of this address succeeded; what the origin did since then makes the
    // second one decline.
    EXPECT_FALSE(prepare(origin->url("/plain.mp4"))) << "an origin that ignores ranges is played direct";
}

}  // namespace
}  // namespace korvid::vod_proxy::test
