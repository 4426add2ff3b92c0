#pragma once

#include <QCoroTask>

#include <memory>

namespace korvid::playback {

struct PlaybackServices;

// After a restart, plays again what played when the app closed: once, in the master window only, after
// initializeVideo. A movie or episode resumes at its saved position, performed by the host with the media. False
// (nothing played) in a client window, without a saved address, or when the saved source is gone; true otherwise,
// also when the record was not playing (its values are then in place for a later start).
QCoro::Task<bool> restoreSavedPlayback(PlaybackServices& window);

// The main screen's first step: after one turn of the event loop, initializeVideo, then in the master window
// restoreSavedPlayback. True when something was restored.
QCoro::Task<bool> initializeVideoAndRestore(PlaybackServices& window);

// Before the app pauses: the VOD position of what plays, or the paused state, goes into the resume record.
// Nothing for live media.
QCoro::Task<> savePlaybackStateForScreenSaver(PlaybackServices& window);

}  // namespace korvid::playback
