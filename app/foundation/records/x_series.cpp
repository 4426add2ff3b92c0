/*
 * Reads a series detail reply into the series' info, its seasons and its episodes grouped by
 * season key, and writes the same structure back. Tolerance depends on depth: a TypeError from the
 * series' own info reaches the caller, while one from a season or episode costs just that element.
 * An episode's info is read inside the episode, so a fault there drops the whole episode.
 */
#include "app/foundation/records/x_series.h"

#include "app/foundation/log/logger.h"
#include "app/foundation/records/detail/field_value.h"

namespace korvid {

namespace {

// Numbers and booleans count as values, even 0 and false.
bool isEmptyValue(const Json& v)
{
    if (v.is_string())
        return v.get_ref<const std::string&>().empty();
    return v.is_null() || ((v.is_object() || v.is_array()) && v.empty());
}

void logSkip(const Logger* logger, const QString& what, const std::exception& error)
{
    if (logger)
        logger->logW(QStringLiteral("XSeries.fromJson: skipped ") + what + QStringLiteral(": ") +
                     QString::fromUtf8(error.what()));
}

}  // namespace

XSeason XSeason::fromJson(const Json& json)
{
    // The initialisers below are positional and must follow the member order of XSeason; two
    // swapped integers would still compile.
    const detail::ObjectReader r(json, "XSeason");
    return XSeason{r.text("air_date"), r.integer("episode_count"), r.integer("id"), r.text("name"),
                   r.text("overview"), r.integer("season_number"), r.text("cover"), r.text("cover_big")};
}

Json XSeason::toJson() const
{
    Json j = Json::object();
    j["air_date"] = utf8(airDate);
    j["episode_count"] = episodeCount;
    j["id"] = id;
    j["name"] = utf8(name);
    j["overview"] = utf8(overview);
    j["season_number"] = seasonNumber;
    j["cover"] = utf8(cover);
    j["cover_big"] = utf8(coverBig);
    return j;
}

XInfo XInfo::fromJson(const Json& json)
{
    const detail::ObjectReader r(json, "XInfo");
    XInfo info;
    info.added = r.text("added");
    info.durationSecs = r.integer("duration_secs");
    info.duration = r.text("duration");
    info.name = r.text("name");
    info.releaseDate = r.text("releasedate");
    info.plot = r.text("plot");
    info.cover = r.text("cover");
    info.rating = r.real("rating");
    info.rating5Based = r.integer("rating_5based");
    info.genre = r.text("genre");
    return info;
}

Json XInfo::toJson() const
{
    Json j = Json::object();
    j["added"] = utf8(added);
    j["duration_secs"] = durationSecs;
    j["duration"] = utf8(duration);
    j["name"] = utf8(name);
    j["releasedate"] = utf8(releaseDate);
    j["plot"] = utf8(plot);
    j["cover"] = utf8(cover);
    j["rating"] = rating;
    j["rating_5based"] = rating5Based;
    j["genre"] = utf8(genre);
    return j;
}

XSeriesEpisode XSeriesEpisode::fromJson(const Json& json)
{
    const detail::ObjectReader r(json, "XSeriesEpisode");
    XSeriesEpisode e;
    e.added = r.text("added");
    e.containerExtension = r.text("container_extension");
    e.directSource = r.text("direct_source");
    e.episodeNum = r.integer("episode_num");
    e.id = r.text("id");
    e.season = r.integer("season");
    e.title = r.text("title");
    // An absent, null, "", {} or [] info leaves the optional unset. Other non-map values, such as
    // 0 or [1], throw, and XSeries::fromJson then skips the episode.
    if (auto it = json.find("info"); it != json.end() && !isEmptyValue(*it)) {
        if (!it->is_object())
            detail::throwWrongKind("info", "Map", detail::FieldValue::of(*it));
        e.info = XInfo::fromJson(*it);
    }
    return e;
}

Json XSeriesEpisode::toJson() const
{
    Json j = Json::object();
    j["id"] = utf8(id);
    j["season"] = season;
    j["title"] = utf8(title);
    j["episode_num"] = episodeNum;
    j["container_extension"] = utf8(containerExtension);
    j["info"] = info ? info->toJson() : Json();
    j["added"] = utf8(added);
    j["direct_source"] = utf8(directSource);
    // Written for readers of the JSON; fromJson ignores it, so a round trip loses the progress.
    j["progressMs"] = progressMs ? Json(*progressMs) : Json();
    return j;
}

XSeries XSeries::fromJson(const Json& json, const Logger* logger)
{
    const detail::ObjectReader r(json, "XSeries");
    XSeries series;
    // Outside the try blocks below on purpose of the contract: without a readable info there is no
    // series to return.
    series.info = XSeriesInfo::fromJson(r.map("info"));

    if (auto it = json.find("seasons"); it != json.end() && !it->is_null()) {
        if (!it->is_array()) {
            if (logger)
                logger->logW(QStringLiteral("XSeries.fromJson: \"seasons\" is not a list; reading no seasons"));
        } else {
            // The index counts positions in the reply, including skipped elements, so the logged
            // number points at the element that failed.
            for (std::size_t i = 0; i < it->size(); ++i) {
                const Json& element = (*it)[i];
                // Elements that are not maps are passed over without a log line; the log is for
                // maps that fail to read.
                if (!element.is_object())
                    continue;
                try {
                    series.seasons.push_back(XSeason::fromJson(element));
                } catch (const TypeError& e) {
                    logSkip(logger, QStringLiteral("season %1").arg(i), e);
                }
            }
        }
    }

    // Expects an object such as {"1": [...], "2": [...]}. A list or other kind here gives a series
    // without episodes, with no log line.
    if (auto it = json.find("episodes"); it != json.end() && it->is_object()) {
        for (auto season = it->begin(); season != it->end(); ++season) {
            // The entry is made before the value is checked, so a season whose value is not a
            // list, or whose episodes all fail, stays as an empty season. The reference holds
            // through the inner loop because nothing is added to the map there.
            auto& list = series.episodes[qs(season.key())];
            if (!season->is_array())
                continue;
            for (std::size_t i = 0; i < season->size(); ++i) {
                const Json& element = (*season)[i];
                if (!element.is_object())
                    continue;
                try {
                    list.push_back(XSeriesEpisode::fromJson(element));
                } catch (const TypeError& e) {
                    // The key goes in last, so a percent sign in it cannot be taken for a place
                    // marker.
                    logSkip(logger, QStringLiteral("episode %1 of season %2").arg(i).arg(qs(season.key())), e);
                }
            }
        }
    }
    return series;
}

Json XSeries::toJson() const
{
    Json j = Json::object();
    // Explicit array and object starts keep empty seasons and episodes as [] and {} instead of
    // null.
    Json seasonList = Json::array();
    for (const XSeason& season : seasons)
        seasonList.push_back(season.toJson());
    j["seasons"] = std::move(seasonList);
    j["info"] = info.toJson();
    Json byseason = Json::object();
    for (const auto& [key, list] : episodes) {
        Json items = Json::array();
        for (const XSeriesEpisode& episode : list)
            items.push_back(episode.toJson());
        byseason[utf8(key)] = std::move(items);
    }
    j["episodes"] = std::move(byseason);
    return j;
}

}  // namespace korvid
