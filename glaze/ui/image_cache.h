#pragma once

#include <QHash>
#include <QImage>
#include <QString>

#include <cstdint>
#include <list>

namespace glaze {

// One window's decoded images, most recently used kept: at most kMaxImages entries and kMaxBytes of pixels. An
// image bigger than the byte limit is not kept. GUI thread only (decoding happens elsewhere; results come here).
class ImageCache {
public:
    static constexpr int kMaxImages = 50;
    static constexpr std::int64_t kMaxBytes = 15LL * 1024 * 1024;

    explicit ImageCache(int maxImages = kMaxImages, std::int64_t maxBytes = kMaxBytes);

    // The image under key, or a null image; a hit makes it the most recently used.
    [[nodiscard]] QImage find(const QString& key);
    [[nodiscard]] bool contains(const QString& key) const { return _index.contains(key); }
    void insert(const QString& key, const QImage& image);
    void remove(const QString& key);
    void clear();

    [[nodiscard]] int count() const { return static_cast<int>(_entries.size()); }
    [[nodiscard]] std::int64_t bytes() const { return _bytes; }
    [[nodiscard]] int maxImages() const { return _maxImages; }
    [[nodiscard]] std::int64_t maxBytes() const { return _maxBytes; }

private:
    struct Entry {
        QString key;
        QImage image;
        std::int64_t bytes = 0;
    };
    void evictToLimits();

    int _maxImages;
    std::int64_t _maxBytes;
    std::int64_t _bytes = 0;
    std::list<Entry> _entries;  // front: most recently used
    QHash<QString, std::list<Entry>::iterator> _index;
};

}  // namespace glaze
