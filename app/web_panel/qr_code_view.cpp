/*
 * Encodes a text with libqrencode into a one-bit image and paints it enlarged in a rounded box.
 * Encoding happens once, in setText, which leaves an image, a failure flag or neither; painting
 * reads just that result to choose between the code, the red notice and the grey placeholder.
 * Changing the side therefore needs a repaint but no new encoding.
 */
#include "app/web_panel/qr_code_view.h"

#include "app/foundation/log/logger.h"

#include <QPainter>
#include <QPainterPath>

#include <qrencode.h>

#include <memory>

namespace korvid::web_panel {
namespace {

// Lets unique_ptr release the code with the library's own function, as its memory must not go
// through delete.
struct QrCodeDeleter {
    void operator()(QRcode* code) const { QRcode_free(code); }
};

constexpr int kRadius = 8;

}  // namespace

QrCodeView::QrCodeView(const Logger& log, QWidget* parent) : QWidget(parent), _log(log)
{
    setObjectName(QStringLiteral("WebServerQrCode"));
    setFixedSize(_side, _side);
}

void QrCodeView::setText(const QString& text)
{
    // Cleared first, so an empty or failing text cannot leave the previous code on show.
    _modules = QImage();
    _failed = false;
    if (!text.isEmpty()) {
        const QByteArray bytes = text.toUtf8();
        // The length counts UTF-8 bytes, not characters. Version 0 leaves the choice of size to
        // the library.
        const std::unique_ptr<QRcode, QrCodeDeleter> code(
            QRcode_encodeData(static_cast<int>(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()),
                              0, QR_ECLEVEL_H));
        if (!code) {
            _failed = true;
            _log.logE(QStringLiteral("WebServerDisplayWidget: Error generating QR code: the text does not fit"));
        } else {
            _modules = QImage(code->width, code->width, QImage::Format_Mono);
            _modules.setColor(0, qRgb(255, 255, 255));
            _modules.setColor(1, qRgb(0, 0, 0));
            // The library stores one byte per module, row by row; only the lowest bit tells dark
            // from light, so the others are masked off.
            for (int y = 0; y < code->width; ++y) {
                for (int x = 0; x < code->width; ++x)
                    _modules.setPixel(x, y, code->data[y * code->width + x] & 1U);
            }
        }
    }
    update();
}

void QrCodeView::setSide(int side)
{
    _side = side;
    setFixedSize(side, side);
    update();
}

void QrCodeView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    painter.fillPath(box, Qt::white);
    const QRect inner = rect().adjusted(kPadding, kPadding, -kPadding, -kPadding);
    if (_modules.isNull()) {
        painter.fillRect(inner, _failed ? QColor(Qt::red) : QColor(Qt::gray));
        painter.setPen(Qt::white);
        painter.drawText(inner, Qt::AlignCenter | Qt::TextWordWrap,
                         _failed ? QStringLiteral("Error generating QR code") : QStringLiteral("QR Code"));
        return;
    }
    // Whole pixels per module keep every module's edges sharp for a camera.
    const int available = inner.width() - 2 * kQuietZone;
    // At least 1, since a box narrower than the code would otherwise give scale 0 and draw
    // nothing.
    const int scale = std::max(1, available / _modules.width());
    const int drawn = scale * _modules.width();
    const QPoint origin(inner.x() + (inner.width() - drawn) / 2, inner.y() + (inner.height() - drawn) / 2);
    // Antialiasing was wanted for the rounded corners only; smoothing would blur the modules.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRect(origin, QSize(drawn, drawn)), _modules);
}

}  // namespace korvid::web_panel
