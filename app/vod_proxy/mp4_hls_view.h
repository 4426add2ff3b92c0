#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <optional>

namespace korvid::vod_proxy {

// An HLS view of an MP4 media, for a client that asks for it ("/mp4hls/<mediaId>/index.m3u8"): a media playlist
// whose segments are plain byte slices of the file, each about 8 s at the media's assumed byte rate. Nothing parses
// the MP4; a segment's duration is an estimate.

// The bytes of one segment: 8 s at bytesPerSecond (4 MiB when the rate is not positive).
[[nodiscard]] qint64 mp4HlsSegmentBytes(qint64 bytesPerSecond);
// The segments a playlist may list; higher indices are past any file the view describes.
inline constexpr qint64 kMaxMp4HlsSegments = 1'048'576;
// While the file's length is unknown the playlist lists this many 8 s segments and has no end.
inline constexpr int kUnknownLengthMp4HlsSegments = 64;

// The playlist of a file of `total` bytes (none: unknown), its segments at "/mp4hls/<mediaId>/seg/<n>".
[[nodiscard]] QByteArray mp4HlsPlaylist(const QString& mediaId, std::optional<qint64> total, qint64 bytesPerSecond);

// What a path below "/mp4hls/<mediaId>/" asks for.
struct Mp4HlsRequest {
    enum class Kind { playlist, segment, invalidIndex, unknown };
    Kind kind = Kind::unknown;
    qint64 index = 0;  // for a segment
};
// Reads the path's segments after the media id ("index.m3u8", "seg/<n>"); rest is the path past "/mp4hls/<id>".
[[nodiscard]] Mp4HlsRequest parseMp4HlsPath(QStringView rest);

}  // namespace korvid::vod_proxy
