#pragma once

#include <array>

namespace korvid::overlays {

// The nine controls of the live sheet's upper band, in their order: the seven transport controls, the programme
// bar and the archive scrubber.
enum class LiveControl { Menu, Rewind, PlayPause, Stop, FastForward, LiveIcon, HistoryIcon, ProgressBar, Scrubber };

inline constexpr int kLiveControlCount = 9;

// Their focus nodes' debug labels, in LiveControl order.
inline constexpr std::array<const char*, kLiveControlCount> kLiveControlLabels{
    "LiveTV_MenuButton",  "LiveTV_RewindButton",      "LiveTV_PlayPauseButton",
    "LiveTV_StopButton",  "LiveTV_FastForwardButton", "LiveTV_LiveIcon",
    "LiveTV_HistoryIcon", "LiveTV_ProgressBar",       "LiveTV_TimeshiftScrubber"};

}  // namespace korvid::overlays
