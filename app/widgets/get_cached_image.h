#pragma once

#include "app/widgets/cached_network_image.h"

#include <QColor>
#include <QString>
#include <QWidget>

class QPainter;

namespace korvid::widgets {

// The grey movie glyph that stands for a picture that cannot be shown, centred in its box at half the box's
// smaller side. GUI thread only.
class MovieIcon : public QWidget {
    Q_OBJECT
public:
    MovieIcon(int width, int height, QWidget* parent = nullptr);
    [[nodiscard]] int iconSize() const;
    [[nodiscard]] QSize sizeHint() const override { return _box; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSize _box;
};

// Paints the movie glyph of side `size` centred in box.
void paintMovieIcon(QPainter& painter, const QRect& box, int size, QColor colour = Qt::gray);

// Whether an address goes to the network image (its lower-case form starts with "http").
bool isNetworkImageAddress(const QString& address);

// The image part for an address in the window of `context`: the empty address an empty 0 by 0 box, a "data:"
// address the inline image, an http(s) address (any case) the cached network image (showing the fallback's part
// when loading fails, when one is given), anything else the grey movie icon. GUI thread only.
QWidget* getCachedImage(QWidget* context, const QString& address, int width, int height,
                        ImageErrorBuilder fallback = {});

}  // namespace korvid::widgets
