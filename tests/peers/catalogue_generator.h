#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

// Deterministic generated content for the stand-in servers and the benchmarks: the same sizes always give the same
// bytes. Item i (counting from 1) of a list with C categories sits in category ((i - 1) % C) + 1, so categories
// interleave in reply order.
namespace korvid::peers {

enum class SeriesShape {
    List,         // [ {...}, ... ] (the usual reply)
    WrappedData,  // {"data": [ ... ]}
    Grouped,      // {"<category id>": [ ... ], ...}, items without their own "category_id"
};

struct CatalogueSizes {
    int channels = 0;
    int categories = 1;  // per kind: live, movie and series categories each number this many
    int movies = 0;
    int series = 0;
    // Live channels are named "<channelName> <i>"; a second panel names its channels otherwise, while it numbers
    // them from 1 as every panel does on its own.
    std::string channelName = "Channel";
    SeriesShape seriesShape = SeriesShape::List;
    // Positions (1-based) of list elements written so that a record reader must refuse them ("name" a list).
    std::set<int> malformedChannels;
    std::set<int> malformedMovies;
    std::set<int> malformedSeries;
    // Movies (1-based) of another container than "mp4": position -> extension ("m3u8", say).
    std::map<int, std::string> movieExtensions;
    // Where movie posters point: "<imageBase>/poster/<i>.jpg" (a local image stand-in may serve them).
    std::string imageBase = "http://127.0.0.1";

    bool operator==(const CatalogueSizes&) const = default;
};

// Category list reply: ids "1".."n", names "<prefix> <id>" (prefix "Live", "Movies" or "Series").
std::string categoriesJson(int count, const std::string& namePrefix);
// get_live_streams: stream_id = i, name "<channelName> <i>", epg_channel_id "ch<i>.tv".
std::string liveStreamsJson(const CatalogueSizes& sizes);
// get_vod_streams: stream_id = 100000 + i, name "Movie <i>", container_extension "mp4" (or the movie's own).
std::string vodStreamsJson(const CatalogueSizes& sizes);
// get_series in the chosen shape: series_id = 200000 + i, name "Series <i>".
std::string seriesJson(const CatalogueSizes& sizes);
// get_series_info for one series: `seasons` seasons of `episodes` episodes each, the series named as get_series
// names it and its episodes titled "<series name> S<season>E<episode>" ("Series 1 S01E02"), with ids "<series_id><n>"
// counting on over the seasons from 1.
std::string seriesInfoJson(const std::string& seriesId, int seasons, int episodes);
// get_vod_info for one movie.
std::string vodInfoJson(const std::string& vodId, const std::string& extension = "mp4");
// The container extension of the movie with this stream id.
std::string movieExtension(const CatalogueSizes& sizes, const std::string& vodId);

// An M3U playlist of `entries` entries over `groups` groups ("Group <g>"), addresses under `streamBase`.
std::string m3uPlaylist(int entries, int groups, const std::string& streamBase);
// An XMLTV guide: channels "ch1.tv".."ch<channels>.tv", each with `programmes` programmes of 30 minutes from
// `startUnix` (UTC).
std::string xmltvGuide(int channels, int programmes, std::int64_t startUnix);

}  // namespace korvid::peers
