#pragma once

#include "glaze/value.h"

#include <QString>

namespace korvid::overlays {

// Reading the window's track maps (globals' tracksInfo: "id", "type", "language", "description", "name",
// "channelsNumber" or "channels") for the track dialogs. A track without an integer "id" is never listed: its
// choice could not be sent back to the player.

// The audio tracks in order: type "audio" in any case, or no (or an empty) type with "channelsNumber". Negative
// ids stay (the player's "disable" entry).
glaze::ValueList audioTracksOf(const glaze::ValueList& tracksInfo);
// The subtitle tracks in order: id 0 or more, type exactly "text" or none.
glaze::ValueList subtitleTracksOf(const glaze::ValueList& tracksInfo);

// "English • 2ch • Stereo"; "Disable Audio" for id -1; "Track <id>" when nothing else is known.
QString audioTrackLabel(const glaze::Value& track);
// "<language> • <description> • <name>" without repeats; "Subtitle Track <id>" when all are empty.
QString subtitleTrackLabel(const glaze::Value& track);

}  // namespace korvid::overlays
