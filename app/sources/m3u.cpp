#include "app/sources/m3u.h"

#include "app/foundation/log/credential_mask.h"
#include "app/foundation/log/logger.h"
#include "app/foundation/util/toast.h"
#include "app/sources/m3u_playlist.h"

#include <glaze/clock.h>

#include <chrono>
#include <exception>

namespace korvid::m3u {

namespace {

QString errorText(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

QString elapsedSince(const M3uLoadContext& ctx, std::int64_t startUs)
{
    return formatElapsed(std::chrono::microseconds(ctx.clock.monotonicUs() - startUs));
}

// Fetches the body through the general file cache, logging whether it was cached (never the address).
QCoro::Task<QString> fetchPlaylist(M3uLoadContext& ctx, const QString& url, const QString& hitLine,
                                   const QString& missLine, std::int64_t startUs)
{
    ctx.logger.logI(ctx.cache.getFileFromCache(url) ? hitLine : missLine);
    QString text = co_await ctx.cache.getFileAsString(url, ctx.headers);
    ctx.logger.logI(QStringLiteral("doM3u get file string ") + elapsedSince(ctx, startUs));
    co_return text;
}

}  // namespace

QCoro::Task<> doM3u(M3uLoadContext& ctx, QString url, QString providerName)
{
    // Copied before the first wait: `ctx` dies with the window.
    const std::weak_ptr<const void> alive = ctx.alive;
    const std::int64_t startUs = ctx.clock.monotonicUs();
    QString text;
    try {
        text = co_await fetchPlaylist(ctx, url, QStringLiteral("🎯 CACHE_HIT: M3U data for '%1'").arg(providerName),
                                      QStringLiteral("❌ CACHE_MISS: M3U data for '%1' - downloading").arg(providerName),
                                      startUs);
    } catch (const std::exception& error) {
        if (alive.expired()) {
            co_return;
        }
        const QString message = hideAddress(errorText(error), url);
        ctx.logger.logI(QStringLiteral("Caught error getting m3u: ") + message);
        util::showToastShort(ctx.logger, QStringLiteral("Error with M3U: ") + message);
        co_return;
    }
    if (alive.expired()) {
        co_return;
    }
    co_await parseM3u(ctx, std::move(text), providerName);
    if (alive.expired()) {
        co_return;
    }
    ctx.logger.logI(QStringLiteral("After parseM3u total time: ") + elapsedSince(ctx, startUs));
    const auto* lists = ctx.catalogue.chans.find(providerName);
    ctx.logger.logI(QStringLiteral("done doM3u %1").arg(lists ? lists->size() : 0));
    ctx.logger.logI(QStringLiteral("doM3u EPG loading skipped (loadEpg=false)"));
}

QCoro::Task<> parseM3u(M3uLoadContext& ctx, QString text, QString providerName)
{
    const std::weak_ptr<const void> alive = ctx.alive;
    // Read everything before touching the catalogue, so a refused playlist leaves the source as it was.
    PlaylistRecords records = readPlaylistRecords(text, providerName);
    ctx.catalogue.cats[providerName].clear();
    ctx.catalogue.chans[providerName].clear();
    int written = 0;
    for (auto& [id, category] : records.cats) {
        if (++written % 10 == 0) {
            co_await ctx.clock.sleep(0);  // let screens run between groups
            if (alive.expired()) {
                co_return;  // the window, its catalogue and this context are gone
            }
        }
        // Other code may add sources while we yield (moving the maps): look the source's maps up each time.
        ctx.catalogue.cats[providerName].insertOrAssign(id, std::move(category));
        ctx.catalogue.chans[providerName].insertOrAssign(id, std::move(*records.chans.find(id)));
    }
}

QCoro::Task<QString> testM3U(M3uLoadContext& ctx, QString url)
{
    const std::int64_t startUs = ctx.clock.monotonicUs();
    QString text;
    try {
        text = co_await fetchPlaylist(ctx, url, QStringLiteral("🎯 CACHE_HIT: M3U test data"),
                                      QStringLiteral("❌ CACHE_MISS: M3U test data - downloading"), startUs);
    } catch (const std::exception& error) {
        co_return hideAddress(errorText(error), url);
    }
    if (text.isEmpty()) {
        co_return QStringLiteral("URL did not return data");
    }
    try {
        if (readPlaylist(text).empty()) {
            co_return QStringLiteral("M3U did not parse, data length: %1").arg(text.size());
        }
    } catch (const std::exception& error) {
        co_return errorText(error);
    }
    co_return QString();
}

}  // namespace korvid::m3u
