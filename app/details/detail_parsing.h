#pragma once

#include "app/foundation/records/x_vod_info.h"

#include <QString>

#include <QCoroTask>

#include <optional>

namespace glaze {
class Clock;
}

namespace korvid {
class Logger;
}

namespace korvid::details {

// A VOD-info reply file parsed on the shared pool with its own log and category names; none when the reply is no
// movie record (an HTML page, a cut body).
QCoro::Task<std::optional<XVodInfo>> parseVodInfoFile(const Logger& origin, const glaze::Clock& clock, QString path);

// The first run of four digits in a release date, as a year; none without one.
std::optional<int> releaseYear(const QString& releaseDate);

// "Resume from" time of a position: "mm:ss", with "hh:" in front when there are hours.
QString resumeTime(qint64 positionMs);

// A rating in the shortest decimal form that reads back the same, with ".0" for whole numbers (7.5, 8.0, 0.0).
QString ratingText(double rating);

}  // namespace korvid::details
