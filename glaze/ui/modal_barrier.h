#pragma once

#include "glaze/ui/overlay_surface.h"

#include <QMouseEvent>

namespace glaze {

// A surface over the whole overlay layer that holds one box (a drawer's panel, a dialog): it places the box again
// at every resize and eats every press, handing one outside the box to pressedOutside(). Nothing reaches the page
// below.
class ModalBarrier : public OverlaySurface {
public:
    using OverlaySurface::OverlaySurface;

protected:
    [[nodiscard]] virtual QWidget* box() const = 0;
    virtual void placeBox() = 0;
    virtual void pressedOutside() = 0;

    void resizeEvent(QResizeEvent* event) override
    {
        placeBox();
        OverlaySurface::resizeEvent(event);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        event->accept();
        const QWidget* held = box();
        if (!held || !held->geometry().contains(event->position().toPoint()))
            pressedOutside();
    }
};

}  // namespace glaze
