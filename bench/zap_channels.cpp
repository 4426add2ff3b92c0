/*
 * Makes test channels with ffmpeg and plays them out over a local HTTP server at a broadcast's
 * pace. The constructor settles the colours, and their number decides how many channels make(),
 * the playlist and the channel requests deal with. make() comes before any viewing, since a
 * channel request opens the file it wrote and gets a 404 without it. serve() binds the port and
 * leaves the listening to a thread; the handlers use this object's fields, so the destructor ends
 * the serving first.
 */
#include "bench/zap_channels.h"

#include <QFile>
#include <QProcess>

#include <httplib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>

namespace korvid::bench {

namespace {

// Far apart in every pair, so that a scaled and twice converted pixel still tells its channel.
constexpr std::array<QRgb, 6> kBoxColours{0xE04010, 0x10C040, 0x1040E0, 0xE0E020, 0xC020C0, 0x20D0D0};

constexpr qint64 kPacket = 188;
constexpr qint64 kLargestWrite = 64 * kPacket;

// The hue turns by 60 degrees a channel, so six channels run from 0 to 300 without a repeat. The
// mask drops the alpha byte that rgb() sets: the first colour gives e04010, not ffe04010.
QString ffmpegFilter(int index, QColor colour)
{
    return QStringLiteral(
               "testsrc2=size=1920x1080:rate=25,hue=h=%1,drawbox=x=iw*%2:y=ih*%3:w=iw*%4:h=ih*%5:"
               "color=0x%6:t=fill")
        .arg(index * 60)
        .arg(ZapChannels::kBoxLeft)
        .arg(ZapChannels::kBoxTop)
        .arg(ZapChannels::kBoxWidth)
        .arg(ZapChannels::kBoxHeight)
        .arg(colour.rgb() & 0xFFFFFF, 6, 16, QChar(u'0'));
}

}  // namespace

ZapChannels::ZapChannels(QString folder, int count, int seconds, double burstSeconds)
    : _folder(std::move(folder)), _seconds(seconds), _burstSeconds(burstSeconds)
{
    // A count above the palette's six is cut to it: asking for 10 gives 6 channels. Zero or less
    // gives none, and make() then succeeds without running ffmpeg.
    for (int i = 0; i < std::min<int>(count, kBoxColours.size()); ++i)
        _colours.emplace_back(QColor::fromRgb(kBoxColours.at(static_cast<std::size_t>(i))));
}

ZapChannels::~ZapChannels()
{
    if (!_server)
        return;
    // The listening loop has to be told to end before the join that waits for it. After a failed
    // bind there is a server but no thread to join.
    _server->stop();
    if (_thread.joinable())
        _thread.join();
}

QString ZapChannels::filePath(int index) const
{
    return _folder + QStringLiteral("/channel-%1.ts").arg(index + 1);
}

// Runs ffmpeg for one channel after another and blocks until the last is done. The first failure
// ends the run and leaves the files made so far in the folder.
bool ZapChannels::make()
{
    for (int i = 0; i < count(); ++i) {
        // A broadcast's shape: key frames every 2 s, a constant 5 Mbit/s, stereo AAC.
        const QStringList arguments{QStringLiteral("-hide_banner"),
                                    QStringLiteral("-loglevel"),
                                    QStringLiteral("error"),
                                    QStringLiteral("-y"),
                                    QStringLiteral("-f"),
                                    QStringLiteral("lavfi"),
                                    QStringLiteral("-i"),
                                    ffmpegFilter(i, colour(i)),
                                    QStringLiteral("-f"),
                                    QStringLiteral("lavfi"),
                                    QStringLiteral("-i"),
                                    QStringLiteral("sine=frequency=%1:sample_rate=48000").arg(440 + 110 * i),
                                    QStringLiteral("-t"),
                                    QString::number(_seconds),
                                    QStringLiteral("-map"),
                                    QStringLiteral("0:v"),
                                    QStringLiteral("-map"),
                                    QStringLiteral("1:a"),
                                    QStringLiteral("-c:v"),
                                    QStringLiteral("libx264"),
                                    QStringLiteral("-preset"),
                                    QStringLiteral("veryfast"),
                                    QStringLiteral("-g"),
                                    QStringLiteral("50"),
                                    QStringLiteral("-pix_fmt"),
                                    QStringLiteral("yuv420p"),
                                    QStringLiteral("-b:v"),
                                    QStringLiteral("5M"),
                                    QStringLiteral("-maxrate"),
                                    QStringLiteral("5M"),
                                    QStringLiteral("-bufsize"),
                                    QStringLiteral("10M"),
                                    QStringLiteral("-c:a"),
                                    QStringLiteral("aac"),
                                    QStringLiteral("-b:a"),
                                    QStringLiteral("128k"),
                                    QStringLiteral("-ac"),
                                    QStringLiteral("2"),
                                    QStringLiteral("-threads"),
                                    QStringLiteral("2"),
                                    QStringLiteral("-f"),
                                    QStringLiteral("mpegts"),
                                    filePath(i)};
        QProcess ffmpeg;
        ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        ffmpeg.start(QStringLiteral("ffmpeg"), arguments);
        // -1 waits without a time limit; an ffmpeg that could not be started fails this first
        // test.
        if (!ffmpeg.waitForFinished(-1) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0) {
            std::fprintf(stderr, "ffmpeg could not make %s\n", qPrintable(filePath(i)));
            return false;
        }
    }
    return true;
}

bool ZapChannels::serve()
{
    _server = std::make_unique<httplib::Server>();
    _server->Get("/list.m3u", [this](const httplib::Request&, httplib::Response& res) {
        std::string list = "#EXTM3U\n";
        for (int i = 0; i < count(); ++i) {
            list += "#EXTINF:-1 tvg-id=\"zap" + std::to_string(i + 1) + "\" group-title=\"Zap\"," +
                    name(i).toStdString() + "\n" + channelUrl(i).toStdString() + "\n";
        }
        res.set_content(list, "audio/x-mpegurl");
    });
    _server->Get(R"(/channel/(\d+)\.ts)", [this](const httplib::Request& req, httplib::Response& res) {
        // Addresses count from 1: /channel/1.ts is index 0, and /channel/0.ts becomes -1, which
        // the range test below answers with 404.
        const int index = std::stoi(req.matches[1].str()) - 1;
        // Shared, because the content provider must be copyable and a QFile is not. Each request
        // opens its own, so viewers do not move each other's read position.
        auto file = std::make_shared<QFile>(filePath(index));
        if (index < 0 || index >= count() || !file->open(QIODevice::ReadOnly)) {
            res.status = 404;
            return;
        }
        // A live source has no ranges: it answers every request from the start, whole.
        const_cast<httplib::Request&>(req).ranges.clear();
        // The mean rate: 13,000,000 bytes over 20 s give 650,000 a second, and a burst of 2 s is
        // then 1,300,000 bytes.
        const double bytesPerSecond = static_cast<double>(file->size()) / _seconds;
        const auto burst = static_cast<qint64>(bytesPerSecond * _burstSeconds);
        const auto start = std::chrono::steady_clock::now();
        res.set_content_provider("video/mp2t", [=](std::size_t offset, httplib::DataSink& sink) {
            const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            // With those numbers, 1,625,000 bytes are allowed 0.5 s into the request. The
            // allowance counts from the request's start, so a viewer that fell behind can catch
            // up.
            const qint64 allowed = std::min(file->size(), burst + static_cast<qint64>(bytesPerSecond * elapsed));
            const qint64 due = allowed - static_cast<qint64>(offset);
            // Tested before the wait: at the end of the file nothing is due, and the branch below
            // would sleep on without finishing the body.
            if (offset >= static_cast<std::size_t>(file->size())) {
                sink.done();
                return true;
            }
            if (due < kPacket) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                return sink.is_writable();
            }
            // Whole packets only: with 500 bytes due 376 go out, and the other 124 wait for a
            // later call.
            const QByteArray bytes = file->read(std::min(due - due % kPacket, kLargestWrite));
            return !bytes.isEmpty() && sink.write(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        });
    });
    // Set before the thread starts, because the playlist handler builds the channel addresses from
    // it.
    _port = _server->bind_to_any_port("127.0.0.1");
    if (_port <= 0)
        return false;
    _thread = std::thread([this] { _server->listen_after_bind(); });
    return true;
}

// Names the real port only after serve() has succeeded; until then the port is 0.
QString ZapChannels::playlistUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/list.m3u").arg(_port);
}

QString ZapChannels::channelUrl(int index) const
{
    return QStringLiteral("http://127.0.0.1:%1/channel/%2.ts").arg(_port).arg(index + 1);
}

}  // namespace korvid::bench
