#pragma once

#include <QImage>
#include <QString>

#include <QCoroTask>

namespace korvid {

class FileCacheManager;
class Logger;

// What a poster or logo shows: the address and the largest size kept after decoding (0 = no bound).
struct CachedImageProvider {
    QString url;
    int maxWidth = 0;
    int maxHeight = 0;
    double scale = 1.0;

    bool isEmpty() const { return url.isEmpty(); }
    bool operator==(const CachedImageProvider&) const = default;
};

// A provider for the address, or the empty provider (logged) when the address is empty or not http(s).
CachedImageProvider wrappedCachedNetworkImageProvider(const Logger& logger, const QString& url, int maxHeight = 0,
                                                      int maxWidth = 0);

// The provider's image, fetched through the store and decoded on a background thread, scaled while decoding to fit
// its bounds without ever being enlarged. A null image when the provider is empty or loading fails (logged):
// image failures never reach the screen as errors. The store must outlive the call.
QCoro::Task<QImage> loadCachedImage(FileCacheManager& store, const Logger& logger, CachedImageProvider provider);

}  // namespace korvid
