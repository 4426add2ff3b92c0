#pragma once

#include "app/foundation/records/epg_records.h"

#include <QString>

#include <vector>

namespace korvid::details {

inline constexpr int kMostProgrammes = 50;

// The programmes of a channel still in its archive at nowMs: ended after the window start (archiveDays before now)
// and started before now, the newest first, at most 50.
std::vector<EpgProg> availableProgrammes(const std::vector<EpgProg>& candidates, qint64 nowMs, qint64 archiveDays);

// "HH:mm - HH:mm", or "M/d HH:mm" once the programme ended a day or more ago (local time).
QString formatProgramTime(const EpgProg& programme, qint64 nowMs);
// "<m>m ago", "<h>h ago" or "<d>d ago" since the end; a programme still on air reads "0m ago", never a negative time.
QString timeAgo(const EpgProg& programme, qint64 nowMs);

}  // namespace korvid::details
