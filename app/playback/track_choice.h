#pragma once

#include "glaze/value.h"

#include <QString>

#include <optional>

namespace korvid::playback {

// The first audio track whose language, description or name holds the preference (trimmed, ignoring case); none
// for an empty preference. Throws std::invalid_argument for an audio track whose id is present but not an integer.
std::optional<qint64> chooseAudioTrack(const glaze::ValueList& tracks, const QString& preference);

struct SubtitleChoice {
    qint64 id = 0;
    bool forced = false;  // only a forced track matched
    bool operator==(const SubtitleChoice&) const = default;
};

// The first subtitle track in the preferred language, by its names, codes and aliases; a forced track only when no
// other matches. None for an empty preference or when nothing matches.
std::optional<SubtitleChoice> chooseSubtitleTrack(const glaze::ValueList& tracks, const QString& preference);

// Lower case, accents folded, every run of other characters than a-z and 0-9 one blank, trimmed.
QString normalizeForComparison(const QString& text);

}  // namespace korvid::playback
