#include "app/vod_proxy/chunk_grid.h"
#include "app/vod_proxy/mp4_store.h"
#include "glaze/folder_budget.h"
#include "tests/vod_proxy/proxy_fixture.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>

namespace korvid::vod_proxy::test {
namespace {

using DiskBudget = ProxyFixture;

constexpr qint64 kDaySeconds = 24 * 3600;

void writeAged(const QString& path, const QByteArray& bytes, qint64 ageSeconds)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.flush();  // else closing writes the bytes, and the time, later
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime));
}

qint64 bytesBelow(const QString& root)
{
    qint64 total = 0;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

// What the folder keeps once its running downloads have ended. A reply can end while a prefetch the proxy started
// beside it (the tail's, by a suffix range) is still writing its temporary file; on a loaded machine the folder was
// measured with that file half written. The budget is for what stays.
qint64 bytesKeptBelow(const QString& root)
{
    const auto downloading = [&root] {
        QDirIterator it(root, {QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        return it.hasNext();
    };
    EXPECT_TRUE(korvid::test::waitUntil([&] { return !downloading(); }, 60000)) << "a download did not end";
    return bytesBelow(root);
}

// Two windows share one cache: one plays a movie whose chunks are the oldest files, the other downloads a new one
// past the budget. Older files of no playing movie go, oldest first; the playing movies' first and last chunks stay.
TEST_F(DiskBudget, OldestFilesGoButNeverAPlayingMoviesFirstAndLastChunk)
{
    startOrigin(1 * MiB);
    ProxyConfig settings = config();
    settings.budget = std::make_shared<glaze::FolderBudget>(settings.cacheRoot, 2 * MiB + 64 * 1024);
    const QString root = settings.cacheRoot;

    // The other window's movie was cached ten days ago; four older movies' files are there from earlier days.
    const QString otherMovie = QString::fromStdString(origin->url("/movie/u/p/other.mp4"));
    const QString otherDir = root + u'/' + Mp4Store::folderNameFor(otherMovie);
    writeAged(otherDir + QStringLiteral("/meta.json"), "{\"totalLength\":1048576}", 10 * kDaySeconds);
    for (const qint64 start : {qint64(0), kSmallChunkBytes})
        writeAged(otherDir + QStringLiteral("/chunks/") + chunkFileName(start),
                  QByteArray::fromStdString(peers::offsetPattern(start, kSmallChunkBytes)), 10 * kDaySeconds);
    QStringList seeds;
    for (int day = 4; day >= 1; --day) {
        seeds << root + QStringLiteral("/mp4_%1/chunks/").arg(day) + chunkFileName(0);
        writeAged(seeds.back(), QByteArray(static_cast<int>(kSmallChunkBytes), 'x'), day * kDaySeconds);
    }

    auto otherWindow = std::make_unique<VodProxyManager>(settings,
                                                         VodProxyManager::Sinks{[](const QString&) {},
                                                                                [](const QString&) {
                                                                                }},
                                                         &clock);
    ASSERT_TRUE(korvid::test::runTask(otherWindow->prepareForPlayback({}, QStringLiteral("mp4"), otherMovie, 0)));

    startManager(settings);
    const auto media = prepare(origin->url("/movie/u/p/new.mp4"));
    ASSERT_TRUE(media);
    const Reply reply = request(mediaPath(*media));
    EXPECT_EQ(reply.status, 206);
    EXPECT_TRUE(holdsFileBytes(reply.body, 0, 1 * MiB));

    for (const QString& seed : seeds)
        EXPECT_FALSE(QFileInfo::exists(seed)) << "an older movie's file stayed: " << seed.toStdString();
    EXPECT_TRUE(QFileInfo::exists(otherDir + QStringLiteral("/chunks/") + chunkFileName(0)));
    EXPECT_TRUE(QFileInfo::exists(otherDir + QStringLiteral("/chunks/") + chunkFileName(kSmallChunkBytes)));
    EXPECT_LE(bytesKeptBelow(root), settings.budget->maxBytes());
    EXPECT_TRUE(lines.join(u'\n').contains(QStringLiteral("[LRU] trimmed to ")));

    // Once the other window is closed, its movie's chunks are the oldest files and make room first.
    otherWindow.reset();
    const auto third = prepare(origin->url("/movie/u/p/third.mp4"));
    ASSERT_TRUE(third);
    EXPECT_TRUE(holdsFileBytes(request(mediaPath(*third)).body, 0, 1 * MiB));
    EXPECT_FALSE(QFileInfo::exists(otherDir + QStringLiteral("/chunks/") + chunkFileName(0)));
    EXPECT_LE(bytesKeptBelow(root), settings.budget->maxBytes());
}

// A movie resumed in another window keeps the chunks around its resume point, besides its first and last.
TEST_F(DiskBudget, AResumedMovieKeepsTheChunksAroundItsResumePoint)
{
    startOrigin(1 * MiB);
    ProxyConfig settings = config();
    settings.readAheadWindowBytes = 1 * MiB;  // resuming at 4 s (2 MiB) keeps 1.5 MiB to 3 MiB
    settings.budget = std::make_shared<glaze::FolderBudget>(settings.cacheRoot, 7 * MiB + 64 * 1024);
    const QString resumedMovie = QString::fromStdString(origin->url("/movie/u/p/resumed.mp4"));
    const QString chunks =
        settings.cacheRoot + u'/' + Mp4Store::folderNameFor(resumedMovie) + QStringLiteral("/chunks/");
    writeAged(QFileInfo(chunks).path() + QStringLiteral("/../meta.json"), "{\"totalLength\":8388608}", kDaySeconds);
    for (qint64 start = 0; start < 8 * MiB; start += kSmallChunkBytes)
        writeAged(chunks + chunkFileName(start),
                  QByteArray::fromStdString(peers::offsetPattern(start, kSmallChunkBytes)), kDaySeconds);

    VodProxyManager otherWindow(settings,
                                {[](const QString&) {},
                                 [](const QString&) {
                                 }},
                                &clock);
    const auto resumed =
        korvid::test::runTask(otherWindow.prepareForPlayback({}, QStringLiteral("mp4"), resumedMovie, 4000));
    ASSERT_TRUE(resumed);
    startManager(settings);
    const auto media = prepare(origin->url("/movie/u/p/new.mp4"));
    ASSERT_TRUE(media);
    EXPECT_TRUE(holdsFileBytes(request(mediaPath(*media)).body, 0, 1 * MiB));

    const std::vector<qint64> kept{0,       3 * kSmallChunkBytes,      2 * MiB, 5 * kSmallChunkBytes,
                                   3 * MiB, 8 * MiB - kSmallChunkBytes};
    for (const qint64 start : kept)
        EXPECT_TRUE(QFileInfo::exists(chunks + chunkFileName(start))) << "chunk " << start << " was deleted";
    EXPECT_LT(QDir(chunks).entryList(QDir::Files).size(), 16) << "room was made from the other chunks";
    EXPECT_LE(bytesKeptBelow(settings.cacheRoot), settings.budget->maxBytes());
    // The other window's snapshot counts what is still on disk, not what its movie once had.
    const qint64 left = QDir(chunks).entryList(QDir::Files).size() * kSmallChunkBytes;
    EXPECT_TRUE(korvid::test::waitUntil([&] {
        const auto snapshot = otherWindow.cacheSnapshotFor(resumed->mediaId);
        return snapshot && snapshot->totalCachedBytes() == left;
    })) << "the snapshot still counts deleted chunks";
}

}  // namespace
}  // namespace korvid::vod_proxy::test
