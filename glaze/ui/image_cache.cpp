/*
 * Keeps images in a list ordered by use, with a hash of list iterators for lookup; find() and
 * insert() move entries to the front, and eviction takes them from the back.
 */
#include "glaze/ui/image_cache.h"

namespace glaze {

ImageCache::ImageCache(int maxImages, std::int64_t maxBytes) : _maxImages(maxImages), _maxBytes(maxBytes) {}

QImage ImageCache::find(const QString& key)
{
    const auto found = _index.constFind(key);
    if (found == _index.constEnd())
        return {};
    // Splicing relinks the node without invalidating its iterator, so the index stays correct.
    _entries.splice(_entries.begin(), _entries, *found);
    return _entries.front().image;
}

void ImageCache::insert(const QString& key, const QImage& image)
{
    // Removing first keeps a replaced key from being counted twice; a rejected image still drops
    // the old one.
    remove(key);
    const std::int64_t size = image.sizeInBytes();
    // An image that alone exceeds the budget would empty the cache and still not fit.
    if (image.isNull() || size > _maxBytes || _maxImages <= 0)
        return;
    _entries.push_front({key, image, size});
    _index.insert(key, _entries.begin());
    _bytes += size;
    // The new entry fits both limits alone, so eviction stops before reaching it.
    evictToLimits();
}

void ImageCache::remove(const QString& key)
{
    const auto found = _index.find(key);
    if (found == _index.end())
        return;
    _bytes -= (*found)->bytes;
    _entries.erase(*found);
    _index.erase(found);
}

void ImageCache::clear()
{
    _entries.clear();
    _index.clear();
    _bytes = 0;
}

void ImageCache::evictToLimits()
{
    while (!_entries.empty() && (count() > _maxImages || _bytes > _maxBytes)) {
        _bytes -= _entries.back().bytes;
        _index.remove(_entries.back().key);
        _entries.pop_back();
    }
}

}  // namespace glaze
