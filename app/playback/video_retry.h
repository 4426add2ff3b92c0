#pragma once

#include <QtGlobal>

namespace korvid::playback {

struct PlaybackServices;

inline constexpr int kRetryGiveUpTries = 7;
inline constexpr qint64 kRetryGiveUpWindowMs = 45'000;
inline constexpr int kRetryFirstDelayMs = 250;
inline constexpr int kRetryMaxDelayMs = 2000;

// Tries the current address again after a back-off of 250 * 2^(n-1) ms (at most 2 s), n being the number of
// failures of the address within the last 45 s (this one included), and shows the try in the buffering indicator.
// The seventh failure within 45 s gives up with a toast.
// Nothing while the app is stopped. The relaunch itself runs later, on the window's clock.
void videoRetryIfAppropriate(PlaybackServices& window);

// Clears the buffering indicator completely (flags, timers, state hidden).
void resetBufferingIndicator(PlaybackServices& window);

}  // namespace korvid::playback
