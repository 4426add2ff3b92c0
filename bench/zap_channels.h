#pragma once

#include <QColor>
#include <QString>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace korvid::bench {

// Live 1080p channels for the zap benches: ffmpeg makes each one (the moving test picture, turned to its own hue,
// with a flat box of the channel's colour at its right edge, and a tone) as H.264 and AAC in MPEG-TS into a
// folder, and a server on 127.0.0.1 serves them as an IPTV source serves live TS: a body without a length and whole
// whatever range is asked, its first `burstSeconds` at once as such a source sends what it holds, the rest at the
// picture's pace.
// Every request starts on the file's first key frame, so that each switch meets the same stream.
//   /list.m3u      the channels "Channel 1" .. "Channel N" in the group "Zap"
//   /channel/<n>.ts   channel n (1-based)
class ZapChannels {
public:
    // Where the box sits, as shares of the picture: a probe there tells the channels apart.
    static constexpr double kBoxLeft = 0.88;
    static constexpr double kBoxTop = 0.55;
    static constexpr double kBoxWidth = 0.1;
    static constexpr double kBoxHeight = 0.3;

    ZapChannels(QString folder, int count, int seconds, double burstSeconds);
    ~ZapChannels();
    ZapChannels(const ZapChannels&) = delete;
    ZapChannels& operator=(const ZapChannels&) = delete;

    // Runs ffmpeg for every channel; false (with ffmpeg's complaint on standard error) when one failed.
    [[nodiscard]] bool make();
    // Binds a free port on 127.0.0.1 and serves; false when nothing could be bound.
    [[nodiscard]] bool serve();

    [[nodiscard]] int count() const { return static_cast<int>(_colours.size()); }
    // The box colour of channel `index` (0-based).
    [[nodiscard]] QColor colour(int index) const { return _colours.at(static_cast<std::size_t>(index)); }
    [[nodiscard]] static QString name(int index) { return QStringLiteral("Channel %1").arg(index + 1); }
    [[nodiscard]] QString playlistUrl() const;
    [[nodiscard]] QString channelUrl(int index) const;

private:
    [[nodiscard]] QString filePath(int index) const;

    const QString _folder;
    const int _seconds;
    const double _burstSeconds;
    std::vector<QColor> _colours;
    std::unique_ptr<httplib::Server> _server;
    std::thread _thread;
    int _port = 0;
};

}  // namespace korvid::bench
