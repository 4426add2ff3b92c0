#pragma once

#include "app/caches/cached_image.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>

class QWidget;

namespace glaze {
class Clock;
class ImageCache;
}  // namespace glaze

namespace korvid {
class Logger;
}

namespace korvid::widgets {

// One window's posters and logos: fetched through the image store "CCacheImages", decoded and scaled off the GUI
// thread, and kept in the window's image cache (the UI kit's), so image parts and list delegates share one copy of
// each picture. Each image (address and size) loads once at a time for all who ask; a failed one is remembered and
// not asked for again by rows that paint (image()), so list rows do not hammer a dead address, while a part made
// anew asks again (imageAfresh()). It lives as a child of the window's UI view;
// its owner deletes it before the logger it was given. GUI thread only.
class ImageLoader : public QObject {
    Q_OBJECT
public:
    enum class Status { Absent, Loading, Ready, Failed };
    // How a provider's image is fetched and decoded (a null image on failure). None: through the image store.
    using Fetch = std::function<QCoro::Task<QImage>(CachedImageProvider provider)>;

    // The loader of the window whose UI view is `view` (made on the first call; the view gets a UI kit if it has
    // none). `logger` is copied; its registered secrets must outlive the loader.
    static ImageLoader* install(QWidget* view, const Logger& logger, const glaze::Clock& clock, Fetch fetch = {});
    // The loader of the window `widget` is in (found through its ancestors), or null.
    static ImageLoader* of(const QWidget* widget);

    ~ImageLoader() override;

    // The provider's image when the window's image cache has it. Otherwise starts loading it (once) and answers a
    // null image; imageReady or imageFailed follows. An empty provider answers a null image and loads nothing.
    QImage image(const CachedImageProvider& provider);
    // image() for a part made anew (a page opened again): a failure remembered from before is asked again, so one
    // failed load does not leave the picture blank for the window's life.
    QImage imageAfresh(const CachedImageProvider& provider);
    // The provider's image when the window's image cache has it; starts nothing.
    [[nodiscard]] QImage cached(const CachedImageProvider& provider) const;
    [[nodiscard]] Status status(const CachedImageProvider& provider) const;
    [[nodiscard]] const Logger& logger() const;
    [[nodiscard]] static QString cacheKey(const CachedImageProvider& provider);

Q_SIGNALS:
    // The image is in the window's cache now (also handed over here: an image too big for the cache is not kept).
    void imageReady(const QString& key, const QImage& image);
    void imageFailed(const QString& key);

private:
    struct Shared;
    ImageLoader(QWidget* view, const Logger& logger, const glaze::Clock& clock, Fetch fetch);
    glaze::ImageCache* cache() const;
    QCoro::Task<> load(CachedImageProvider provider, QString key);

    QPointer<QWidget> _view;
    std::shared_ptr<Shared> _shared;  // held by running loads too, so the store outlives them
    QSet<QString> _loading;
    QSet<QString> _failed;
};

}  // namespace korvid::widgets
