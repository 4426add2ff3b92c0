#pragma once

#include "app/foundation/records/json.h"

#include <QString>

namespace korvid {

// One guide programme; times in Unix seconds.
struct EpgProg {
    QString title{};             // "t"
    QString description{};       // "d"
    qint64 start = 0;            // "s"
    qint64 end = 0;              // "e"
    qint64 originalAirDate = 0;  // "o": the HDHomeRun guide's OriginalAirdate, else 0
    QString image{};             // "i"

    // "t", "d" required texts (missing reads as ""); "s", "e" integers; throws TypeError on a wrong kind.
    static EpgProg fromJson(const Json& json);
    Json toJson() const;  // "t", "d", "i", "s", "e", "o"

    bool operator==(const EpgProg&) const = default;
};

// One guide channel.
struct EpgChan {
    QString name{};  // "n"
    QString icon{};  // "i"

    static EpgChan fromJson(const Json& json);
    Json toJson() const;  // "n", "i"

    bool operator==(const EpgChan&) const = default;
};

}  // namespace korvid
