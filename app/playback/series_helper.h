#pragma once

#include <QCoroTask>

namespace korvid::shell {
class App;
}

namespace korvid::playback::series_helper {

// How the next-episode offer is made.
struct NextEpisodeOffer {
    bool showCountdown = true;
    bool ignoreCooldown = false;
    bool isManualCall = false;
};

// Offers the episode after the one playing when the window is playing a series.
void showNextEpisodeDialogIfSeries(shell::App& app, NextEpisodeOffer offer = {});

// Plays the episode after the one playing, without asking.
QCoro::Task<> playNextEpisodeDirectly(shell::App& app);

}  // namespace korvid::playback::series_helper
