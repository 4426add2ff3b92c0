#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

// Where the window commands and a new window put a window, as pure functions of the screen's visible area (the
// screen without panels), in top-left screen coordinates.
namespace korvid::host::WindowGeometry {

inline constexpr int kNewWindowOffset = 50;

// A new window of size opens 50 px right of and below the main window's frame, pulled back inside visible
// (when known): past the right edge it starts 50 px from the visible left, past the bottom 50 px below the top.
[[nodiscard]] QPoint newWindowOrigin(const QRect& mainFrame, QSize size, std::optional<QRect> visible);

// The whole visible area.
[[nodiscard]] QRect fill(const QRect& visible);
// The size kept, centred; halves round away from zero.
[[nodiscard]] QPoint centred(const QRect& visible, QSize size);
// The left or right part, full height: half the width, at least minimumWidth, at most the whole width.
[[nodiscard]] QRect tileLeft(const QRect& visible, int minimumWidth);
[[nodiscard]] QRect tileRight(const QRect& visible, int minimumWidth);

}  // namespace korvid::host::WindowGeometry
