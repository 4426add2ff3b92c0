// Playlists read from the HTTP cache's body file a chunk at a time: gzip or not, UTF-8 checked across every cut.
#include "app/caches/cache_error.h"
#include "app/caches/gzip.h"
#include "app/caches/http_cache.h"
#include "app/sources/m3u_content_parser.h"
#include "app/sources/m3u_playlist.h"
#include "app/sources/m3u_playlist_file.h"
#include "tests/caches/cache_test_fixture.h"
#include "tests/peers/catalogue_generator.h"
#include "tests/peers/http_origin.h"
#include "tests/support/case_names.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace korvid::test {
namespace {

using peers::GzipMode;
using peers::OriginResource;
using simple_http_cache::HttpCache;

// The whole text of a playlist file as the chunked reader gets it, in reads of `chunkBytes`.
QByteArray drain(m3u::PlaylistFile& file, qsizetype chunkBytes)
{
    QByteArray text;
    // The same file is drained again with other chunk sizes, also after a drain that threw, so
    // each pass has to start from the first byte.
    file.rewind();
    std::vector<char> buffer(static_cast<std::size_t>(chunkBytes));
    // Returning the full size tells the reader that the chunk was used up, so no bytes are offered
    // a second time and the text comes out exactly once.
    m3u::readInChunks(file, buffer, [&text](QByteArrayView bytes, bool) {
        text.append(bytes);
        return bytes.size();
    });
    return text;
}

// The cache is built from the logger, clock and network of CacheTest, which exist by then because
// a base is constructed before the members. The origin is started in the constructor body, before
// any test asks for an address.
class PlaylistFileTest : public CacheTest {
protected:
    PlaylistFileTest() { origin.start(); }

    QString url(const std::string& path) const { return QString::fromStdString(origin.url(path)); }
    // Downloads through the cache and gives the path of the body file, so a test reads the bytes
    // in the form the cache stored them.
    QString cachedPath(const std::string& path) { return runTask(cache.downloadWithCachePath(url(path))).path; }
    // Each call uses the same file name, so a path from an earlier call stands for the latest
    // bytes written.
    QString written(const QByteArray& bytes)
    {
        const QString path = dir.filePath(QStringLiteral("playlist.bin"));
        writeBytes(path, bytes);
        return path;
    }

    peers::HttpOrigin origin;
    HttpCache cache{logger, clock, network};
    QTemporaryDir dir;
};

// One body and whether it is well-formed UTF-8; the text download and the file reader are both
// held to that one answer.
struct Utf8Case {
    const char* name;
    std::string body;
    bool valid;
};

class PlaylistFileUtf8 : public PlaylistFileTest, public ::testing::WithParamInterface<Utf8Case> {};

// The file reader accepts exactly what the cache's text download decodes, whether the body was stored plain or
// as gzip and wherever the reads cut a code point, and hands the text over as it came.
TEST_P(PlaylistFileUtf8, AcceptsWhatTheTextDownloadDecodesAtEveryCut)
{
    const Utf8Case& c = GetParam();
    for (const GzipMode gzip : {GzipMode::Off, GzipMode::Encoded}) {
        SCOPED_TRACE(gzip == GzipMode::Off ? "stored plain" : "stored as gzip");
        // Separate paths keep the gzip pass from being answered with the copy cached by the plain
        // pass.
        const std::string path = gzip == GzipMode::Off ? "/plain" : "/gzip";
        origin.set(path, OriginResource::text(c.body).withGzip(gzip));
        try {
            // Either branch settles the case: a download that succeeds requires a valid body, and
            // one that throws requires an invalid body and the format kind.
            runTask(cache.downloadWithCache(url(path)));
            EXPECT_TRUE(c.valid) << "the text download accepted it";
        } catch (const CacheError& error) {
            EXPECT_EQ(error.kind(), CacheError::Kind::format);
            EXPECT_FALSE(c.valid) << "the text download refused it";
        }
        const QString stored = cachedPath(path);
        // How an empty body is stored is left open; only its text is checked below.
        if (!c.body.empty()) {
            EXPECT_EQ(isGzip(fileBytes(stored)), gzip == GzipMode::Encoded);
        }
        m3u::PlaylistFile file(stored);
        // Small reads put the cut inside the sequences. With reads of 2, "Caf\xC3\xA9 " arrives as
        // "Ca", "f\xC3", "\xA9 ", so the reader has to remember the lead byte between reads. The
        // last size takes each body in one read.
        for (const qsizetype chunkBytes : {1, 2, 3, 5, 7, 1 << 20}) {
            SCOPED_TRACE(chunkBytes);
            try {
                EXPECT_EQ(drain(file, chunkBytes), QByteArray::fromStdString(c.body));
                EXPECT_TRUE(c.valid) << "the file reader accepted it";
            } catch (const m3u::PlaylistFileError& error) {
                EXPECT_TRUE(error.notUtf8()) << error.what();
                EXPECT_FALSE(c.valid) << "the file reader refused it";
            }
        }
    }
}

// The refused rows break UTF-8 in different ways. CutSequence and Latin1 end inside a sequence,
// which shows only at the end of the file. Overlong spells "/" in two bytes and OverlongThreeBytes
// in three. Surrogate encodes U+D800, and BeyondUnicode encodes U+110000, one past the last code
// point.
INSTANTIATE_TEST_SUITE_P(Bodies, PlaylistFileUtf8,
                         ::testing::Values(Utf8Case{"Ascii", "#EXTM3U\nplain", true}, Utf8Case{"Empty", "", true},
                                           Utf8Case{"MultiByte", "Caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x93\xBA", true},
                                           Utf8Case{"ByteOrderMark", "\xEF\xBB\xBF#EXTM3U", true},
                                           Utf8Case{"Latin1", "caf\xE9", false},
                                           Utf8Case{"CutSequence", "caf\xC3", false},
                                           Utf8Case{"Overlong", "\xC0\xAF", false},
                                           Utf8Case{"Surrogate", "\xED\xA0\x80", false},
                                           Utf8Case{"BeyondUnicode", "\xF4\x90\x80\x80", false},
                                           Utf8Case{"SequenceBrokenByAnAsciiByte", "ab\xE6\x97xy", false},
                                           Utf8Case{"LoneContinuationBytes", "ab\x80\x80\x80\x80", false},
                                           Utf8Case{"OverlongThreeBytes", "ab\xE0\x80\xAFz", false}),
                         CaseName());

// A code point cut by the reader's own 1 MiB chunk: the valid one is read whole, the broken one refused as the
// cache refuses it, and neither is taken for a refused playlist.
TEST_F(PlaylistFileTest, ACodePointAcrossTheChunkCutIsReadWholeOrRefused)
{
    // Pads the title with x until the bytes before `title` number one less than a chunk. The first
    // 19 bytes are the header and the start of the information line, so 1048556 x's follow, the
    // lead byte of `title` is the last byte of the first chunk and its second byte opens the next.
    const auto playlistWith = [](const QByteArray& title) {
        QByteArray bytes = "#EXTM3U\n#EXTINF:-1,";
        bytes.append(QByteArray(m3u::kPlaylistChunkBytes - 1 - bytes.size(), 'x'));
        bytes.append(title);
        bytes.append("\nhttp://a\n");
        return bytes;
    };
    // Starts as true so that the check below proves the parser itself cleared it.
    bool refused = true;
    const m3u::PlaylistRecords good =
        isolates::_parseM3uFile(logger, written(playlistWith("\xC3\xA9")), QStringLiteral("Src"), &refused);
    EXPECT_FALSE(refused);
    ASSERT_EQ(good.channels, 1);
    EXPECT_TRUE(good.chans.find(QStringLiteral("1"))->front().name.endsWith(QStringLiteral("x\u00e9")));

    try {
        // "(" can't continue the sequence that \xC3 opens, and this shows only once the second
        // chunk is read. The parser has to throw here, not fall back to a default category.
        isolates::_parseM3uFile(logger, written(playlistWith("\xC3(")), QStringLiteral("Src"), &refused);
        FAIL() << "a broken code point was accepted";
    } catch (const m3u::PlaylistFileError& error) {
        EXPECT_TRUE(error.notUtf8()) << error.what();
    }
}

// Bytes that are not UTF-8 after a first line the reader refuses: the bytes' fault is the one reported, as when
// the whole body was checked before it was read.
TEST_F(PlaylistFileTest, TextThatIsNotUtf8IsReportedBeforeAMissingHeader)
{
    bool refused = false;
    // The header is already wrong on the first line and the bad byte comes on the second, so the
    // reader has to go on checking the bytes after it has refused the header.
    EXPECT_THROW(isolates::_parseM3uFile(logger, written("<html>\ncaf\xE9</html>"), QStringLiteral("Src"), &refused),
                 m3u::PlaylistFileError);
    // The same text with a well-formed é leaves only the missing header to report: no exception,
    // the flag set, and a single default category without channels.
    const m3u::PlaylistRecords standIn =
        isolates::_parseM3uFile(logger, written("<html>\ncaf\xC3\xA9</html>"), QStringLiteral("Src"), &refused);
    EXPECT_TRUE(refused);
    EXPECT_EQ(standIn.cats.size(), 1);
    EXPECT_EQ(standIn.channels, 0);
}

// Both failures arrive as PlaylistFileError, and only notUtf8() tells damaged content from a file
// that can't be read.
TEST_F(PlaylistFileTest, BrokenGzipIsNotUtf8AndAMissingFileIsUnreadable)
{
    const QByteArray packed = *gzipCompress(QByteArray::fromStdString(peers::m3uPlaylist(200, 3, "http://a")));
    QByteArray corrupt = packed;
    // Inverting one byte in the middle damages the compressed data and leaves the length and the
    // gzip header as they were.
    corrupt[packed.size() / 2] = static_cast<char>(~corrupt[packed.size() / 2]);
    // Runs `read` and demands a PlaylistFileError with notUtf8() set. An exception of another type
    // isn't caught here and fails the test.
    const auto expectNotUtf8 = [](const auto& read) {
        try {
            read();
            ADD_FAILURE() << "broken gzip data was read";
        } catch (const m3u::PlaylistFileError& error) {
            EXPECT_TRUE(error.notUtf8()) << error.what();
        }
    };
    // A gzip stream ends with an 8-byte trailer, so dropping 9 bytes also takes the last byte of
    // the compressed data. This covers a stream that stops early as well as one that is damaged
    // inside.
    for (const QByteArray& bytes : {packed.first(packed.size() - 9), corrupt}) {
        const QString path = written(bytes);
        expectNotUtf8([&] { isolates::_parseM3uFile(logger, path, QStringLiteral("Src")); });
        m3u::PlaylistFile file(path);
        // The damage has to be reported at each read size, also when the reader has already handed
        // over some text before reaching it.
        for (const qsizetype chunkBytes : {1, 7, 1 << 20}) {
            SCOPED_TRACE(chunkBytes);
            expectNotUtf8([&] { drain(file, chunkBytes); });
        }
    }
    try {
        isolates::_parseM3uFile(logger, dir.filePath(QStringLiteral("missing.bin")), QStringLiteral("Src"));
        FAIL() << "a missing file was read";
    } catch (const m3u::PlaylistFileError& error) {
        EXPECT_FALSE(error.notUtf8()) << error.what();
    }
}

// storedAsGzip is the form expected of the cache's body file, which can differ from the form in
// which the origin sent it.
struct StoredCase {
    const char* name;
    OriginResource resource;
    bool storedAsGzip;
};

class PlaylistFromCache : public PlaylistFileTest, public ::testing::WithParamInterface<StoredCase> {};

// Downloaded through the HTTP cache and read from its body file, a playlist gives the records its bytes give.
TEST_P(PlaylistFromCache, GivesTheRecordsOfItsBytes)
{
    origin.set("/list.m3u", GetParam().resource);
    const QString stored = cachedPath("/list.m3u");
    EXPECT_EQ(isGzip(fileBytes(stored)), GetParam().storedAsGzip);
    bool refused = true;
    const m3u::PlaylistRecords records = isolates::_parseM3uFile(logger, stored, QStringLiteral("Src"), &refused);
    EXPECT_FALSE(refused);
    // The expected records come from the resource's own bytes through the whole-bytes reader, so
    // neither the cache nor the chunked file reader has a part in them.
    const m3u::PlaylistRecords expected =
        m3u::readPlaylistRecords(QByteArrayView(GetParam().resource.body), QStringLiteral("Src"));
    EXPECT_EQ(records.entries, expected.entries);
    EXPECT_EQ(records.channels, expected.channels);
    EXPECT_TRUE(records.cats == expected.cats);
    EXPECT_TRUE(records.chans == expected.chans);
    // Without this, two empty results would compare equal and the test would pass having read
    // nothing.
    EXPECT_GT(records.channels, 0);
}

// Four of the rows below share this text, so they differ only in how it is sent and stored.
const std::string kLargePlaylist = peers::m3uPlaylist(20000, 37, "http://127.0.0.1:8080");

// DeclaredGzipButPlain is sent plain and still expected as gzip on disk. The last row ends its
// lines with carriage returns alone and opens with a byte-order mark, and still has to give its
// one channel.
INSTANTIATE_TEST_SUITE_P(
    Bodies, PlaylistFromCache,
    ::testing::Values(StoredCase{"Plain", OriginResource::text(kLargePlaylist), false},
                      StoredCase{"GzipEncoded", OriginResource::text(kLargePlaylist).withGzip(GzipMode::Encoded), true},
                      StoredCase{"DeclaredGzipButPlain", OriginResource::text(kLargePlaylist).withClaimedGzip(), true},
                      StoredCase{"GzipWithoutHeader", OriginResource::text(kLargePlaylist).withGzip(GzipMode::Raw),
                                 true},
                      StoredCase{"CarriageReturnsAndByteOrderMark",
                                 OriginResource::text("\xEF\xBB\xBF#EXTM3U\r#EXTINF:-1,A\rhttp://a\r"), false}),
    CaseName());

}  // namespace
}  // namespace korvid::test
