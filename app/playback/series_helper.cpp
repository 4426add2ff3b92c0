#include "app/playback/series_helper.h"

namespace korvid::playback::series_helper {

void showNextEpisodeDialogIfSeries(shell::App& app, NextEpisodeOffer offer)
{
    Q_UNUSED(app);
    Q_UNUSED(offer);
}

QCoro::Task<> playNextEpisodeDirectly(shell::App& app)
{
    Q_UNUSED(app);
    co_return;
}

}  // namespace korvid::playback::series_helper
