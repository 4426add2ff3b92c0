// Testing M3U playlist addresses for the add-source form, against the stand-in playlist host.
#include "app/caches/file_cache_manager.h"
#include "app/caches/gzip.h"
#include "app/sources/m3u.h"
#include "glaze/lifetime.h"
#include "tests/peers/playlist_host.h"
#include "tests/sources/sources_test_support.h"
#include "tests/support/case_names.h"
#include "tests/support/test_environment.h"

#include <QDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace korvid {
namespace {

using test::runTask;

// A playlist address that carries a secret in its path, as many providers' addresses do.
constexpr char kSecretPath[] = "/get/secret-token-42/playlist.m3u";

class TestM3uFixture : public testing::Test {
protected:
    void SetUp() override
    {
        base = host.start();
        cache.emptyCache();  // the store is shared by the process: start from nothing
    }

    QString url(const char* path) const { return QString::fromStdString(base) + QString::fromUtf8(path); }

    peers::PlaylistHost host;
    std::string base;
    test::SourcesHarness h;
    CCacheManager cache{h.logger, h.clock, h.network};
    glaze::Lifetime window;
    m3u::M3uTestContext ctx{h.logger, cache, {}, h.clock, window.watch()};
};

// More than one chunk of the reader: lines of comments before what follows.
std::string afterComments(const std::string& rest)
{
    static const std::string comments = [] {
        const std::string line = "# " + std::string(98, 'x') + '\n';
        std::string text;
        text.reserve(3 * (std::size_t{1} << 20) + line.size());
        while (text.size() < 3 * (std::size_t{1} << 20))
            text += line;
        return text;
    }();
    return comments + rest;
}

// The gzip form of `text`, cut after `keep` bytes: a stored .gz file that was cut short.
std::string cutGzip(const std::string& text, std::size_t keep)
{
    return gzipCompress(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())))
        ->first(static_cast<qsizetype>(keep))
        .toStdString();
}

// A row's body, shared by the copies gtest makes of each row when the program starts: some are megabytes.
class SharedBody {
public:
    SharedBody(std::nullopt_t) {}
    SharedBody(std::string text) : _text(std::make_shared<const std::string>(std::move(text))) {}
    SharedBody(const char* text) : SharedBody(std::string(text)) {}

    [[nodiscard]] const std::string* get() const { return _text.get(); }

private:
    std::shared_ptr<const std::string> _text;
};

struct TestM3uCase {
    const char* name;
    SharedBody body;  // none: the host answers 404
    std::string expected;
    peers::PeerFaults faults = {};
};

class TestM3uTest : public TestM3uFixture, public testing::WithParamInterface<TestM3uCase> {};

TEST_P(TestM3uTest, AnswersTheForm)
{
    const TestM3uCase& c = GetParam();
    if (const std::string* body = c.body.get())
        host.setDocument(kSecretPath, *body);
    host.setFaults(kSecretPath, c.faults);
    const QString result = runTask(m3u::testM3U(ctx, url(kSecretPath)));
    EXPECT_EQ(result, QString::fromStdString(c.expected)) << result.toStdString();
}

const std::string kWorks = "#EXTM3U\n#EXTINF:-1,A\nhttp://a\n";
const std::string kNoHeader = "Invalid M3U playlist: the first line is not an #EXTM3U header";
const std::string kNotUtf8 = "Body of **** is not valid UTF-8";
constexpr peers::PeerFaults kGzip{.gzip = peers::GzipMode::Encoded};

INSTANTIATE_TEST_SUITE_P(
    Table, TestM3uTest,
    testing::Values(
        TestM3uCase{"Works", kWorks, ""},
        TestM3uCase{"EntryWithoutLinkBeforeAnother", "#EXTM3U\n#EXTINF:-1,A\n#EXTINF:-1,B\n", ""},
        TestM3uCase{"ByteOrderMarkAndCrLf", "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:-1,A\r\nhttp://a\r\n", ""},
        TestM3uCase{"EntryPastTheFirstChunk", "#EXTM3U\n" + afterComments(kWorks), ""},
        TestM3uCase{"EmptyBody", "", "URL did not return data"},
        TestM3uCase{"ByteOrderMarkOnly", "\xEF\xBB\xBF", "URL did not return data"},
        TestM3uCase{"HeaderOnly", "#EXTM3U\n", "M3U did not parse, data length: 8"},
        // UTF-16 units, as the decoded text counts them: the mark dropped, é one, the emoji two.
        TestM3uCase{"LengthInCharacters", "\xEF\xBB\xBF#EXTM3U caf\xC3\xA9 \xF0\x9F\x98\x80\n",
                    "M3U did not parse, data length: 16"},
        TestM3uCase{"InformationLineWithoutLink", "#EXTM3U\n#EXTINF:-1,A\n", "M3U did not parse, data length: 21"},
        TestM3uCase{"NoEntryInManyChunks", "#EXTM3U\n" + afterComments(""),
                    "M3U did not parse, data length: " + std::to_string(8 + afterComments("").size())},
        TestM3uCase{"NoHeader", "hello\n", kNoHeader},
        TestM3uCase{"NoHeaderManyChunks", afterComments(kWorks), kNoHeader},
        TestM3uCase{"NotUtf8", "#EXTM3U\n#EXTINF:-1,caf\xE9\nhttp://a\n", kNotUtf8},
        TestM3uCase{"NotUtf8WithoutHeader", "caf\xE9\n", kNotUtf8},
        // The whole body is checked, not only the chunk the answer could be read from.
        TestM3uCase{"NotUtf8PastTheFirstChunk", "#EXTM3U\n" + afterComments(kWorks + "caf\xE9\n"), kNotUtf8},
        TestM3uCase{"NotUtf8PastTheFirstChunkWithoutHeader", afterComments("caf\xE9\n"), kNotUtf8},
        TestM3uCase{"CutUtf8AtTheEnd", kWorks + "\xC3", kNotUtf8},
        // Stored as received and inflated as it is read; a gzip stream that breaks is not text.
        TestM3uCase{"Gzip", kWorks, "", kGzip},
        TestM3uCase{"GzipServedAsAFile", kWorks, "", peers::PeerFaults{.gzip = peers::GzipMode::Raw}},
        TestM3uCase{"GzipHeaderOnly", "#EXTM3U\n", "M3U did not parse, data length: 8", kGzip},
        TestM3uCase{"GzipEmpty", "", "URL did not return data", kGzip},
        TestM3uCase{"GzipManyChunksNotUtf8", "#EXTM3U\n" + afterComments(kWorks + "\xFF"), kNotUtf8, kGzip},
        TestM3uCase{"BrokenGzip", "\x1F\x8B\x08\x00garbage", kNotUtf8},
        TestM3uCase{"GzipCutShort", cutGzip(kWorks, 20), kNotUtf8},
        TestM3uCase{"NotFound", std::nullopt, "Invalid statusCode: 404"},
        TestM3uCase{"ServerError", kWorks, "Invalid statusCode: 500", peers::PeerFaults{.status = 500}},
        TestM3uCase{"ConnectionLost", "#EXTM3U\n" + afterComments(kWorks), "Connection closed",
                    peers::PeerFaults{.dropAfter = 1000}}),
    test::CaseName());

TEST_F(TestM3uFixture, LogsMissThenHitAndDownloadsOnce)
{
    host.setDocument(kSecretPath, kWorks);
    for (const QString& expected :
         {QStringLiteral("❌ CACHE_MISS: M3U test data - downloading"), QStringLiteral("🎯 CACHE_HIT: M3U test data")}) {
        test::CapturedOutput output;
        EXPECT_EQ(runTask(m3u::testM3U(ctx, url(kSecretPath))), QString());
        const QString log = output.take();
        EXPECT_TRUE(log.contains(expected)) << log.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("doM3u get file string "))) << log.toStdString();
        EXPECT_FALSE(log.contains(u"secret-token-42")) << log.toStdString();
    }
    EXPECT_EQ(host.countRequests(kSecretPath), 1u);
}

// A live stream's address typed as a playlist's: the download stops at the list ceiling (lowered here to spare the
// disk) with one line for the user, and leaves nothing in the cache.
TEST_F(TestM3uFixture, AnEndlessStreamEndsWithTheCeilingsLineAndStoresNothing)
{
    DownloadCeilings ceilings;
    ceilings.list = qint64{8} << 20;
    cache.setCeilings(ceilings);
    host.setDocument(kSecretPath, "\x47 stream bytes ");
    host.setFaults(kSecretPath, peers::PeerFaults{.endless = true});
    EXPECT_EQ(runTask(m3u::testM3U(ctx, url(kSecretPath))),
              QStringLiteral("The address sent more than 8 MiB: is it a stream rather than a playlist?"));
    EXPECT_FALSE(cache.getFileFromCache(url(kSecretPath)));
    QStringList files = QDir(cache.directory()).entryList(QDir::Files);
    files.removeAll(QStringLiteral("index.json"));
    EXPECT_EQ(files, QStringList());
    EXPECT_TRUE(test::waitUntil([&] { return host.endlessBodiesOpen() == 0; }));
}

TEST_F(TestM3uFixture, AWindowClosedDuringTheDownloadStopsThere)
{
    host.setDocument(kSecretPath, kWorks);
    test::CapturedOutput output;
    auto testing = m3u::testM3U(ctx, url(kSecretPath));
    window.end();  // before the reply can arrive: it comes through the event loop
    EXPECT_EQ(runTask(std::move(testing)), QString());
    EXPECT_FALSE(output.take().contains(QStringLiteral("doM3u get file string")));
}

}  // namespace
}  // namespace korvid
