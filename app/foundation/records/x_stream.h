#pragma once

#include "app/foundation/records/json.h"

#include <QString>

namespace korvid {

// A movie, or an episode when its series fields are set.
struct XStream {
    QString name{};
    QString streamId{};  // a number is kept as its decimal text
    QString streamIcon{};
    QString epgChannelId{};
    QString categoryId{};
    QString streamType{};
    QString containerExtension{};
    QString seriesId{};
    QString seriesName{};
    QString seriesYear{};
    qint64 num = 0;
    double rating = 0;  // 0-10; twice "rating_5based" when "rating" is 0
    qint64 added = 0;   // Unix seconds
    QString directSource{};
    QString link{};

    // The plain reader; throws TypeError on a value of the wrong kind.
    static XStream fromJson(const Json& json);
    // The movie-list reader: numbers that do not parse give 0 instead of failing; fractional "num"/"added" are
    // truncated. Throws TypeError only for a non-text title/address field or "custom_sid".
    static XStream fromJsonOptimized(const Json& json);
    Json toJson() const;  // the stored fields of kStreamFields (xtream_fields.h) in table order

    bool operator==(const XStream&) const = default;
};

}  // namespace korvid
