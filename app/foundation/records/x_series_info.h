#pragma once

#include "app/foundation/records/json.h"

#include <QHashFunctions>
#include <QString>
#include <QStringList>

namespace korvid {

// A series of a series list. Equal when name and series id are equal.
struct XSeriesInfo {
    QString cast{};
    QString categoryId{};
    QString cover{};
    QString director{};
    QString episodeRuntime{};
    QString genre{};
    qint64 lastModified = 0;
    QString name{};
    qint64 num = 0;
    QString plot{};
    double rating = 0;
    QString releaseDate{};
    QString seriesId{};
    QString streamType{};
    QString youtubeTrailer{};
    QStringList backdropPath{};

    // Throws TypeError on a value of the wrong kind; a missing or null "cast" reads as "".
    static XSeriesInfo fromJson(const Json& json);
    Json toJson() const;  // the fields of kSeriesInfoFields (xtream_fields.h) in table order

    // Field by field: what a round trip through toJson/fromJson must keep.
    bool sameFields(const XSeriesInfo& other) const;
    bool operator==(const XSeriesInfo& other) const { return name == other.name && seriesId == other.seriesId; }
};

inline size_t qHash(const XSeriesInfo& series, size_t seed = 0)
{
    return qHashMulti(seed, series.name, series.seriesId);
}

}  // namespace korvid

template <>
struct std::hash<korvid::XSeriesInfo> {
    size_t operator()(const korvid::XSeriesInfo& series) const { return korvid::qHash(series); }
};
