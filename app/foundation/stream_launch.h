#pragma once

#include "app/foundation/records/x_stream.h"

#include <QString>
#include <QtGlobal>

#include <optional>

namespace korvid {

// The series of an episode as the launcher knows it (the series page, the web remote, the next-episode offer);
// the episode's own name need not say it.
struct EpisodeOfSeries {
    QString seriesId{};
    QString seriesName{};
    QString seriesYear{};
    qint64 season = 0;
    qint64 episode = 0;

    bool operator==(const EpisodeOfSeries&) const = default;
};

// A movie or an episode (stream type "series") with where it was launched from: the one value a detail page, the
// web remote and the next-episode offer hand to playback, which alone names it as what plays.
struct StreamLaunch {
    XStream stream{};
    QString providerName{};
    QString categoryId{};   // the movie's category, or the episode's series' category
    qint64 progressMs = 0;  // where it resumes; 0 from its start
    std::optional<EpisodeOfSeries> series{};

    bool operator==(const StreamLaunch&) const = default;
};

}  // namespace korvid
