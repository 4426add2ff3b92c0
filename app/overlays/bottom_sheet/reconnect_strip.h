#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;

namespace korvid::playback {
class BufferingIndicatorModel;
}

namespace korvid::overlays {

class StripProgress;

// The live sheet's line while playback is being retried: a warning, the indicator's status text with a thin
// progress bar and a "Retry now" button. Visible exactly while the indicator is retrying; it follows every change
// of the indicator for as long as it exists. GUI thread only.
class ReconnectStrip : public QWidget {
    Q_OBJECT
public:
    ReconnectStrip(playback::BufferingIndicatorModel& model, std::function<void()> retryNow, QWidget* parent = nullptr);

    [[nodiscard]] QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();

    QPointer<playback::BufferingIndicatorModel> _model;
    QLabel* _text;
    StripProgress* _progress;
};

}  // namespace korvid::overlays
