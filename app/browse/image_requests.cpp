/*
 * Turns lookups made while painting into background loads: image() answers from the cache or
 * starts fetch(), which stores the decoded picture before it emits ready(), so the repaint finds
 * it there.
 */
#include "app/browse/image_requests.h"

#include "glaze/guarded_task.h"
#include "glaze/ui/image_cache.h"
#include "glaze/ui/ui_kit.h"

namespace korvid::browse {

ImageRequests::ImageRequests(QWidget* owner, Loader loader, int width, int height)
    : QObject(owner), _owner(owner), _loader(std::move(loader)), _width(width), _height(height)
{
}

ImageRequests::~ImageRequests() = default;

glaze::ImageCache& ImageRequests::cache()
{
    if (glaze::UiKit* kit = _owner ? glaze::UiKit::of(_owner) : nullptr)
        return kit->imageCache();
    if (!_ownCache)
        _ownCache = std::make_unique<glaze::ImageCache>();
    return *_ownCache;
}

// The size is part of the key, as in "200x200:" plus the address, so one cache can hold the same
// picture at several sizes.
QString ImageRequests::key(const QString& url) const
{
    return QStringLiteral("%1x%2:").arg(_width).arg(_height) + url;
}

QImage ImageRequests::cached(const QString& url)
{
    return url.isEmpty() ? QImage() : cache().find(key(url));
}

QImage ImageRequests::image(const QString& url)
{
    if (url.isEmpty() || !_loader)
        return {};
    const QImage found = cache().find(key(url));
    if (!found.isNull() || _pending.contains(url) || _failed.contains(url))
        return found;
    // Marked before fetch() starts, since a load that finishes without suspending removes the mark
    // again.
    _pending.insert(url);
    ++_requests;
    // Image failures are never errors of the screen: fetch() catches its own.
    glaze::startGuarded(fetch(url), {});
    return {};
}

QCoro::Task<> ImageRequests::fetch(QString url)
{
    // The weak pointer lives in the coroutine's frame; once it has expired, this object is gone
    // and no member may be touched.
    std::weak_ptr<void> alive = _alive;
    QImage decoded;
    try {
        decoded = co_await _loader(url, _width, _height);
    } catch (...) {
        decoded = {};
    }
    if (alive.expired())
        co_return;
    _pending.remove(url);
    if (decoded.isNull()) {
        _failed.insert(url);
        co_return;
    }
    cache().insert(key(url), decoded);
    Q_EMIT ready(url);
}

}  // namespace korvid::browse
