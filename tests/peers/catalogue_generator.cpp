/*
 * Builds catalogue replies as JSON, M3U and XMLTV text by appending to strings, from the arguments
 * alone. JSON lists go through jsonList, which hands each position to a callback that appends one
 * object. The position drives names, categories and ids: movies get 100000 + i and series 200000 +
 * i, and movieExtension and seriesNameOf turn such an id back into its position. Text from the
 * caller goes in unescaped, so it must already be valid where it lands.
 */
#include "catalogue_generator.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace korvid::peers {

namespace {

// Appends the elements made by `item(i)` for i = 1..count as a JSON list.
template <typename Item>
std::string jsonList(int count, Item item)
{
    std::string out = "[";
    // An estimate of 360 bytes per element spares repeated growth; longer lists still grow as
    // needed. The count must not be negative, since the cast would make a huge size of it that
    // reserve refuses.
    out.reserve(static_cast<std::size_t>(count) * 360 + 2);
    for (int i = 1; i <= count; ++i) {
        if (i > 1) {
            out += ',';
        }
        // The callback appends to the shared string instead of returning one, which saves a
        // temporary per element. With a count of 0 it never runs and the result is "[]".
        item(out, i);
    }
    out += ']';
    return out;
}

constexpr long kFirstSeriesId = 200000;

// The name the catalogue gives the series with `seriesId`: "Series <i>" for series i, whose id is 200000 + i.
std::string seriesNameOf(const std::string& seriesId)
{
    // strtol gives 0 for text that is no number, so such an id keeps its own text: "200007"
    // becomes "Series 7", while "abc" becomes "Series abc". The id 200000 itself is no series
    // position and stays whole too.
    const long id = std::strtol(seriesId.c_str(), nullptr, 10);
    return "Series " + (id > kFirstSeriesId ? std::to_string(id - kFirstSeriesId) : seriesId);
}

// "S01E02" for season 1, episode 2.
std::string episodeCode(int season, int episode)
{
    // The width of two is a minimum, so season 1, episode 120 gives "S01E120". Two ten-digit
    // numbers need 23 characters with the terminator, so any pair counted from 1 fits.
    char code[24];
    std::snprintf(code, sizeof code, "S%02dE%02d", season, episode);
    return code;
}

std::string categoryOf(int i, int categories)
{
    // With 3 categories, item 4 gives (3 % 3) + 1 = 1, the first category again. A count of zero
    // or less is taken as 1, which avoids a modulo by zero and puts each item in category "1".
    return std::to_string((i - 1) % (categories > 0 ? categories : 1) + 1);
}

// A name a record reader must refuse: a list where a text belongs.
std::string nameField(bool malformed, const std::string& name)
{
    // The broken form is still valid JSON, so the reply as a whole parses and only this one record
    // has a name of the wrong type.
    return malformed ? "\"name\":[\"broken\"]" : "\"name\":\"" + name + "\"";
}

void seriesItem(std::string& out, int i, const CatalogueSizes& sizes, bool withCategory)
{
    const std::string n = std::to_string(i);
    const std::string id = std::to_string(kFirstSeriesId + i);
    // The name is derived from the id by the same function that seriesInfoJson uses, so list and
    // detail replies agree. The object stays open at the end of this statement because the
    // category fields may follow.
    out += "{\"num\":" + n + "," + nameField(sizes.malformedSeries.count(i) > 0, seriesNameOf(id)) +
           ",\"series_id\":" + id + ",\"cover\":\"http://127.0.0.1/cover/" + n + ".jpg\",\"plot\":\"Plot of series " +
           n + "\",\"cast\":\"Cast " + n +
           "\",\"director\":\"Director\",\"genre\":\"Drama\",\"release_date\":\"2020-01-01\","
           "\"last_modified\":\"1700000000\",\"rating\":\"8\",\"rating_5based\":4,\"backdrop_path\":"
           "[\"http://127.0.0.1/backdrop/" +
           n + ".jpg\"],\"youtube_trailer\":\"\",\"episode_runtime\":\"45\"";
    // Grouped replies pass false here: there the key of the enclosing list carries the category.
    if (withCategory) {
        const std::string c = categoryOf(i, sizes.categories);
        out += ",\"category_id\":\"" + c + "\",\"category_ids\":[" + c + "]";
    }
    out += '}';
}

std::string xmlTime(std::int64_t unix)
{
    const std::time_t t = static_cast<std::time_t>(unix);
    std::tm tm{};
    // UTC is needed because the format below writes a fixed "+0000"; local time would shift the
    // guide by the machine's zone. For example, 1700000000 becomes "20231114221320 +0000".
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S +0000", &tm);
    return text;
}

}  // namespace

std::string categoriesJson(int count, const std::string& namePrefix)
{
    return jsonList(count, [&](std::string& out, int i) {
        const std::string n = std::to_string(i);
        // Ids are quoted strings counting from 1, matching what categoryOf writes into the items.
        // Prefix "Live" and i = 2 give id "2" and name "Live 2".
        out += "{\"category_id\":\"" + n + "\",\"category_name\":\"" + namePrefix + " " + n + "\",\"parent_id\":0}";
    });
}

std::string liveStreamsJson(const CatalogueSizes& sizes)
{
    return jsonList(sizes.channels, [&](std::string& out, int i) {
        const std::string n = std::to_string(i);
        const std::string c = categoryOf(i, sizes.categories);
        // The epg_channel_id "ch<i>.tv" is the same key that m3uPlaylist and xmltvGuide write,
        // which ties a channel to its guide. Odd channels have an archive of 7 days and even ones
        // have none: channel 3 gets 1 and 7, channel 4 gets 0 and 0.
        out += "{\"num\":" + n + "," + nameField(sizes.malformedChannels.count(i) > 0, sizes.channelName + " " + n) +
               ",\"stream_type\":\"live\",\"stream_id\":" + n + ",\"stream_icon\":\"http://127.0.0.1/logo/" + n +
               ".png\",\"epg_channel_id\":\"ch" + n +
               ".tv\",\"added\":\"1700000000\",\"is_adult\":0,\"category_id\":\"" + c + "\",\"category_ids\":[" + c +
               "],\"custom_sid\":\"\",\"tv_archive\":" + std::to_string(i % 2) +
               ",\"direct_source\":\"\",\"tv_archive_duration\":" + std::to_string((i % 2) * 7) + "}";
    });
}

std::string vodStreamsJson(const CatalogueSizes& sizes)
{
    return jsonList(sizes.movies, [&](std::string& out, int i) {
        const std::string n = std::to_string(i);
        const std::string c = categoryOf(i, sizes.categories);
        // Each movie's "added" time is one second after the previous one's, so sorting by it gives
        // a definite order. The extension is looked up by the stream id written here, so a caller
        // asking movieExtension for that id gets the same answer.
        out += "{\"num\":" + n + "," + nameField(sizes.malformedMovies.count(i) > 0, "Movie " + n) +
               ",\"stream_type\":\"movie\",\"stream_id\":" + std::to_string(100000 + i) + ",\"stream_icon\":\"" +
               sizes.imageBase + "/poster/" + n + ".jpg\",\"rating\":\"7.5\",\"rating_5based\":3.75,\"added\":\"" +
               std::to_string(1700000000 + i) + "\",\"is_adult\":0,\"category_id\":\"" + c + "\",\"category_ids\":[" +
               c + "],\"container_extension\":\"" + movieExtension(sizes, std::to_string(100000 + i)) +
               "\",\"custom_sid\":\"\",\"direct_source\":\"\"}";
    });
}

std::string seriesJson(const CatalogueSizes& sizes)
{
    // The shapes differ only in what surrounds the items and in whether an item names its
    // category; ids and names stay the same in all of them.
    switch (sizes.seriesShape) {
        case SeriesShape::List:
            return jsonList(sizes.series, [&](std::string& out, int i) { seriesItem(out, i, sizes, true); });
        case SeriesShape::WrappedData:
            return "{\"data\":" +
                   jsonList(sizes.series, [&](std::string& out, int i) { seriesItem(out, i, sizes, true); }) + "}";
        case SeriesShape::Grouped: {
            // One list per category; the items keep their relative order within each list.
            const int categories = sizes.categories > 0 ? sizes.categories : 1;
            std::string out = "{";
            for (int c = 1; c <= categories; ++c) {
                out += (c > 1 ? ",\"" : "\"") + std::to_string(c) + "\":[";
                bool first = true;
                // Starting at c and stepping by the category count visits exactly the series that
                // categoryOf would place in c. With 5 series and 2 categories, list "1" holds 1,
                // 3, 5 and list "2" holds 2, 4. A category beyond the last series still gets its
                // key, with an empty list.
                for (int i = c; i <= sizes.series; i += categories) {
                    if (!first) {
                        out += ',';
                    }
                    first = false;
                    seriesItem(out, i, sizes, false);
                }
                out += ']';
            }
            return out + "}";
        }
    }
    // Reached only when the shape is none of the enumerators.
    return "[]";
}

std::string seriesInfoJson(const std::string& seriesId, int seasons, int episodes)
{
    std::string out = "{\"seasons\":" + jsonList(seasons, [episodes](std::string& o, int s) {
                          const std::string n = std::to_string(s);
                          o += "{\"air_date\":\"2020-01-01\",\"episode_count\":" + std::to_string(episodes) +
                               ",\"id\":" + n + ",\"name\":\"Season " + n +
                               "\",\"overview\":\"\",\"season_number\":" + n + ",\"cover\":\"\",\"cover_big\":\"\"}";
                      });
    const std::string name = seriesNameOf(seriesId);
    // The series id is written here as a bare number, so it must consist of digits for the reply
    // to be valid JSON.
    out += ",\"info\":{\"name\":\"" + name + "\",\"series_id\":" + seriesId +
           ",\"cover\":\"\",\"plot\":\"Plot\",\"cast\":\"Cast\",\"director\":\"Director\",\"genre\":\"Drama\","
           "\"release_date\":\"2020-01-01\",\"last_modified\":\"1700000000\",\"rating\":\"8\",\"backdrop_path\":[],"
           "\"youtube_trailer\":\"\",\"episode_runtime\":\"45\",\"category_id\":\"1\"},\"episodes\":{";
    // Counts on across seasons, since restarting it per season would repeat ids. For series 200001
    // with 3 episodes a season, season 2 opens with the fourth episode, id "2000014".
    int id = 0;
    for (int s = 1; s <= seasons; ++s) {
        // Episodes form an object keyed by season number, not a list. With no seasons it stays
        // empty: "episodes":{}.
        out += (s > 1 ? ",\"" : "\"") + std::to_string(s) + "\":";
        out += jsonList(episodes, [&](std::string& o, int e) {
            const std::string idText = seriesId + std::to_string(++id);
            o += "{\"id\":\"" + idText + "\",\"episode_num\":" + std::to_string(e) + ",\"title\":\"" + name + " " +
                 episodeCode(s, e) +
                 "\",\"container_extension\":\"mkv\",\"info\":{\"duration_secs\":2700,\"duration\":\"00:45:00\","
                 "\"name\":\"Episode\",\"plot\":\"\",\"rating\":7,\"rating_5based\":3},\"custom_sid\":\"\","
                 "\"added\":\"1700000000\",\"season\":" +
                 std::to_string(s) + ",\"direct_source\":\"\"}";
        });
    }
    return out + "}}";
}

std::string movieExtension(const CatalogueSizes& sizes, const std::string& vodId)
{
    // "100002" gives position 2. Text that is no number gives -100000, which misses a map keyed by
    // positions from 1 and so ends up as "mp4".
    const int position = std::atoi(vodId.c_str()) - 100000;
    const auto found = sizes.movieExtensions.find(position);
    return found == sizes.movieExtensions.end() ? std::string("mp4") : found->second;
}

std::string vodInfoJson(const std::string& vodId, const std::string& extension)
{
    // No sizes are known here, so the extension is the caller's to supply; passing the result of
    // movieExtension for the same id keeps this reply in step with the list. The id must be
    // digits, as it is also written unquoted.
    return "{\"info\":{\"name\":\"Movie " + vodId +
           "\",\"cast\":\"Cast\",\"director\":\"Director\",\"genre\":"
           "\"Drama\",\"plot\":\"Plot\",\"rating\":\"7.5\",\"releasedate\":\"2020-01-01\",\"stream_id\":" +
           vodId +
           ",\"tmdb_id\":\"42\",\"movie_image\":\"\",\"backdrop_path\":[]},\"movie_data\":{\"stream_id\":" + vodId +
           ",\"name\":\"Movie " + vodId +
           "\",\"added\":\"1700000000\",\"category_id\":\"1\",\"container_extension\":\"" + extension +
           "\",\"custom_sid\":\"\",\"direct_source\":\"\"}}";
}

std::string m3uPlaylist(int entries, int groups, const std::string& streamBase)
{
    std::string out = "#EXTM3U\n";
    out.reserve(static_cast<std::size_t>(entries) * 150 + 16);
    const int groupCount = groups > 0 ? groups : 1;
    for (int i = 1; i <= entries; ++i) {
        const std::string n = std::to_string(i);
        // Each entry is two lines, the attributes and then the address. Groups interleave as
        // categories do: entry 5 of 3 groups lands in "Group 2". The base should not end in a
        // slash, because one is added.
        out += "#EXTINF:-1 tvg-id=\"ch" + n + ".tv\" tvg-logo=\"http://127.0.0.1/logo/" + n +
               ".png\" group-title=\"Group " + std::to_string((i - 1) % groupCount + 1) + "\",Channel " + n + "\n" +
               streamBase + "/stream/" + n + ".ts\n";
    }
    return out;
}

std::string xmltvGuide(int channels, int programmes, std::int64_t startUnix)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv generator-info-name=\"korvid-peer\">\n";
    // All channels come before the first programme, the order the XMLTV format asks for; hence two
    // loops over the same channels.
    for (int c = 1; c <= channels; ++c) {
        const std::string n = std::to_string(c);
        out += "<channel id=\"ch" + n + ".tv\"><display-name>Channel " + n +
               "</display-name><icon src=\"http://127.0.0.1/logo/" + n + ".png\"/></channel>\n";
    }
    for (int c = 1; c <= channels; ++c) {
        const std::string n = std::to_string(c);
        for (int p = 0; p < programmes; ++p) {
            // Widened before multiplying so that a large programme count cannot overflow an int.
            // Each programme starts where the one before stops: from start 0, the third runs from
            // 3600 to 5400.
            const std::int64_t start = startUnix + std::int64_t{p} * 1800;
            out += "<programme start=\"" + xmlTime(start) + "\" stop=\"" + xmlTime(start + 1800) + "\" channel=\"ch" +
                   n + ".tv\"><title>Show " + std::to_string(p + 1) + " on " + n + "</title><desc>About show " +
                   std::to_string(p + 1) + "</desc></programme>\n";
        }
    }
    return out + "</tv>\n";
}

}  // namespace korvid::peers
