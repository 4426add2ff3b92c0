#pragma once

#include <QString>
#include <QtGlobal>

namespace korvid {

// What a download is for, which decides how much of it is accepted.
enum class DownloadKind {
    list,        // playlists and the catalogue's lists
    guide,       // XMLTV guides
    image,       // logos and posters
    smallReply,  // JSON answers: account checks, series and movie details, tuner discovery and lineups
};

// The most bytes a download of each kind may bring, counted as they arrive. Far above what a real source sends:
// an address that passes one is something else, most often a live stream that never ends.
struct DownloadCeilings {
    qint64 list = qint64{1} << 30;
    qint64 guide = qint64{4} << 30;
    qint64 image = qint64{20} << 20;
    qint64 smallReply = qint64{64} << 20;

    qint64 of(DownloadKind kind) const;
    bool operator==(const DownloadCeilings&) const = default;
};

// The ceilings the program ships with; caches and the catalogue worker take them unless a test lowers them.
inline constexpr DownloadCeilings kDownloadCeilings{};

// The line the user sees when a download passes its ceiling, e.g. "The address sent more than 1 GiB: is it a
// stream rather than a playlist?".
QString ceilingPassedMessage(qint64 ceiling);

}  // namespace korvid
