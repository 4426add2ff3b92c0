/*
 * Stands between a view that paints rows and the window's image loader, which speaks in keys and
 * signals for the whole window. image() notes the key it asks for in _asked, and the loader's
 * answer is turned back into the address and passed on as ready(). Addresses that yield no
 * provider are kept in _refused and go no further.
 */
#include "app/widgets/image_requests.h"

#include "app/widgets/image_loader.h"

namespace korvid::widgets {

ImageRequests::ImageRequests(QWidget* owner, int width, int height)
    : QObject(owner), _owner(owner), _width(width), _height(height)
{
}

ImageRequests::~ImageRequests() = default;

// Looked up when first needed: the view may join its window after this is made.
ImageLoader* ImageRequests::loader()
{
    if (!_loader && _owner) {
        _loader = ImageLoader::of(_owner);
        if (_loader) {
            const auto answered = [this](const QString& key) {
                // The loader reports images that others asked for too, so unknown keys are
                // skipped. take() clears the entry before ready() goes out, so a slot may ask for
                // the address again.
                if (_asked.contains(key))
                    Q_EMIT ready(_asked.take(key));
            };
            connect(_loader, &ImageLoader::imageReady, this, answered);
            connect(_loader, &ImageLoader::imageFailed, this, answered);
        }
    }
    return _loader;
}

CachedImageProvider ImageRequests::provider(const ImageLoader& loader, const QString& url)
{
    if (url.isEmpty() || _refused.contains(url))
        return {};
    CachedImageProvider made = wrappedCachedNetworkImageProvider(loader.logger(), url, _height, _width);
    if (made.isEmpty())
        _refused.insert(url);
    return made;
}

QImage ImageRequests::cached(const QString& url)
{
    ImageLoader* images = url.isEmpty() ? nullptr : loader();
    return images ? images->cached(provider(*images, url)) : QImage();
}

bool ImageRequests::failed(const QString& url) const
{
    // This looks up no loader: until image() or cached() has found one, only an empty or refused
    // address counts as failed.
    if (url.isEmpty() || _refused.contains(url))
        return true;
    return _loader && _loader->status(wrappedCachedNetworkImageProvider(_loader->logger(), url, _height, _width)) ==
                          ImageLoader::Status::Failed;
}

QImage ImageRequests::image(const QString& url)
{
    ImageLoader* images = url.isEmpty() ? nullptr : loader();
    if (!images)
        return {};
    const CachedImageProvider wanted = provider(*images, url);
    if (wanted.isEmpty())
        return {};
    // Noted before the load starts: a load may end before image() returns.
    const QString key = ImageLoader::cacheKey(wanted);
    _asked.insert(key, url);
    const QImage found = images->image(wanted);
    // The entry is kept only while an answer is still to come. For a cached image or a remembered
    // failure no signal follows, and a load that ended within image() has already sent ready().
    if (images->status(wanted) != ImageLoader::Status::Loading)
        _asked.remove(key);
    return found;
}

}  // namespace korvid::widgets
