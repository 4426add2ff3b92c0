#pragma once

#include <QImage>
#include <QSize>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

class QPainter;
class QRect;

namespace korvid::host {

// The picture a player decodes into and a VideoView paints from. libVLC's video threads call configure(),
// lockPicture()/unlockPicture() and frameShown(); the GUI thread paints and sets the frame listener. One mutex
// guards the picture, so the decoder never writes a line the painter is reading. Shared (std::shared_ptr) by
// the player and its view so either may go first.
class VideoFrameBuffer {
public:
    // Called on a video thread after each shown frame; may be set from the GUI thread at any time.
    using FrameListener = std::function<void()>;

    // The source's size from the format callback; returns the line pitch in bytes (32-bit RGB).
    unsigned configure(unsigned width, unsigned height);
    void clear();
    [[nodiscard]] void* lockPicture();
    void unlockPicture();
    void frameShown();

    // The picture's displayed size, given by the player once it plays; configure() asks for it again.
    void setDisplaySize(QSize size);
    void requestDisplaySize() { _displaySizeWanted = true; }
    // True once per request: the caller then fetches the size (setDisplaySize or requestDisplaySize again).
    [[nodiscard]] bool takeDisplaySizeRequest() { return _displaySizeWanted.exchange(false); }
    // The displayed size when known, else the buffer's size.
    [[nodiscard]] QSize displaySize() const;

    void setFrameListener(FrameListener listener);
    // Paints the latest frame scaled to fit target (aspect ratio kept) on black; false when there is no frame.
    bool paint(QPainter& painter, const QRect& target) const;
    [[nodiscard]] std::uint64_t framesShown() const { return _framesShown.load(); }

private:
    mutable std::mutex _pictureMutex;  // guards _picture, _hasFrame and _displaySize
    QImage _picture;
    bool _hasFrame = false;
    QSize _displaySize;
    std::atomic<bool> _displaySizeWanted{false};
    std::mutex _listenerMutex;  // guards _listener; held while it runs so a view can unset it safely
    FrameListener _listener;
    std::atomic<std::uint64_t> _framesShown{0};
};

}  // namespace korvid::host
