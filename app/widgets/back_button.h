#pragma once

#include <QToolButton>

#include <functional>

namespace korvid::widgets {

// The back control of a page's header: an arrow pointing back, drawn at the size of the header's icons (24, 22 in
// compact headers) in the theme's text colour, without a desktop frame. It is for the pointer: the keyboard has its
// Back key, and a page opening must not put its focus here. GUI thread only.
class BackButton : public QToolButton {
public:
    explicit BackButton(std::function<void()> back, QWidget* parent = nullptr);

    // Draws the arrow at `size` pixels; the button keeps room around it for the pointer.
    void setArrowSize(int size);
};

}  // namespace korvid::widgets
