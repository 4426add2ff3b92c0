#pragma once

#include "app/foundation/records/epg_records.h"
#include "app/foundation/records/x_channel.h"
#include "app/foundation/records/x_series_info.h"
#include "app/foundation/records/x_stream.h"

#include <QString>

#include <memory>
#include <optional>

namespace korvid::search {

// Section titles, in the order the results list them, and the two single-row answers (shown as headers too).
inline constexpr auto kLiveTvChannelsTitle = u"Live TV Channels";
inline constexpr auto kUpcomingProgramsTitle = u"Upcoming Programs";
inline constexpr auto kMoviesTitle = u"Movies";
inline constexpr auto kSeriesTitle = u"Series";
inline constexpr auto kPlexTitle = u"Plex";
inline constexpr auto kNoResultsTitle = u"No results found";
inline constexpr auto kNoContentTypesTitle = u"No content types selected";

enum class SearchRowKind {
    header,
    channel,    // a live channel found by its name
    programme,  // a live channel found by an upcoming programme
    movie,
    series,
    plex,  // an item of a linked Plex server's library
};

struct PlexResult;

// One row of the search results: a section header or a result with the source it came from. A row holds copies
// of what it shows, so a catalogue or guide change never leaves it pointing at nothing.
struct XChannelSearch {
    SearchRowKind kind = SearchRowKind::header;
    QString providerName{};  // the source's name; empty for headers
    QString category{};      // live rows: the live category the channel was found in; headers: the title
    std::optional<XChannel> channel{};
    // Channel rows: the programme on air when the search ran (none without guide data); programme rows: the
    // programme found.
    std::optional<EpgProg> program{};
    std::optional<XStream> stream{};  // movie rows
    std::optional<XSeriesInfo> seriesInfo{};
    // Plex rows: the item, the service that found it and how it scored (plex_result.h); shared, never changed.
    std::shared_ptr<const PlexResult> plex{};

    static XChannelSearch header(QStringView title)
    {
        XChannelSearch row;
        row.category = title.toString();
        return row;
    }
    bool isHeader() const { return kind == SearchRowKind::header; }
    bool isChannelMatch() const { return kind == SearchRowKind::channel; }
    // What the selection follows across searches: the channel's, movie's or series' name; empty for headers and
    // Plex rows.
    QString name() const
    {
        if (channel)
            return channel->name;
        if (stream)
            return stream->name;
        if (seriesInfo)
            return seriesInfo->name;
        return {};
    }

    bool operator==(const XChannelSearch&) const = default;
};

// The filter buttons' state: which kinds of content are searched and how.
struct SearchFilters {
    bool showLiveTv = true;
    bool showMovies = true;
    bool showSeries = true;
    bool showPlex = true;          // counts only while Plex search is set up
    bool detailedSearch = false;   // series also by genre, cast and plot
    bool searchFutureEpg = false;  // live channels also by their programmes still to end

    bool anyContentFilterEnabled(bool plexSearchAvailable) const
    {
        return showLiveTv || showMovies || showSeries || (plexSearchAvailable && showPlex);
    }
    bool operator==(const SearchFilters&) const = default;
};

}  // namespace korvid::search
