/*
 * Hands decoded pictures to the painter by swapping three images. unlockPicture() swaps the
 * written picture into _ready and sets _fresh; the next paint() swaps it into _painting and draws
 * it outside the lock. configure() must succeed before there is anything to write or paint.
 */
#include "host/player/video_frame_buffer.h"

#include <QPainter>

namespace korvid::host {

unsigned VideoFrameBuffer::configure(unsigned width, unsigned height)
{
    std::lock_guard lock(_pictureMutex);
    // Dropped before the size is checked, so after a refusal lockPicture() returns null and
    // paint() returns false.
    _writing = QImage();
    _ready = QImage();
    _painting = QImage();
    _fresh = false;
    _hasFrame = false;
    _displaySize = QSize();
    _displaySizeWanted = true;
    // Both limits are needed: 8192 x 8192 passes the side check, but its 67,108,864 pixels exceed
    // the 33,177,600 allowed.
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide ||
        std::uint64_t{width} * height > kMaxPixels)
        return 0;
    for (QImage* picture : {&_writing, &_ready, &_painting}) {
        *picture = QImage(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGB32);
        if (picture->isNull()) {
            _writing = _ready = _painting = QImage();
            return 0;
        }
    }
    return static_cast<unsigned>(_writing.bytesPerLine());
}

void VideoFrameBuffer::clear()
{
    std::lock_guard lock(_pictureMutex);
    // The images stay allocated; only the flags go, so nothing is painted until another frame is
    // unlocked and painted.
    _fresh = false;
    _hasFrame = false;
}

void* VideoFrameBuffer::lockPicture()
{
    std::lock_guard lock(_pictureMutex);
    // Never shared (pictures only change places), so this neither copies nor allocates.
    return _writing.isNull() ? nullptr : _writing.bits();
}

void VideoFrameBuffer::unlockPicture()
{
    std::lock_guard lock(_pictureMutex);
    if (_writing.isNull())
        return;
    // A ready frame not yet painted goes back to the decoder and is overwritten: a slow painter
    // skips frames.
    std::swap(_writing, _ready);
    _fresh = true;
}

void VideoFrameBuffer::frameShown()
{
    ++_framesShown;
    std::lock_guard lock(_listenerMutex);
    if (_listener)
        _listener();
}

void VideoFrameBuffer::setFrameListener(FrameListener listener)
{
    std::lock_guard lock(_listenerMutex);
    _listener = std::move(listener);
}

bool VideoFrameBuffer::paint(QPainter& painter, const QRect& target)
{
    QImage frame;
    QSize shown;
    {
        std::lock_guard lock(_pictureMutex);
        if (_fresh) {
            std::swap(_ready, _painting);
            _fresh = false;
            _hasFrame = true;
        }
        if (!_hasFrame || _painting.isNull())
            return false;
        // A shallow copy: configure() may drop the pictures while this one is drawn.
        frame = _painting;
        shown = _displaySize.isValid() ? _displaySize : frame.size();
    }
    // A 1920x1080 frame in a 1280x1280 target becomes 1280x720, with 280 rows free above and
    // below.
    const QSize fitted = shown.scaled(target.size(), Qt::KeepAspectRatio);
    QRect placed(QPoint(0, 0), fitted);
    placed.moveCenter(target.center());
    painter.drawImage(placed, frame);
    return true;
}

void VideoFrameBuffer::setDisplaySize(QSize size)
{
    std::lock_guard lock(_pictureMutex);
    _displaySize = size;
}

QSize VideoFrameBuffer::displaySize() const
{
    std::lock_guard lock(_pictureMutex);
    return _displaySize.isValid() ? _displaySize : _writing.size();
}

}  // namespace korvid::host
