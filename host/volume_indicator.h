#pragma once

#include "glaze/clock.h"

#include <QLabel>

#include <memory>

namespace korvid::host {

// "Volume: 60%" over a window's content for 1.0 s after a volume key. It takes neither focus nor clicks, so keys
// keep reaching the app while it shows. GUI thread only.
class VolumeIndicator : public QLabel {
    Q_OBJECT
public:
    static constexpr int kShowMs = 1000;

    VolumeIndicator(const glaze::Clock& clock, QWidget* parent);

    // Shows volume (again for the full time when already up).
    void showVolume(int volume);

private:
    std::unique_ptr<glaze::Timer> _hideTimer;
};

}  // namespace korvid::host
