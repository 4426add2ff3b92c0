#include "host/player/video_frame_buffer.h"

#include <QPainter>

namespace korvid::host {

unsigned VideoFrameBuffer::configure(unsigned width, unsigned height)
{
    std::lock_guard lock(_pictureMutex);
    _picture = QImage(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGB32);
    _picture.fill(Qt::black);
    _hasFrame = false;
    _displaySize = QSize();
    _displaySizeWanted = true;
    return static_cast<unsigned>(_picture.bytesPerLine());
}

void VideoFrameBuffer::clear()
{
    std::lock_guard lock(_pictureMutex);
    _hasFrame = false;
}

void* VideoFrameBuffer::lockPicture()
{
    _pictureMutex.lock();
    return _picture.bits();
}

void VideoFrameBuffer::unlockPicture()
{
    _hasFrame = true;
    _pictureMutex.unlock();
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

bool VideoFrameBuffer::paint(QPainter& painter, const QRect& target) const
{
    std::lock_guard lock(_pictureMutex);
    if (!_hasFrame || _picture.isNull())
        return false;
    const QSize shown = _displaySize.isValid() ? _displaySize : _picture.size();
    const QSize fitted = shown.scaled(target.size(), Qt::KeepAspectRatio);
    QRect placed(QPoint(0, 0), fitted);
    placed.moveCenter(target.center());
    painter.drawImage(placed, _picture);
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
    return _displaySize.isValid() ? _displaySize : _picture.size();
}


}  // namespace korvid::host
