#pragma once

#include <QWidget>

#include <atomic>
#include <memory>

namespace korvid::host {

class LayerRedraw;
class VideoFrameBuffer;

// Paints a player's decoded frames, scaled to fit on black, under the window's transparent UI view. It takes no
// part in input: mouse events fall through and it never takes focus. GUI thread only; frames arrive from the
// decoder through the shared buffer, which asks for a repaint at most once per painted frame.
class VideoView : public QWidget {
    Q_OBJECT
public:
    explicit VideoView(std::shared_ptr<VideoFrameBuffer> frames, QWidget* parent = nullptr);
    ~VideoView() override;

    [[nodiscard]] const std::shared_ptr<VideoFrameBuffer>& frames() const { return _frames; }

    // Set while a view in front of this one is drawn see-through (an opacity below 1): each new frame then has
    // the window draw every layer again over the video (see LayerRedraw).
    void setSeenThroughTranslucentView(bool seenThrough) { _seenThroughTranslucentView = seenThrough; }

Q_SIGNALS:
    // A decoded frame reached the screen (emitted from paintEvent).
    void framePainted();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showNewFrame();

    std::shared_ptr<VideoFrameBuffer> _frames;
    // Set by the decoder thread when it has asked for a repaint, cleared when the repaint runs.
    std::atomic<bool> _repaintPending{false};
    bool _seenThroughTranslucentView = false;
    LayerRedraw* _layerRedraw = nullptr;
};

}  // namespace korvid::host
