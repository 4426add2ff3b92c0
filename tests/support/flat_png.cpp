/*
 * Fills an image with one colour and encodes it as PNG in memory, without a file.
 */
#include "tests/support/flat_png.h"

#include <QBuffer>
#include <QImage>

namespace korvid::test {

std::string pngOf(QColor colour, QSize size)
{
    // This format stores no alpha.
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

}  // namespace korvid::test
