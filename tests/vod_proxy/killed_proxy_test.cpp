/*
 * Checks that a cache survives its proxy being killed in the middle of a download. The first test
 * is the victim: the second one starts this same executable again as a child process, hands it
 * cache folder and origin URL through the environment, and reads port and media id from its
 * output. It then drives the child over HTTP until finished chunks and a half-written one lie on
 * disk, kills it, stops the origin, and opens a new proxy on the same folder. The folder is the
 * only state the two proxies share.
 */
#include "app/vod_proxy/chunk_grid.h"
#include "app/vod_proxy/mp4_store.h"
#include "glaze/clock.h"
#include "tests/vod_proxy/proxy_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QProcess>

#include <signal.h>

namespace korvid::vod_proxy::test {
namespace {

// Run only as the child of the test below: a proxy in a process of its own, on the cache and origin it is told,
// that says its port and media id and then serves until it is killed.
TEST(ProxyChildProcess, DISABLED_ServesUntilKilled)
{
    const QString root = qEnvironmentVariable("KORVID_PROXY_CHILD_CACHE");
    const QString url = qEnvironmentVariable("KORVID_PROXY_CHILD_ORIGIN");
    ASSERT_FALSE(root.isEmpty());
    ProxyConfig settings;
    settings.cacheRoot = root;
    VodProxyManager manager(settings, {[](const QString&) {},
                                       [](const QString&) {
                                       }});
    const auto media = korvid::test::runTask(manager.prepareForPlayback({}, QStringLiteral("mp4"), url, 0));
    ASSERT_TRUE(media);
    // The parent reads this through a pipe, so the line must be flushed at once, which std::endl
    // does; it splits the line at its two spaces.
    std::cout << "READY " << manager.port() << ' ' << media->mediaId.toStdString() << std::endl;
    // The condition is never true, so the ten minutes only bound the life of a child that nobody
    // kills.
    korvid::test::waitUntil([] { return false; }, 600'000);
}

using KilledProxy = ProxyFixture;

QStringList filesIn(const QString& dir, const QString& pattern)
{
    return QDir(dir).entryList({pattern}, QDir::Files, QDir::Name);
}

TEST_F(KilledProxy, TheNextProxyServesEveryCompleteChunkWithoutTheOriginAndNoTemporaryFileStays)
{
    const qint64 size = 40 * MiB;
    startOrigin(size);
    // Chunks from 2 MiB on stop 64 KiB into their bodies: the proxy dies in the middle of one.
    origin->setSwitches({.stallFrom = 2 * MiB, .stallAfter = 64 * 1024});
    const std::string url = origin->url("/movie.mp4");
    const QString root = config().cacheRoot;
    const QString chunks =
        root + u'/' + Mp4Store::folderNameFor(QString::fromStdString(url)) + QStringLiteral("/chunks");

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KORVID_PROXY_CHILD_CACHE"), root);
    environment.insert(QStringLiteral("KORVID_PROXY_CHILD_ORIGIN"), QString::fromStdString(url));
    child.setProcessEnvironment(environment);
    // The filter picks the one child test, and the second flag is needed because GoogleTest skips
    // names that begin with DISABLED_.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=ProxyChildProcess.DISABLED_ServesUntilKilled"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForStarted(60'000));
    QByteArray said;
    // Output comes in pieces and GoogleTest prints lines of its own first, so the newline is
    // looked for only after "READY ". Without it the media id could be cut short.
    ASSERT_TRUE(korvid::test::waitUntil(
        [&] {
            child.waitForReadyRead(100);
            said += child.readAllStandardOutput();
            return said.contains("READY ") && said.mid(said.indexOf("READY ")).contains('\n');
        },
        60'000))
        << said.toStdString();
    const QList<QByteArray> words = said.mid(said.indexOf("READY ")).split('\n').front().split(' ');
    ASSERT_EQ(words.size(), 3);
    httplib::Client client("127.0.0.1", words[1].toInt());
    client.set_read_timeout(60, 0);
    const httplib::Result first =
        client.Get(("/mp4/" + words[2].toStdString() + "/video.mp4").c_str(), {{"Range", "bytes=0-1048575"}});
    ASSERT_TRUE(first);
    EXPECT_TRUE(holdsFileBytes(first->body, 0, 1 * MiB));
    // The chunks below 2 MiB are whole; the read-ahead past them is caught mid-body.
    ASSERT_TRUE(korvid::test::waitUntil(
        [&] {
            if (filesIn(chunks, QStringLiteral("chunk_*.bin")).size() < 4)
                return false;
            // A temporary file of 64 KiB holds all that the stalled origin sends for a chunk, so
            // the kill is sure to hit an unfinished download.
            for (const QString& name : filesIn(chunks, QStringLiteral("*.tmp"))) {
                if (QFileInfo(chunks + u'/' + name).size() >= 64 * 1024)
                    return true;
            }
            return false;
        },
        60'000));
    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    // The folder is listed only once the child is gone, and before the next manager starts, so the
    // list is what the killed process left.
    ASSERT_TRUE(child.waitForFinished(60'000));
    origin->stop();

    const QStringList complete = filesIn(chunks, QStringLiteral("chunk_*.bin"));
    ASSERT_GE(complete.size(), 4);
    startManager();
    const auto media = prepare(url, 1);  // a resume: nothing is fetched before the player asks
    ASSERT_TRUE(media);
    EXPECT_TRUE(filesIn(chunks, QStringLiteral("*.tmp")).isEmpty()) << "the killed proxy's download is gone";
    for (const QString& name : complete) {
        const qint64 start = chunkStartFromFileName(name);
        const qint64 length = QFileInfo(chunks + u'/' + name).size();
        ASSERT_EQ(length, chunkSizeFor(start)) << name.toStdString() << ": only whole chunks take a chunk's name";
        // Range ends are inclusive: a chunk of 100 bytes at 200 would be asked for as 200-299. The
        // origin is stopped, so the bytes can only come from disk.
        const Reply reply =
            request(mediaPath(*media),
                    {{"Range", "bytes=" + std::to_string(start) + '-' + std::to_string(start + length - 1)}});
        EXPECT_EQ(reply.status, 206) << name.toStdString();
        EXPECT_TRUE(holdsFileBytes(reply.body, start, length)) << name.toStdString();
    }
}

}  // namespace
}  // namespace korvid::vod_proxy::test
