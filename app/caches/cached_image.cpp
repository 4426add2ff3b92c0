#include "app/caches/cached_image.h"

#include "app/caches/atomic_file.h"
#include "app/caches/cache_error.h"
#include "app/caches/file_cache_manager.h"
#include "app/caches/gzip.h"
#include "app/foundation/log/logger.h"
#include "glaze/compute.h"

#include <QBuffer>
#include <QImageReader>

namespace korvid {

namespace {

// The decoded size: the image fitted into the bounds (a 0 bound leaves that side free), never enlarged.
QSize fittedSize(QSize original, int maxWidth, int maxHeight)
{
    const QSize bounds(maxWidth > 0 ? maxWidth : original.width(), maxHeight > 0 ? maxHeight : original.height());
    if (original.width() <= bounds.width() && original.height() <= bounds.height())
        return original;
    return original.scaled(bounds, Qt::KeepAspectRatio);
}

struct Decoded {
    QImage image;
    QString error;
};

}  // namespace

CachedImageProvider wrappedCachedNetworkImageProvider(const Logger& logger, const QString& url, int maxHeight,
                                                      int maxWidth)
{
    if (url.isEmpty() || !url.toLower().startsWith(QStringLiteral("http"))) {
        logger.logI(
            QStringLiteral("wrappedCachedNetworkImageProvider: Invalid URL (%1), returning empty provider.").arg(url));
        return {};
    }
    return {url, maxWidth, maxHeight, 1.0};
}

QCoro::Task<QImage> loadCachedImage(FileCacheManager& store, const Logger& logger, CachedImageProvider provider)
{
    if (provider.isEmpty())
        co_return QImage();
    QString path;
    try {
        path = (co_await store.getSingleFile(provider.url)).filePath;
    } catch (const CacheError& error) {
        logger.logI(QStringLiteral("Image load failed for %1: %2").arg(provider.url, error.message()));
        co_return QImage();
    }
    auto job = [path, provider] {
        Decoded out;
        QString error;
        auto raw = readWholeFile(path, &error);
        if (!raw) {
            out.error = error;
            return out;
        }
        // Stored as received: a server may have sent the image gzip-encoded.
        QByteArray bytes = gunzipOrRaw(std::move(*raw));
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer);
        reader.setAutoTransform(true);
        const QSize original = reader.size();
        if (original.isValid())
            reader.setScaledSize(fittedSize(original, provider.maxWidth, provider.maxHeight));
        out.image = reader.read();
        if (out.image.isNull())
            out.error = reader.errorString();
        return out;
    };
    const Decoded decoded = co_await glaze::compute(std::move(job));
    if (decoded.image.isNull())
        logger.logI(QStringLiteral("Image decode failed for %1: %2").arg(provider.url, decoded.error));
    co_return decoded.image;
}

}  // namespace korvid
