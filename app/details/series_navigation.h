#pragma once

#include "app/details/series_rows.h"

#include <QSet>
#include <QString>

#include <optional>

namespace korvid::details {

// What of the episode list is selected: a season header, or the play area, "VLC" button or watch toggle of an
// episode row.
enum class FocusedElement { Episode, VlcButton, WatchButton, SeasonHeader };

// Episode indexes run over the rows of expanded seasons in display order; season positions over all seasons.
struct SeriesSelection {
    FocusedElement element = FocusedElement::Episode;
    int episodeIndex = -1;
    int seasonIndex = -1;

    bool operator==(const SeriesSelection&) const = default;
};

// How the selection moves over the sorted seasons and the expanded set, as a remote control drives it: Up and Down
// walk episode rows and season headers, leave the first row up to its header and the last row of a season down to
// the next header, and go from the first header up to the top of the page. Pure; GUI thread only by use.
class SeriesNavigation {
public:
    enum class Scroll { None, Episode, Season, Top };
    struct Move {
        SeriesSelection selection;
        Scroll scroll = Scroll::None;
        int index = -1;  // the episode index or season position to bring into view

        bool operator==(const Move&) const = default;
    };

    SeriesNavigation(const SeasonEpisodes& seasons, const QSet<QString>& expanded);

    [[nodiscard]] int visibleEpisodes() const { return _visible; }
    [[nodiscard]] int seasonCount() const { return static_cast<int>(_seasons.size()); }

    // Up (-1) or Down (+1).
    [[nodiscard]] Move upDown(const SeriesSelection& from, int step) const;
    // Right (+1) or Left (-1) within an episode row; the selection unchanged elsewhere.
    [[nodiscard]] SeriesSelection leftRight(const SeriesSelection& from, int step) const;

    [[nodiscard]] const XSeriesEpisode* episodeAt(int index) const;
    // The season key of the row at an episode index ("" outside).
    [[nodiscard]] QString seasonKeyOfEpisode(int index) const;
    [[nodiscard]] QString seasonKeyAt(int position) const;
    // The running index of the episode numbered episodeNum in an expanded season; none when it is not shown.
    [[nodiscard]] std::optional<int> episodeIndexOf(const QString& season, qint64 episodeNum) const;

private:
    [[nodiscard]] Move moveEpisodeFocus(const SeriesSelection& from, int step) const;
    [[nodiscard]] Move moveSeasonFocus(const SeriesSelection& from, int step) const;
    [[nodiscard]] Move moveToSeasonHeaderFromEpisode() const;
    [[nodiscard]] Move moveToNextSeasonHeaderFromEpisode(const SeriesSelection& from, int index) const;
    [[nodiscard]] std::optional<Move> moveToFirstEpisodeOfSeason(const SeriesSelection& from, int position) const;
    [[nodiscard]] bool isExpanded(int position) const;
    [[nodiscard]] int episodeCount(int position) const;

    struct Season {
        QString key;
        const std::vector<XSeriesEpisode>* episodes;
        bool expanded;
    };
    std::vector<Season> _seasons;
    int _visible = 0;
};

}  // namespace korvid::details
