#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

namespace korvid::widgets {

// The input of the background decode: the base64 text and the target size in logical pixels.
struct DecodeParams {
    QString base64;
    int width = 0;
    int height = 0;
    bool operator==(const DecodeParams&) const = default;
};

// The payload of a "data:" address (the text after its last comma, or all of it), padded with "=" to a multiple
// of 4.
QString dataPayload(const QString& address);
// Decodes the payload and its image, scaled while decoding to fit the target size (never enlarged). A null image
// when either step fails: the part then shows nothing. Thread-safe; runs on a pool thread.
QImage decodeBase64Image(const DecodeParams& params);

// An inline image: an empty 0 by 0 box until the background decode is done (and when it gave no image), then the
// image at the given size, made smaller to fit but never larger. Each part decodes anew. GUI thread only.
class DataBase64Image : public QWidget {
    Q_OBJECT
public:
    DataBase64Image(const QString& address, int width, int height, QWidget* parent = nullptr);

    [[nodiscard]] QImage image() const { return _image; }
    [[nodiscard]] bool decoded() const { return _decoded; }
    [[nodiscard]] QSize sizeHint() const override;

Q_SIGNALS:
    void decodeFinished();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showDecoded(QImage image);

    QSize _box;
    QImage _image;
    bool _decoded = false;
};

}  // namespace korvid::widgets
