// Downloads past their kind's ceiling: every store stops them, tells the user in one line and keeps nothing.
#include "app/caches/cache_error.h"
#include "app/caches/download_ceiling.h"
#include "app/caches/file_cache_manager.h"
#include "app/caches/http_cache.h"
#include "tests/caches/cache_test_fixture.h"
#include "tests/peers/playlist_host.h"
#include "tests/support/case_names.h"

#include <QDir>

#include <functional>

namespace korvid::test {
namespace {

using simple_http_cache::AddressShown;
using simple_http_cache::HttpCache;

// Each kind's ceiling lowered to a size of its own, so that the message tells which ceiling stopped a download.
constexpr DownloadCeilings kLowered{128 << 10, 192 << 10, 64 << 10, 320 << 10};

// Gives the tests a host with a body that never ends at /stream and a short, complete playlist at
// /list. A test can later turn /list endless too, by setting faults on it.
class CeilingTest : public CacheTest {
protected:
    CeilingTest()
    {
        host.start();
        peers::PeerFaults endless;
        endless.endless = true;
        host.setDocument("/stream", "\x47 a live stream's bytes ");
        host.setFaults("/stream", endless);
        host.setDocument("/list", "#EXTM3U\n#EXTINF:-1,One\nhttp://x/1\n");
    }

    QString url(const char* path) const { return QString::fromStdString(host.baseUrl()) + QString::fromLatin1(path); }

    // The files a folder holds besides a store's index.
    static QStringList filesIn(const QString& folder)
    {
        // The index is a store's own bookkeeping and may remain after a failed download. Other
        // names stay in the list, so a stored body or a partly written file listed here fails the
        // comparison with an empty list.
        QStringList files = QDir(folder).entryList(QDir::Files);
        files.removeAll(QStringLiteral("index.json"));
        return files;
    }

    // As a fixture member the host outlives the stores, which the tests make as locals, so it can
    // still be asked about its open bodies after a store has gone.
    peers::PlaylistHost host;
};

// Declared ahead because the two types need each other: CeilingCase names the fixture in its
// function type, and the fixture takes CeilingCase as its parameter.
class CeilingKinds;

// One way into the caches: the message of the error it ends with, and the folder where it would have stored.
struct CeilingCase {
    const char* name;
    DownloadKind kind;
    // Has to fill in the folder itself, since the store it creates no longer exists when the call
    // returns and the test lists the folder afterwards.
    std::function<QString(CeilingKinds&, const QString& url, QString& folder)> download;
};

class CeilingKinds : public CeilingTest, public testing::WithParamInterface<CeilingCase> {
public:
    // Store is a manager built from a logger, a clock and a network manager. No kind is passed in,
    // so the ceiling that stops the download is the one the store picks by its own configuration.
    // The ceilings must be lowered before the fetch, or the endless body would run on to the
    // shipped ones.
    template <typename Store>
    QString throughStore(const QString& url, QString& folder)
    {
        Store store(logger, clock, network);
        store.setCeilings(kLowered);
        folder = store.directory();
        return messageOf(store.getSingleFile(url));
    }

    // Unlike the file stores, this cache takes the kind with each download, so the same class
    // serves both the list and the small reply cases.
    QString throughHttpCache(const QString& url, QString& folder, DownloadKind kind)
    {
        HttpCache cache(logger, clock, network);
        cache.setCeilings(kLowered);
        folder = cache.directory();
        return messageOf(cache.downloadWithCachePath(url, {}, AddressShown::masked, kind));
    }

private:
    // Runs the download to its end and turns its failure into text. A download that succeeds gives
    // a null string, which cannot equal the expected message, so the calling test fails. An
    // exception other than CacheError passes through and fails the test as well.
    template <typename T>
    static QString messageOf(QCoro::Task<T> download)
    {
        try {
            runTask(std::move(download));
        } catch (const CacheError& error) {
            EXPECT_EQ(error.kind(), CacheError::Kind::tooLarge);
            return error.message();
        }
        return {};
    }
};

// The message names the size of the ceiling that was passed, so equality proves that the right
// kind applied and not merely that some limit did.
TEST_P(CeilingKinds, AnEndlessBodyStopsAtItsKindsCeilingAndLeavesNothing)
{
    QString folder;
    const QString message = GetParam().download(*this, url("/stream"), folder);
    EXPECT_EQ(message, ceilingPassedMessage(kLowered.of(GetParam().kind)));
    EXPECT_EQ(filesIn(folder), QStringList());
    // Giving up on the body is not enough: the connection must close too, or the host would go on
    // sending. The host may notice the closing a little later, hence the wait.
    EXPECT_TRUE(test::waitUntil([&] { return host.endlessBodiesOpen() == 0; }));
}

INSTANTIATE_TEST_SUITE_P(Stores, CeilingKinds,
                         testing::Values(CeilingCase{"Playlists", DownloadKind::list,
                                                     [](CeilingKinds& fixture, const QString& url, QString& folder) {
                                                         return fixture.throughStore<CCacheManager>(url, folder);
                                                     }},
                                         CeilingCase{"AccountChecks", DownloadKind::smallReply,
                                                     [](CeilingKinds& fixture, const QString& url, QString& folder) {
                                                         return fixture.throughStore<NoCachePlainManager>(url, folder);
                                                     }},
                                         CeilingCase{"Images", DownloadKind::image,
                                                     [](CeilingKinds& fixture, const QString& url, QString& folder) {
                                                         return fixture.throughStore<ImgCachePlainManager>(url, folder);
                                                     }},
                                         CeilingCase{"CatalogueLists", DownloadKind::list,
                                                     [](CeilingKinds& fixture, const QString& url, QString& folder) {
                                                         return fixture.throughHttpCache(url, folder,
                                                                                         DownloadKind::list);
                                                     }},
                                         CeilingCase{"ItemDetails", DownloadKind::smallReply,
                                                     [](CeilingKinds& fixture, const QString& url, QString& folder) {
                                                         return fixture.throughHttpCache(url, folder,
                                                                                         DownloadKind::smallReply);
                                                     }}),
                         test::CaseName());

// The address that once served a list and now streams: the expired entry is asked for again (a conditional request
// that must not read the stream either), the download stops at the ceiling, and the stored list stays as it was.
TEST_F(CeilingTest, AStoredListStaysWhenItsAddressTurnsIntoAStream)
{
    HttpCache cache(logger, clock, network);
    cache.setCeilings(kLowered);
    const QString address = url("/list");
    // The first download stores the complete list. Its bytes are kept here to compare with the
    // file after the failed refresh.
    const QString bin = runTask(cache.downloadWithCachePath(address)).path;
    const QByteArray stored = fileBytes(bin);
    ASSERT_FALSE(stored.isEmpty());

    peers::PeerFaults endless;
    endless.endless = true;
    // Only the faults change. The address stays the same, so the second call meets the entry
    // stored by the first.
    host.setFaults("/list", endless);
    // Two hours, 2 * 3600 * 1000 = 7,200,000 ms, take the entry past its validity. Without this
    // step the second call could return the stored file and never reach the stream.
    clock.advance(2 * 3600 * 1000);
    try {
        runTask(cache.downloadWithCachePath(address));
        FAIL() << "the stream was stored";
    } catch (const CacheError& error) {
        // The call names no kind, so this also checks that a list is the default.
        EXPECT_EQ(error.message(), ceilingPassedMessage(kLowered.list));
    }
    EXPECT_EQ(fileBytes(bin), stored);
    // A refresh that fails must not leave its temporary file beside the stored body.
    EXPECT_EQ(QDir(cache.directory()).entryList(QDir::Files).filter(QStringLiteral(".tmp_")), QStringList());
    EXPECT_TRUE(test::waitUntil([&] { return host.endlessBodiesOpen() == 0; }));
}

// The unit is the largest that divides the size without a remainder. 64 MiB is less than one GiB
// and so stays in MiB, while 1000 is not a whole number of KiB and is given in bytes.
TEST(CeilingMessage, NamesEachShippedCeilingInTheLargestWholeUnit)
{
    EXPECT_EQ(ceilingPassedMessage(kDownloadCeilings.list),
              QStringLiteral("The address sent more than 1 GiB: is it a stream rather than a playlist?"));
    EXPECT_EQ(ceilingPassedMessage(kDownloadCeilings.of(DownloadKind::guide)),
              QStringLiteral("The address sent more than 4 GiB: is it a stream rather than a playlist?"));
    EXPECT_EQ(ceilingPassedMessage(kDownloadCeilings.of(DownloadKind::image)),
              QStringLiteral("The address sent more than 20 MiB: is it a stream rather than a playlist?"));
    EXPECT_EQ(ceilingPassedMessage(kDownloadCeilings.of(DownloadKind::smallReply)),
              QStringLiteral("The address sent more than 64 MiB: is it a stream rather than a playlist?"));
    EXPECT_EQ(ceilingPassedMessage(1000),
              QStringLiteral("The address sent more than 1000 bytes: is it a stream rather than a playlist?"));
}

}  // namespace
}  // namespace korvid::test
