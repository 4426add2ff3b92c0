#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <memory>

namespace glaze {
class ImageCache;
}

namespace korvid::browse {

// Images of the rows a view paints: the window's image cache first, else one request per address (an address that
// failed is not asked again); ready() tells the view to repaint. Only painted rows ask, so only rows in view load.
// GUI thread only.
class ImageRequests : public QObject {
    Q_OBJECT
public:
    using Loader = std::function<QCoro::Task<QImage>(QString url, int width, int height)>;

    ImageRequests(QWidget* owner, Loader loader, int width, int height);
    ~ImageRequests() override;

    // The decoded image, or a null image while loading, after a failure, or for an empty address.
    QImage image(const QString& url);
    // The decoded image when the cache holds it; asks for nothing.
    QImage cached(const QString& url);
    [[nodiscard]] int requestsMade() const { return _requests; }

Q_SIGNALS:
    void ready(const QString& url);

private:
    QCoro::Task<> fetch(QString url);
    glaze::ImageCache& cache();
    QString key(const QString& url) const;

    QPointer<QWidget> _owner;
    Loader _loader;
    int _width;
    int _height;
    QSet<QString> _pending;
    QSet<QString> _failed;
    std::unique_ptr<glaze::ImageCache> _ownCache;  // only when the window has no UI kit
    std::shared_ptr<void> _alive = std::make_shared<int>(0);
    int _requests = 0;
};

}  // namespace korvid::browse
