#pragma once

#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

namespace korvid::vod_proxy {

// Outside playlists are bounded: past either limit (after gzip) the playlist is refused.
inline constexpr qsizetype kMaxPlaylistBytes = 16 * 1024 * 1024;
inline constexpr qsizetype kMaxPlaylistLines = 200'000;

// The duration a playlist without "#EXTINF" is taken to have per segment, in seconds.
inline constexpr double kDefaultSegmentSeconds = 6.0;

struct HlsVariant {
    QUrl address;  // absolute
    qint64 bandwidth = 0;
};

// The variants of a master playlist ("#EXT-X-STREAM-INF" and the address line after it, comments between them
// allowed), their addresses made absolute against the playlist's own.
[[nodiscard]] std::vector<HlsVariant> parseMasterVariants(const QString& text, const QUrl& playlistAddress);
// The highest-bandwidth variant, the one listed last among equals; none without variants.
[[nodiscard]] std::optional<QUrl> highestBandwidthVariant(const std::vector<HlsVariant>& variants);
// Whether a master playlist names renditions ("#EXT-X-MEDIA" with a URI): the player then needs the master itself.
[[nodiscard]] bool namesRenditions(const QString& text);
// The master with only the given variant's "#EXT-X-STREAM-INF" pair left (the last one at that address), without
// the other variants and any tag that has no address line of its own; every other line kept.
[[nodiscard]] QString keepOnlyVariant(const QString& text, const QUrl& playlistAddress, const QUrl& chosen);

// What the player may ask the proxy for, by the local address a served playlist gave it.
enum class HlsResource { segment, playlist, key, subtitle };

struct HlsServedAddress {
    HlsResource kind;
    QString address;  // absolute origin address; its local address names it by localNameFor
};

struct HlsSegment {
    QString address;  // absolute origin address
    double seconds = 0;
};

struct RewrittenPlaylist {
    QString text;
    std::vector<HlsServedAddress> served;  // every origin address the text now reaches through the proxy
    std::vector<HlsSegment> segments;      // media segments and initialisation sections, in playlist order
    double lastSegmentSeconds = kDefaultSegmentSeconds;
};

// The playlist with every segment, initialisation section, key, rendition, subtitle and nested playlist address
// pointing at the proxy (localBase is "http://127.0.0.1:<port>"). Addresses of other schemes stay as they are.
[[nodiscard]] RewrittenPlaylist rewritePlaylist(const QString& text, const QUrl& playlistAddress,
                                                const QString& localBase, const QString& mediaId);

// What local addresses call an origin resource, and a segment's file name on disk: the SHA-256 of its address in
// hex, so no token reaches the disk and every name has one length, however long the address.
[[nodiscard]] QString localNameFor(const QString& address);
// Whether text has the form localNameFor gives: anything else is never looked up.
[[nodiscard]] bool isLocalNameForm(QStringView text);

// Segments fetched before a playlist is answered: about 90 s of media, 4 to 30 segments.
[[nodiscard]] int initialPrefetchCount(double lastSegmentSeconds);
// Segments read ahead of the one the player asked for: about 90 s of media, 1 to 120 segments.
[[nodiscard]] int readAheadCount(double segmentSeconds);
// The index of the segment that holds the position (sum of the durations before it); 0 for an empty list, the
// last one past the end.
[[nodiscard]] std::size_t segmentIndexAt(const std::vector<HlsSegment>& segments, qint64 positionMs);

}  // namespace korvid::vod_proxy
