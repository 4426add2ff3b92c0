#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

namespace glaze {

// The base of every widget the UI kit puts into a window's overlay layer (drawer scrim, sheet, dialog barrier,
// snack bar). A key that nothing inside it handled goes on to the page that owns the overlay (and from there up
// to the view), as if the overlay were part of that page; it never reaches the layer's own parents twice. A
// surface without an owner lets such keys go on to the layer and the view.
class OverlaySurface : public QWidget {
    Q_OBJECT
public:
    // Made inside the overlay layer of view.
    OverlaySurface(QWidget* view, QWidget* keyOwner);

    [[nodiscard]] QWidget* keyOwner() const { return _keyOwner; }
    void setKeyOwner(QWidget* owner) { _keyOwner = owner; }
    // Painted under the children; transparent by default.
    void setFill(const QColor& fill);
    // Keeps the surface over the whole layer (scrims, barriers).
    void setFillsLayer(bool fills);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void forward(QKeyEvent* event);

    QPointer<QWidget> _keyOwner;
    QColor _fill = Qt::transparent;
    bool _fillsLayer = false;
};

}  // namespace glaze
