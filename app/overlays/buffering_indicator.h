#pragma once

#include "app/overlays/buffering_indicator_look.h"

#include <QPointer>
#include <QWidget>

class QLabel;

namespace glaze {
class Clock;
}

namespace korvid {
class Logger;
}

namespace korvid::playback {
class BufferingIndicatorModel;
}

namespace korvid::overlays {

class IndicatorCircle;
class ProgressRing;

// The status indicator over the video: a ring in a dark circle and a label box under it, drawn from the window's
// BufferingIndicatorModel (every timing lives in the model). It keeps itself centred in its parent and is a
// zero-size box while the model is hidden; it never takes the mouse or focus. It follows the model from creation
// to removal and redraws only while it is on screen. GUI thread only.
class BufferingIndicator : public QWidget {
    Q_OBJECT
public:
    BufferingIndicator(playback::BufferingIndicatorModel& model, const glaze::Clock& clock, const Logger& logger,
                       QWidget* parent = nullptr);
    ~BufferingIndicator() override;

    [[nodiscard]] const IndicatorLook& look() const { return _look; }
    [[nodiscard]] ProgressRing* ring() const { return _ring; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void onModelUpdate();
    void rebuild();
    void placeInParent();

    playback::BufferingIndicatorModel& _model;
    const Logger& _logger;
    IndicatorLook _look;
    QWidget* _content = nullptr;
    IndicatorCircle* _circle = nullptr;
    ProgressRing* _ring = nullptr;
    QLabel* _label = nullptr;
    QLabel* _secondLine = nullptr;
};

}  // namespace korvid::overlays
