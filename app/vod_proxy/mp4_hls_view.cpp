/*
 * Presents a file as an HLS playlist of equal byte slices and reads the paths such a playlist
 * leads to. The playlist turns bytes into seconds through one rate, so slice size, durations and
 * target duration agree.
 */
#include "app/vod_proxy/mp4_hls_view.h"

#include <QList>

#include <algorithm>

namespace korvid::vod_proxy {
namespace {

constexpr qint64 kSegmentSeconds = 8;
constexpr qint64 kFallbackSegmentBytes = 4 * 1024 * 1024;

QByteArray entry(const QString& mediaId, qint64 index, double seconds)
{
    return "#EXTINF:" + QByteArray::number(seconds, 'f', 3) + ",\n/mp4hls/" + mediaId.toUtf8() + "/seg/" +
           QByteArray::number(index) + '\n';
}

}  // namespace

qint64 mp4HlsSegmentBytes(qint64 bytesPerSecond)
{
    return bytesPerSecond > 0 ? kSegmentSeconds * bytesPerSecond : kFallbackSegmentBytes;
}

QByteArray mp4HlsPlaylist(const QString& mediaId, std::optional<qint64> total, qint64 bytesPerSecond)
{
    const qint64 segment = mp4HlsSegmentBytes(bytesPerSecond);
    // Without a usable rate it is derived from the fallback size: 4194304 / 8 = 524288 bytes per
    // second, so a full segment still lasts 8 s.
    const qint64 rate = bytesPerSecond > 0 ? bytesPerSecond : segment / kSegmentSeconds;
    QByteArray out =
        "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:" + QByteArray::number((segment + rate - 1) / rate) +
        "\n#EXT-X-MEDIA-SEQUENCE:0\n";
    // With no end tag, an HLS client treats the playlist as unfinished and may load it again.
    if (!total || *total <= 0) {
        for (int n = 0; n < kUnknownLengthMp4HlsSegments; ++n)
            out += entry(mediaId, n, double(kSegmentSeconds));
        return out;
    }
    out += "#EXT-X-PLAYLIST-TYPE:VOD\n";
    const qint64 count = std::clamp<qint64>((*total + segment - 1) / segment, 1, kMaxMp4HlsSegments);
    for (qint64 n = 0; n < count; ++n) {
        // The last slice takes what is left: 10 MiB at the fallback rate gives segments of 8, 8
        // and 4 s.
        const qint64 bytes = std::min(segment, *total - n * segment);
        out += entry(mediaId, n, double(bytes) / double(rate));
    }
    return out + "#EXT-X-ENDLIST\n";
}

Mp4HlsRequest parseMp4HlsPath(QStringView rest)
{
    const QList<QStringView> parts = rest.split(u'/');  // rest starts with '/': parts[0] is empty
    if (parts.size() >= 2 && parts[1] == u"index.m3u8")
        return {Mp4HlsRequest::Kind::playlist, 0};
    if (parts.size() < 3 || parts[1] != u"seg")
        return {Mp4HlsRequest::Kind::unknown, 0};
    const QStringView number = parts[2];
    // At most 18 digits always fit a qint64, so toLongLong cannot overflow.
    const bool digits = !number.isEmpty() && number.size() <= 18 &&
                        std::all_of(number.begin(), number.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (!digits)
        return {Mp4HlsRequest::Kind::invalidIndex, 0};
    return {Mp4HlsRequest::Kind::segment, number.toLongLong()};
}

}  // namespace korvid::vod_proxy
