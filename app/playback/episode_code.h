#pragma once

#include <QString>

#include <QtGlobal>

#include <optional>

namespace korvid::playback {

// The first "SxxEyy" code of a title, read alike by every part of playback.
struct EpisodeCode {
    qint64 season = -1;   // -1 when the digits are too many for a number
    qint64 episode = -1;  // the same
    // The title before the code, less a dash or colon that leads to it, trimmed: "Show - S01E02" is "Show".
    QString seriesName;
};

// The code in either case ("S01E02", "s1e2", "s01E02" alike): titles come from panels and playlists as their
// authors typed them. None without a code.
std::optional<EpisodeCode> readEpisodeCode(const QString& title);

}  // namespace korvid::playback
