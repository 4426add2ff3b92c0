/*
 * Computes where the selection goes when a key is pressed, without touching any widget. The
 * constructor flattens the sorted seasons into a list of key, episode list and open flag, and
 * episode indexes then run only over the rows of open seasons. A vertical step starts in upDown
 * and goes to either the row walk or the header walk, and each hands over to the other at its
 * edges. The lookups turn an index back into an episode or season by the same running sum, so they
 * agree with the moves only for the same expanded set.
 */
#include "app/details/series_navigation.h"

#include <algorithm>

namespace korvid::details {

namespace {

SeriesSelection header(int position)
{
    return {FocusedElement::SeasonHeader, -1, position};
}

}  // namespace

SeriesNavigation::SeriesNavigation(const SeasonEpisodes& seasons, const QSet<QString>& expanded)
{
    for (const auto& [key, episodes] : seasons) {
        const bool open = expanded.contains(key);
        // Keeps the address of the episode list, not a copy: the map passed in must outlive this
        // object and stay unmodified while it is used.
        _seasons.push_back({key, &episodes, open});
        if (open)
            _visible += static_cast<int>(episodes.size());
    }
}

bool SeriesNavigation::isExpanded(int position) const
{
    return position >= 0 && position < seasonCount() && _seasons[static_cast<size_t>(position)].expanded;
}

// Unlike isExpanded, this does no range check, so callers test the position first.
int SeriesNavigation::episodeCount(int position) const
{
    return static_cast<int>(_seasons[static_cast<size_t>(position)].episodes->size());
}

SeriesNavigation::Move SeriesNavigation::upDown(const SeriesSelection& from, int step) const
{
    // With nothing selected yet, the first press of either key lands on the first header, whatever
    // the step.
    if (from.seasonIndex == -1 && (from.element == FocusedElement::SeasonHeader || from.episodeIndex == -1))
        return {header(0), Scroll::Season, 0};
    return moveEpisodeFocus(from, step);
}

SeriesNavigation::Move SeriesNavigation::moveEpisodeFocus(const SeriesSelection& from, int step) const
{
    if (from.element == FocusedElement::SeasonHeader)
        return moveSeasonFocus(from, step);
    if (_visible == 0)
        return {from};
    const int current = from.episodeIndex == -1 ? 0 : from.episodeIndex;
    const int target = current + step;
    if (target < 0 && current == 0)
        return moveToSeasonHeaderFromEpisode();
    // Only the last visible row hands over to a header. Between two open seasons the index simply
    // advances: with 3 and 4 rows open, Down on row 2 selects row 3.
    if (target >= _visible && current == _visible - 1)
        return moveToNextSeasonHeaderFromEpisode(from, current);
    // Also pulls back an index left over from a larger expanded set: 10 with 5 rows visible
    // becomes 4.
    const int clamped = std::clamp(target, 0, _visible - 1);
    if (clamped == from.episodeIndex)
        return {from};
    return {{FocusedElement::Episode, clamped, from.seasonIndex}, Scroll::Episode, clamped};
}

// Row 0 belongs to the first open season that has episodes, so closed and empty seasons before it
// are passed over.
SeriesNavigation::Move SeriesNavigation::moveToSeasonHeaderFromEpisode() const
{
    int target = 0;
    for (int position = 0; position < seasonCount(); ++position) {
        if (isExpanded(position) && episodeCount(position) > 0) {
            target = position;
            break;
        }
    }
    return {header(target), Scroll::Season, target};
}

SeriesNavigation::Move SeriesNavigation::moveToNextSeasonHeaderFromEpisode(const SeriesSelection& from, int index) const
{
    int start = 0;
    for (int position = 0; position < seasonCount(); ++position) {
        if (!isExpanded(position))
            continue;
        // Each open season covers the half-open range from start to end. With 3 rows in the first
        // season, row 2 falls in 0 to 3 and the next header is position 1, whether or not that
        // season is open.
        const int end = start + episodeCount(position);
        if (index >= start && index < end) {
            const int next = position + 1;
            if (next >= seasonCount())
                return {from};
            return {header(next), Scroll::Season, next};
        }
        start = end;
    }
    return {from};
}

std::optional<SeriesNavigation::Move> SeriesNavigation::moveToFirstEpisodeOfSeason(const SeriesSelection& from,
                                                                                   int position) const
{
    if (!isExpanded(position))
        return std::nullopt;
    // The season's first row index is the number of rows open above it: after an open season of 3
    // and a closed one of 5 it is 3.
    int index = 0;
    for (int before = 0; before < position; ++before) {
        if (isExpanded(before))
            index += episodeCount(before);
    }
    if (episodeCount(position) == 0 || index >= _visible)
        return Move{from};
    return Move{{FocusedElement::Episode, index, -1}, Scroll::Episode, index};
}

SeriesNavigation::Move SeriesNavigation::moveSeasonFocus(const SeriesSelection& from, int step) const
{
    if (seasonCount() == 0)
        return {from};
    const int current = from.seasonIndex == -1 ? 0 : from.seasonIndex;
    // Down enters the rows lying under an open header. Up has no such step and goes from header to
    // header, past the rows of an open season in between.
    if (step > 0 && isExpanded(current)) {
        if (std::optional<Move> into = moveToFirstEpisodeOfSeason(from, current))
            return *into;
    }
    const int target = current + step;
    if (target < 0) {
        SeriesSelection top = from;
        // Index -1 with the Episode element means that no row and no header is highlighted while
        // the page scrolls to its top.
        top.episodeIndex = -1;
        top.element = FocusedElement::Episode;
        return {top, Scroll::Top, 0};
    }
    const int clamped = std::min(target, seasonCount() - 1);
    if (clamped == from.seasonIndex)
        return {from};
    return {header(clamped), Scroll::Season, clamped};
}

// The order is play area, "VLC" button, watch toggle, with no wrapping: Right on the toggle and
// Left on the play area change nothing.
SeriesSelection SeriesNavigation::leftRight(const SeriesSelection& from, int step) const
{
    if (from.element == FocusedElement::SeasonHeader || from.episodeIndex == -1)
        return from;
    SeriesSelection to = from;
    if (step > 0 && from.element == FocusedElement::Episode)
        to.element = FocusedElement::VlcButton;
    else if (step > 0 && from.element == FocusedElement::VlcButton)
        to.element = FocusedElement::WatchButton;
    else if (step < 0 && from.element == FocusedElement::WatchButton)
        to.element = FocusedElement::VlcButton;
    else if (step < 0 && from.element == FocusedElement::VlcButton)
        to.element = FocusedElement::Episode;
    return to;
}

// Returns a pointer into the caller's episode list, or null for a negative index or one past the
// open rows.
const XSeriesEpisode* SeriesNavigation::episodeAt(int index) const
{
    int start = 0;
    for (const Season& season : _seasons) {
        if (!season.expanded)
            continue;
        const int count = static_cast<int>(season.episodes->size());
        if (index >= start && index < start + count)
            return &(*season.episodes)[static_cast<size_t>(index - start)];
        start += count;
    }
    return nullptr;
}

QString SeriesNavigation::seasonKeyOfEpisode(int index) const
{
    int start = 0;
    for (const Season& season : _seasons) {
        if (!season.expanded)
            continue;
        const int count = static_cast<int>(season.episodes->size());
        if (index >= start && index < start + count)
            return season.key;
        start += count;
    }
    return {};
}

QString SeriesNavigation::seasonKeyAt(int position) const
{
    return position >= 0 && position < seasonCount() ? _seasons[static_cast<size_t>(position)].key : QString();
}

// Inverse of episodeAt. Closed seasons add nothing to the index, and if two episodes share a
// number the first one is returned.
std::optional<int> SeriesNavigation::episodeIndexOf(const QString& season, qint64 episodeNum) const
{
    int index = 0;
    for (const Season& entry : _seasons) {
        if (!entry.expanded)
            continue;
        if (entry.key != season) {
            index += static_cast<int>(entry.episodes->size());
            continue;
        }
        for (const XSeriesEpisode& episode : *entry.episodes) {
            if (episode.episodeNum == episodeNum)
                return index < _visible ? std::optional<int>(index) : std::nullopt;
            ++index;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace korvid::details
