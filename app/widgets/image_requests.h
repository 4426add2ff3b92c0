#pragma once

#include "app/caches/cached_image.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QWidget>

namespace korvid::widgets {

class ImageLoader;

// Images of one size for the rows a view paints, through the window's image loader: the window's image cache
// first, else one load per address (an address that failed is not asked again); ready() tells the view to repaint
// once an image has loaded or its load has failed.
// Only painted rows ask, so only rows in view load. Without an image loader in the window nothing loads.
// GUI thread only.
class ImageRequests : public QObject {
    Q_OBJECT
public:
    ImageRequests(QWidget* owner, int width, int height);
    ~ImageRequests() override;

    // The decoded image, or a null image while loading, after a failure, or for an empty or refused address.
    QImage image(const QString& url);
    // The decoded image when the cache holds it; asks for nothing.
    QImage cached(const QString& url);
    // Whether the address was refused or its load failed: nothing more will come for it.
    [[nodiscard]] bool failed(const QString& url) const;

Q_SIGNALS:
    void ready(const QString& url);

private:
    ImageLoader* loader();
    CachedImageProvider provider(const ImageLoader& loader, const QString& url);

    QPointer<QWidget> _owner;
    int _width;
    int _height;
    QPointer<ImageLoader> _loader;
    QHash<QString, QString> _asked;  // the loader's key -> the address, until the image is ready
    QSet<QString> _refused;          // addresses that are not http(s): refused (and logged) once
};

}  // namespace korvid::widgets
