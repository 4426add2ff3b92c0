/*
 * Checks how Mp4Store names its folder, takes up what an earlier run left on disk, and commits
 * finished downloads. The reload tests plant meta.json and chunk files under a temporary root,
 * then call open() and compare what the new store reports and which files survive. The files have
 * to be in place before the store is built. Each test has its own root, so nothing carries over
 * from one to the next.
 */
#include "app/vod_proxy/chunk_grid.h"
#include "app/vod_proxy/mp4_store.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

namespace korvid::vod_proxy {
namespace {

const QString kOrigin = QStringLiteral("http://127.0.0.1:9/movie/u/p/1.mp4");

class Mp4StoreTest : public testing::Test {
protected:
    // Derives the folder with the store's own naming function, so planted files land where the
    // store looks for them.
    QString assetDir() const { return _root.path() + u'/' + Mp4Store::folderNameFor(kOrigin); }

    void writeFile(const QString& relative, const QByteArray& bytes) const
    {
        const QString path = assetDir() + u'/' + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    void writeTotal(qint64 total) const
    {
        writeFile(QStringLiteral("meta.json"), "{\"totalLength\":" + QByteArray::number(total) + "}");
    }
    void writeChunk(qint64 start, qint64 length) const
    {
        writeFile(QStringLiteral("chunks/") + chunkFileName(start), QByteArray(static_cast<int>(length), 'x'));
    }
    Mp4Store open() const
    {
        // The callback writes into this fixture, so a store made here must not outlive the test.
        return Mp4Store(_root.path(), kOrigin, 524288, [this](const QString& line) { _lines << line; });
    }

    QTemporaryDir _root;
    // Mutable because open() is const, yet the callback it hands out appends here.
    mutable QStringList _lines;
};

TEST_F(Mp4StoreTest, FolderIsTheHashOfTheAddressNeverTheAddress)
{
    const QString name = Mp4Store::folderNameFor(kOrigin);
    EXPECT_TRUE(name.startsWith(QStringLiteral("mp4_")));
    EXPECT_EQ(name.size(), 4 + 16);
    // The query counts towards the name: a changed token leads to another folder, and so to a
    // separate cache.
    EXPECT_NE(name, Mp4Store::folderNameFor(kOrigin + QStringLiteral("?token=2")));
}

TEST_F(Mp4StoreTest, TotalAtTheTailBudgetPlusOneIsDamagedOneMoreIsNot)
{
    writeTotal(524289);
    EXPECT_EQ(open().totalLength(), std::nullopt);
    writeTotal(524290);
    EXPECT_EQ(open().totalLength(), 524290);
}

TEST_F(Mp4StoreTest, SevenHundredKibRehydratesAsTwoChunks)
{
    writeTotal(700 * 1024);
    writeChunk(0, 524288);
    // 700 KiB is 716800 bytes; less the first 524288 that leaves 192512. A chunk this short is
    // right only because it ends the file.
    writeChunk(524288, 192512);
    writeFile(QStringLiteral("chunks/") + chunkFileName(1048576) + QStringLiteral(".x1.tmp"), "half");
    Mp4Store store = open();
    EXPECT_EQ(store.chunks(), (std::map<qint64, qint64>{{0, 524288}, {524288, 192512}}));
    EXPECT_TRUE(store.hasChunk(524288));
    EXPECT_EQ(QDir(assetDir() + QStringLiteral("/chunks")).entryList(QDir::Files).size(), 2)
        << "a temporary file left by a stopped run is removed";
}

TEST_F(Mp4StoreTest, ShortOrOversizedChunksThatCannotBeRightAreDropped)
{
    // With 10 MiB in total, none of the three starts below is the last chunk, so each needs
    // exactly 524288 bytes.
    writeTotal(10 * 1024 * 1024);
    writeChunk(0, 300 * 1024);       // short, not the last
    writeChunk(524288, 524288 + 1);  // longer than its place
    writeChunk(1048576, 524288);     // fine
    Mp4Store store = open();
    EXPECT_EQ(store.chunks(), (std::map<qint64, qint64>{{1048576, 524288}}));
    EXPECT_FALSE(QFile::exists(store.chunkPath(0)));
    EXPECT_FALSE(QFile::exists(store.chunkPath(524288)));
}

TEST_F(Mp4StoreTest, ACommittedDownloadIsTrackedAndADuplicateKeepsTheFirst)
{
    Mp4Store store = open();
    // Two downloads of one chunk may overlap, so each call has to give a path of its own.
    const QString first = store.temporaryPathFor(0);
    const QString second = store.temporaryPathFor(0);
    EXPECT_NE(first, second);
    for (const QString& path : {first, second}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(524288, path == first ? 'a' : 'b'));
    }
    EXPECT_TRUE(store.commitDownload(first, 0, 524288));
    // The later commit still reports success, because the chunk is present; its own file is
    // deleted.
    EXPECT_TRUE(store.commitDownload(second, 0, 524288));
    QFile kept(store.chunkPath(0));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.read(1), "a");
    EXPECT_FALSE(QFile::exists(second));
}

}  // namespace
}  // namespace korvid::vod_proxy
