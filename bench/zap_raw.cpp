// korvid-bench zap-raw URL...: the baseline `zap` measures korvid against: libVLC driven directly, with nothing of
// korvid's between the key and the picture. A 1280x720 window titled "zap-raw" plays the first address; each
// Return stops the player and plays the next address on the spot (as korvid's player does on a new media: stop, new
// media, play). The output is the one korvid's player uses: the same libVLC arguments and media options, frames
// decoded in software into 32-bit RGB memory, three buffers taking turns, each shown frame painted scaled into the
// window. Runs until it is closed; needs an X display (QT_QPA_PLATFORM=xcb).
#include "bench/bench_command.h"

#include "host/player/native_vlc_factory.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QWidget>

#include <vlc/vlc.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace korvid::bench {

namespace {

class RawZapWindow : public QWidget {
public:
    explicit RawZapWindow(QStringList addresses) : _addresses(std::move(addresses))
    {
        setWindowTitle(QStringLiteral("zap-raw"));
        setAttribute(Qt::WA_OpaquePaintEvent);
        resize(1280, 720);
        const std::array<const char*, 4> arguments{"--no-xlib", "--no-video-title-show", "--no-osd",
                                                   "--avcodec-hw=none"};
        _vlc = libvlc_new(static_cast<int>(arguments.size()), arguments.data());
        _player = _vlc ? libvlc_media_player_new(_vlc) : nullptr;
        if (!_player)
            return;
        libvlc_video_set_callbacks(_player, &RawZapWindow::lockPicture, nullptr, &RawZapWindow::displayPicture, this);
        libvlc_video_set_format_callbacks(_player, &RawZapWindow::setupFormat, nullptr);
        playAt(0);
    }

    ~RawZapWindow() override
    {
        if (_player) {
            libvlc_media_player_stop(_player);
            libvlc_media_player_release(_player);
        }
        if (_vlc)
            libvlc_release(_vlc);
    }

    [[nodiscard]] bool hasPlayer() const { return _player != nullptr; }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Return && !event->isAutoRepeat())
            playAt((_current + 1) % _addresses.size());
    }

    void paintEvent(QPaintEvent*) override
    {
        _repaintAsked = false;
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        std::lock_guard lock(_mutex);
        if (_fresh) {
            std::swap(_ready, _painting);
            _fresh = false;
        }
        if (_width == 0 || _painting < 0)
            return;
        const QImage frame(_buffers.at(static_cast<std::size_t>(_painting)).data(), static_cast<int>(_width),
                           static_cast<int>(_height), static_cast<qsizetype>(_width) * 4, QImage::Format_RGB32);
        QRect placed(QPoint(0, 0), frame.size().scaled(size(), Qt::KeepAspectRatio));
        placed.moveCenter(rect().center());
        painter.drawImage(placed, frame);
    }

private:
    void playAt(qsizetype index)
    {
        _current = index;
        libvlc_media_player_stop(_player);
        libvlc_media_t* media = libvlc_media_new_location(_vlc, _addresses.at(index).toUtf8().constData());
        const host::MediaOptions options = host::NativeVLCFactory::getOptimalMediaOptions(
            QStringLiteral("zap-raw"), host::NativeVLCFactory::networkCacheMsFor(std::nullopt));
        for (const auto& [name, value] : options) {
            const QString option =
                value.isEmpty() ? QStringLiteral(":%1").arg(name) : QStringLiteral(":%1=%2").arg(name, value);
            libvlc_media_add_option(media, option.toUtf8().constData());
        }
        libvlc_media_player_set_media(_player, media);
        libvlc_media_release(media);
        libvlc_media_player_play(_player);
    }

    // libVLC's video thread from here on.
    static unsigned setupFormat(void** opaque, char* chroma, unsigned* width, unsigned* height, unsigned* pitches,
                                unsigned* lines)
    {
        auto* self = static_cast<RawZapWindow*>(*opaque);
        std::lock_guard lock(self->_mutex);
        std::memcpy(chroma, "RV32", 4);
        self->_width = *width;
        self->_height = *height;
        for (std::vector<uchar>& buffer : self->_buffers)
            buffer.assign(static_cast<std::size_t>(*width) * *height * 4, 0);
        self->_writing = 0;
        self->_ready = 1;
        self->_painting = -1;
        self->_fresh = false;
        pitches[0] = *width * 4;
        lines[0] = *height;
        return 1;
    }

    static void* lockPicture(void* opaque, void** planes)
    {
        auto* self = static_cast<RawZapWindow*>(opaque);
        std::lock_guard lock(self->_mutex);
        planes[0] = self->_buffers.at(static_cast<std::size_t>(self->_writing)).data();
        return nullptr;
    }

    static void displayPicture(void* opaque, void*)
    {
        auto* self = static_cast<RawZapWindow*>(opaque);
        {
            std::lock_guard lock(self->_mutex);
            // The painter's buffer is the one neither of the others names; before the first paint it is unused.
            if (self->_painting < 0)
                self->_painting = 3 - self->_writing - self->_ready;
            std::swap(self->_writing, self->_ready);
            self->_fresh = true;
        }
        if (!self->_repaintAsked.exchange(true))
            QMetaObject::invokeMethod(self, qOverload<>(&QWidget::update), Qt::QueuedConnection);
    }

    const QStringList _addresses;
    qsizetype _current = 0;
    libvlc_instance_t* _vlc = nullptr;
    libvlc_media_player_t* _player = nullptr;

    std::mutex _mutex;  // guards the buffers' turns and their size
    std::array<std::vector<uchar>, 3> _buffers;
    unsigned _width = 0;
    unsigned _height = 0;
    int _writing = 0;
    int _ready = 1;
    int _painting = -1;
    bool _fresh = false;
    std::atomic<bool> _repaintAsked{false};
};

int zapRaw(const QStringList& arguments)
{
    if (arguments.isEmpty()) {
        std::fprintf(stderr, "usage: korvid-bench zap-raw URL...\n");
        return 2;
    }
    RawZapWindow window(arguments);
    if (!window.hasPlayer()) {
        std::fprintf(stderr, "zap-raw: libVLC could not start\n");
        return 1;
    }
    window.show();
    return QApplication::exec();
}

}  // namespace

KORVID_BENCH_COMMAND("zap-raw", "URL... (a window on an X display; Return plays the next address)", zapRaw);

}  // namespace korvid::bench
