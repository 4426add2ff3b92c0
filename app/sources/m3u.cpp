#include "app/sources/m3u.h"

#include "app/caches/cache_error.h"
#include "app/caches/http_cache.h"
#include "app/foundation/log/credential_mask.h"
#include "app/foundation/log/logger.h"
#include "app/sources/m3u_playlist.h"
#include "app/sources/m3u_playlist_file.h"

#include <glaze/clock.h>
#include <glaze/compute.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>
#include <vector>

namespace korvid::m3u {

namespace {

QString errorText(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

// The length in UTF-16 units of the source's text (a leading byte-order mark dropped, as the body's decoding drops
// it), read from the start to the end. The source has checked that its bytes are UTF-8.
qsizetype textLength(PlaylistByteSource& source)
{
    source.rewind();
    std::vector<char> buffer(kPlaylistChunkBytes);
    qsizetype length = 0;
    QByteArray head;  // the first three bytes, which a read may split
    for (qsizetype got; (got = source.read(buffer.data(), static_cast<qsizetype>(buffer.size()))) > 0;) {
        head.append(buffer.data(), std::min<qsizetype>(got, 3 - head.size()));
        for (qsizetype i = 0; i < got; ++i) {
            const auto byte = static_cast<unsigned char>(buffer[static_cast<std::size_t>(i)]);
            // One unit per code point, two for those beyond the basic plane (four-byte sequences).
            length += ((byte & 0xC0) != 0x80 ? 1 : 0) + (byte >= 0xF0 ? 1 : 0);
        }
    }
    return head == "\xEF\xBB\xBF" ? length - 1 : length;
}

// The answer for the stored body at `path`: read twice at most, in chunks, on a pool thread. Like the text the
// whole body once gave: a body that is not UTF-8 fails the test as such, whatever its first lines hold; an empty
// one, or one without entries, is told apart from one that holds at least one.
QString answerForBody(const QString& path, const QString& url)
{
    try {
        PlaylistFile body(path);
        std::optional<QString> refusal;
        try {
            if (countPlaylistEntries(body) > 0)
                return {};  // that pass read every byte: they are UTF-8
        } catch (const PlaylistError& error) {
            refusal = errorText(error);
        }
        const qsizetype length = textLength(body);
        if (length == 0)
            return QStringLiteral("URL did not return data");
        if (refusal)
            return *refusal;
        return QStringLiteral("M3U did not parse, data length: %1").arg(length);
    } catch (const PlaylistFileError& error) {
        const CacheError failure =
            error.notUtf8() ? simple_http_cache::HttpCache::notUtf8Error(url, simple_http_cache::AddressShown::masked)
                            : FileCacheManager::unreadableFileError(url);
        return hideAddress(errorText(failure), url);
    }
}

}  // namespace

QCoro::Task<QString> testM3U(M3uTestContext& ctx, QString url)
{
    // Copied before the first wait: `ctx` dies with the window.
    const glaze::Lifetime::Watch lifetime = ctx.lifetime;
    const std::int64_t startUs = ctx.clock.monotonicUs();
    ctx.logger.logI(ctx.cache.getFileFromCache(url) ? QStringLiteral("🎯 CACHE_HIT: M3U test data")
                                                    : QStringLiteral("❌ CACHE_MISS: M3U test data - downloading"));
    QString path;
    try {
        auto download = ctx.cache.getSingleFile(url, ctx.headers);
        path = (co_await std::move(download)).filePath;
    } catch (const std::exception& error) {
        co_return hideAddress(errorText(error), url);
    }
    if (lifetime.ended())
        co_return QString();
    ctx.logger.logI(QStringLiteral("doM3u get file string ") +
                    formatElapsed(std::chrono::microseconds(ctx.clock.monotonicUs() - startUs)));
    try {
        auto reading = glaze::compute([path, url] { return answerForBody(path, url); });
        co_return co_await std::move(reading);
    } catch (const std::exception& error) {
        co_return errorText(error);
    }
}

}  // namespace korvid::m3u
