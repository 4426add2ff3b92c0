/*
 * Loads each image once for a whole window and tells everyone who waits by signal. A request goes
 * from image() to the cache, then to the loading and failed sets, and only then to load(), a
 * coroutine that fetches, files the result and emits. What a load needs after the window has
 * closed sits in Shared, which the loader and its running loads own together. The destructor cuts
 * Shared off from the window, and load() checks that the loader still exists before it touches any
 * member.
 */
#include "app/widgets/image_loader.h"

#include "app/caches/file_cache_manager.h"
#include "app/foundation/log/logger.h"
#include "glaze/clock.h"
#include "glaze/guarded_task.h"
#include "glaze/ui/image_cache.h"
#include "glaze/ui/ui_kit.h"

#include <QNetworkAccessManager>
#include <QWidget>

#include <atomic>

namespace korvid::widgets {

namespace {

const QString kObjectName = QStringLiteral("korvid_image_loader");

// The window's clock while its loader lives; the system's afterwards. Loads still finishing after the window closed
// date their store records and log lines through it, and must not reach the window's clock, which is gone by then.
class WindowClockWhileOpen final : public glaze::Clock {
public:
    explicit WindowClockWhileOpen(const glaze::Clock& window) : _window(&window) {}
    ~WindowClockWhileOpen() override { stop(); }

    // GUI thread, before the window's clock goes.
    void detach() { _window.store(nullptr); }

    [[nodiscard]] std::int64_t nowMs() const override { return current().nowMs(); }
    [[nodiscard]] std::int64_t monotonicUs() const override { return current().monotonicUs(); }
    [[nodiscard]] std::unique_ptr<glaze::Timer> createTimer(QObject* parent = nullptr) const override
    {
        return current().createTimer(parent);
    }

private:
    const glaze::Clock& current() const
    {
        // Read once into a local: with two reads, a detach() between the test and the use would
        // give a null pointer to dereference.
        const glaze::Clock* window = _window.load();
        return window ? *window : _system;
    }

    std::atomic<const glaze::Clock*> _window;
    glaze::SystemClock _system;
};

}  // namespace

struct ImageLoader::Shared {
    Shared(const Logger& appLogger, const glaze::Clock& windowClock, Fetch fetchImage)
        : clock(windowClock), logger(clock), store(logger, clock, network), fetch(std::move(fetchImage))
    {
        // This logger is a separate one on the detachable clock, so the toast sink and the
        // credential mask have to be carried over from the app's.
        logger.setToastSink(appLogger.toastSink());
        logger.setCredentialMask(appLogger.credentialMask());
    }
    // The order of the members matters: the logger is built on the clock, and the store on the
    // logger, the clock and the network. Destruction runs in reverse, so the store goes before
    // what it was given.
    WindowClockWhileOpen clock;
    Logger logger;
    QNetworkAccessManager network;
    ImgCachePlainManager store;
    Fetch fetch;
};

ImageLoader::ImageLoader(QWidget* view, const Logger& logger, const glaze::Clock& clock, Fetch fetch)
    : QObject(view), _view(view), _shared(std::make_shared<Shared>(logger, clock, std::move(fetch)))
{
    setObjectName(kObjectName);
    glaze::UiKit::install(view, clock);
}

ImageLoader::~ImageLoader()
{
    // A load still running finishes on the shared store; it must not reach this window's clock, secrets or toasts.
    _shared->clock.detach();
    _shared->logger.setCredentialMask(nullptr);
    _shared->logger.setToastSink({});
}

ImageLoader* ImageLoader::install(QWidget* view, const Logger& logger, const glaze::Clock& clock, Fetch fetch)
{
    // When the view already has a loader, the logger, clock and fetch of this call go unused.
    if (auto* existing = view->findChild<ImageLoader*>(kObjectName, Qt::FindDirectChildrenOnly))
        return existing;
    return new ImageLoader(view, logger, clock, std::move(fetch));
}

ImageLoader* ImageLoader::of(const QWidget* widget)
{
    // The search starts at the widget itself and looks only at direct children on each level, so
    // the nearest loader up the tree wins.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* loader = w->findChild<ImageLoader*>(kObjectName, Qt::FindDirectChildrenOnly))
            return loader;
    }
    return nullptr;
}

const Logger& ImageLoader::logger() const
{
    return _shared->logger;
}

QString ImageLoader::cacheKey(const CachedImageProvider& provider)
{
    // A 300 by 450 request gives "300x450 " and then the address, so each size of a picture is an
    // entry of its own. The address goes in last because arg() would take a "%1" inside it for a
    // place marker.
    return QStringLiteral("%1x%2 %3").arg(provider.maxWidth).arg(provider.maxHeight).arg(provider.url);
}

glaze::ImageCache* ImageLoader::cache() const
{
    glaze::UiKit* kit = _view ? glaze::UiKit::of(_view) : nullptr;
    return kit ? &kit->imageCache() : nullptr;
}

ImageLoader::Status ImageLoader::status(const CachedImageProvider& provider) const
{
    const QString key = cacheKey(provider);
    if (_loading.contains(key))
        return Status::Loading;
    if (_failed.contains(key))
        return Status::Failed;
    glaze::ImageCache* images = cache();
    // Ready is read from the cache and not remembered, so an image the cache has dropped is Absent
    // again and the next image() reloads it.
    return images && images->contains(key) ? Status::Ready : Status::Absent;
}

QImage ImageLoader::cached(const CachedImageProvider& provider) const
{
    glaze::ImageCache* images = provider.isEmpty() ? nullptr : cache();
    return images ? images->find(cacheKey(provider)) : QImage();
}

QImage ImageLoader::image(const CachedImageProvider& provider)
{
    if (provider.isEmpty())
        return {};
    if (QImage found = cached(provider); !found.isNull())
        return found;
    const QString key = cacheKey(provider);
    if (_loading.contains(key) || _failed.contains(key))
        return {};
    // Marked before the load starts, since load() may run to its end within this call and remove
    // the key. Marked afterwards, the key would stay and block later loads.
    _loading.insert(key);
    // The handler holds Shared and not the loader, which may be gone when it runs. load() catches
    // std::exception from the fetch itself, so this is for what escapes that.
    glaze::startGuarded(load(provider, key), [shared = _shared](const QString& text, const std::exception_ptr&) {
        shared->logger.logI(QStringLiteral("Image load failed: ") + text);
    });
    return {};
}

QImage ImageLoader::imageAfresh(const CachedImageProvider& provider)
{
    // Only the failure is forgotten: if the same key is loading right now, image() still joins
    // that load.
    _failed.remove(cacheKey(provider));
    return image(provider);
}

// Both parameters are taken by value because the coroutine outlives the references its caller
// holds.
QCoro::Task<> ImageLoader::load(CachedImageProvider provider, QString key)
{
    const std::shared_ptr<Shared> shared = _shared;
    const QPointer<ImageLoader> self(this);
    QImage image;
    try {
        // Two statements, not one co_await of a conditional expression: GCC evaluates both of its arms.
        if (shared->fetch)
            image = co_await shared->fetch(provider);
        else
            image = co_await loadCachedImage(shared->store, shared->logger, provider);
    } catch (const std::exception& e) {
        shared->logger.logI(
            QStringLiteral("Image load failed for %1: %2").arg(provider.url, QString::fromUtf8(e.what())));
    }
    // The window closed during the fetch: the image is dropped, and `this` must not be used from
    // here on.
    if (!self)
        co_return;
    // The sets and the cache are brought up to date before either signal, so a slot that calls
    // status() or cached() sees the outcome. An exception above left the image null and counts as
    // a failure.
    _loading.remove(key);
    if (image.isNull()) {
        _failed.insert(key);
        Q_EMIT imageFailed(key);
        co_return;
    }
    if (glaze::ImageCache* images = cache())
        images->insert(key, image);
    Q_EMIT imageReady(key, image);
}

}  // namespace korvid::widgets
