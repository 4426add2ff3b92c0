#pragma once

#include <QPointer>
#include <QWidget>

namespace glaze {

// The layer inside a window's UI view that carries drawers, sheets, dialogs, snack bars and toasts above the
// app's screens. It is a child of the UI view, always covers it and stays the frontmost child, so overlays
// never become separate top-level windows (which would hide the video). Pointer input reaches the overlays in
// it and passes through to the screens below wherever no overlay is. One per UI view; GUI thread only.
class OverlayLayer : public QWidget {
    Q_OBJECT
public:
    // The view's layer, made on first use.
    static OverlayLayer* of(QWidget* view);
    // The UI view that widget sits in: its nearest ancestor (or itself) that has a layer; null when none has.
    static QWidget* viewOf(const QWidget* widget);

    // Raises the layer above whatever the app put into the view since.
    void bringToFront();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    explicit OverlayLayer(QWidget* view);
    // Takes pointer input only inside the overlays it holds now.
    void updateInputRegion();
};

}  // namespace glaze
