#include "host/player/video_view.h"

#include "host/player/layer_redraw.h"
#include "host/player/video_frame_buffer.h"

#include <QPainter>
#include <QPointer>

namespace korvid::host {

VideoView::VideoView(std::shared_ptr<VideoFrameBuffer> frames, QWidget* parent)
    : QWidget(parent), _frames(std::move(frames)), _layerRedraw(new LayerRedraw(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    // The listener runs on a video thread; the buffer holds its lock while it runs and the destructor unsets
    // it under that lock, so the view is never reached after it is gone.
    _frames->setFrameListener([this] {
        if (!_repaintPending.exchange(true))
            QMetaObject::invokeMethod(
                this, [this] { showNewFrame(); }, Qt::QueuedConnection);
    });
}

VideoView::~VideoView()
{
    _frames->setFrameListener({});
}

void VideoView::showNewFrame()
{
    if (_seenThroughTranslucentView)
        _layerRedraw->redrawAll();
    else
        update();
}

void VideoView::paintEvent(QPaintEvent*)
{
    _repaintPending.store(false);
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (_frames->paint(painter, rect()))
        Q_EMIT framePainted();
}

}  // namespace korvid::host
