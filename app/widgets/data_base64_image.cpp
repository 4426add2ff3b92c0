/*
 * Shows an image carried inside its own address. The constructor extracts the base64 payload and
 * starts a background decode; the result goes to showDecoded, which stores it, opens the box and
 * signals the end.
 */
#include "app/widgets/data_base64_image.h"

#include "app/foundation/util/base64.h"
#include "app/widgets/cached_network_image.h"
#include "glaze/compute.h"
#include "glaze/guarded_task.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QPointer>

namespace korvid::widgets {

// An address ending in ",QUJDRA" gives 6 characters, padded with two "=" to 8.
QString dataPayload(const QString& address)
{
    const qsizetype comma = address.lastIndexOf(QLatin1Char(','));
    QString payload = comma < 0 ? address : address.mid(comma + 1);
    while (payload.size() % 4 != 0)
        payload.append(QLatin1Char('='));
    return payload;
}

QImage decodeBase64Image(const DecodeParams& params)
{
    QByteArray bytes = util::base64Decoder(params.base64);
    if (bytes.isEmpty())
        return {};
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    // Asked before the pixels are read, so the reader can decode at a reduced size: 800 by 600 for
    // a 200 by 200 target gives 200 by 150. An unknown size means a full decode.
    const QSize original = reader.size();
    if (original.isValid() && params.width > 0 && params.height > 0 &&
        (original.width() > params.width || original.height() > params.height))
        reader.setScaledSize(original.scaled(params.width, params.height, Qt::KeepAspectRatio));
    return reader.read();
}

DataBase64Image::DataBase64Image(const QString& address, int width, int height, QWidget* parent)
    : QWidget(parent), _box(width, height)
{
    setFixedSize(0, 0);
    // Captures nothing, because the lambda object is gone once the constructor returns; parameters
    // live on in the coroutine's frame.
    auto decode = [](QPointer<DataBase64Image> self, DecodeParams params) -> QCoro::Task<> {
        auto task = glaze::compute([params] { return decodeBase64Image(params); });
        QImage image = co_await std::move(task);
        // The widget may be deleted while the decode runs.
        if (self)
            self->showDecoded(std::move(image));
    };
    // A failed decode shows nothing; it never reaches the screen as an error.
    glaze::startGuarded(decode(this, DecodeParams{dataPayload(address), width, height}), {});
}

QSize DataBase64Image::sizeHint() const
{
    return _image.isNull() ? QSize(0, 0) : _box;
}

void DataBase64Image::showDecoded(QImage image)
{
    // Set after a failed decode too: it means finished, not successful.
    _decoded = true;
    _image = std::move(image);
    if (!_image.isNull())
        setFixedSize(_box);
    update();
    Q_EMIT decodeFinished();
}

void DataBase64Image::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintScaledDown(painter, rect(), _image);
}

}  // namespace korvid::widgets
