#pragma once

#include <QWidget>

namespace korvid::overlays {

class SubtitleModel;

// The video layer: the main screen's body while a video plays. It fills the space it is given with nothing, so
// the host's video under the transparent UI view shows through; the window's SubtitleModel never holds a text to
// draw over it. GUI thread only.
class SubtitleDisplay : public QWidget {
    Q_OBJECT
public:
    explicit SubtitleDisplay(SubtitleModel& model, QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override { return {0, 0}; }
};

}  // namespace korvid::overlays
