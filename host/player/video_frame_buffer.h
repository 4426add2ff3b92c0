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

// The pictures a player decodes into and a VideoView paints from. libVLC's video thread calls configure(),
// lockPicture()/unlockPicture() and frameShown(); the GUI thread paints and sets the frame listener. Three
// buffers of the configured size take turns: the decoder writes one, the latest complete frame waits in the
// second, the painter draws the third. The mutex guards only the turns (swaps, never copies), so neither side
// waits for the other's work. Shared (std::shared_ptr) by the player and its view so either may go first.
class VideoFrameBuffer {
public:
    // Called on a video thread after each shown frame; may be set from the GUI thread at any time.
    using FrameListener = std::function<void()>;

    // Larger pictures are refused: beyond 8K a size from a stream is an error or an attack, not a picture.
    static constexpr unsigned kMaxSide = 8192;
    static constexpr std::uint64_t kMaxPixels = 7680ULL * 4320ULL;

    // The source's size from the format callback; returns the line pitch in bytes (32-bit RGB), or 0 when the
    // size is refused (empty, too large, or the buffers cannot be allocated): the player then shows no video.
    unsigned configure(unsigned width, unsigned height);
    void clear();
    // The buffer the decoder writes the next frame into (null when the size was refused).
    [[nodiscard]] void* lockPicture();
    // The frame written since lockPicture() becomes the latest complete one.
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
    // Paints the latest frame scaled to fit target (aspect ratio kept); false when there is no frame. GUI thread.
    bool paint(QPainter& painter, const QRect& target);
    [[nodiscard]] std::uint64_t framesShown() const { return _framesShown.load(); }

private:
    mutable std::mutex _pictureMutex;  // guards the three pictures' turns, _fresh, _hasFrame and _displaySize
    QImage _writing;                   // the decoder's, between lockPicture() and unlockPicture()
    QImage _ready;                     // the latest complete frame (when _fresh)
    QImage _painting;                  // the painter's: the decoder never writes into it
    bool _fresh = false;
    bool _hasFrame = false;
    QSize _displaySize;
    std::atomic<bool> _displaySizeWanted{false};
    std::mutex _listenerMutex;  // guards _listener; held while it runs so a view can unset it safely
    FrameListener _listener;
    std::atomic<std::uint64_t> _framesShown{0};
};

}  // namespace korvid::host
