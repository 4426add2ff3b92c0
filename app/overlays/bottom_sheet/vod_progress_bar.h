#pragma once

#include "app/overlays/bottom_sheet/vod_cache_ranges.h"

#include <QString>
#include <QWidget>

#include <optional>

namespace korvid::overlays {

struct BarColours;

// What the VOD bar shows: the position (the preview while scrubbing) of the duration, the cached ranges and the
// times as written.
struct VodBarState {
    qint64 shownMs = 0;
    qint64 durationMs = 0;  // below 1: the section is an empty 25 px space
    bool scrubbing = false;
    bool highlighted = false;  // the bar has the keys: hint, frame and margin
    CachedRanges cache;
    QString shownText;
    QString durationText;
};

// The VOD sheet's progress section, painted in one widget: the hint while highlighted, the bar (track, played part,
// cached ranges, thumb), the cache line and the two times. Pointer input on it reports fractions of the bar's own
// rectangle, so its right end is the media's end. GUI thread only.
class VodProgressBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBarHeight = 12;
    static constexpr int kEmptyHeight = 25;

    explicit VodProgressBar(QWidget* parent = nullptr);

    void setState(VodBarState state);
    [[nodiscard]] const VodBarState& state() const { return _state; }
    // Where the bar is drawn, in this widget's coordinates.
    [[nodiscard]] QRect barRect() const;
    // The fraction of the bar at x, clamped to 0..1; 0 while the bar has no width.
    [[nodiscard]] double fractionAt(int x) const;

Q_SIGNALS:
    // Any pointer use (the sheet stays open).
    void pointerActivity();
    void tapped(double fraction);
    void dragStarted();
    void dragMoved(double fraction);
    void dragEnded();
    void dragCancelled();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    [[nodiscard]] int margin() const;
    [[nodiscard]] int hintHeight() const;
    [[nodiscard]] int wantedHeight() const;
    void paintBar(QPainter& painter, const QRect& bar, const BarColours& look) const;

    VodBarState _state;
    std::optional<int> _pressX;
    bool _dragging = false;
};

}  // namespace korvid::overlays
