#pragma once

#include "app/foundation/records/epg_records.h"
#include "app/foundation/records/x_channel.h"

#include <QString>

#include <functional>
#include <optional>

namespace korvid {

// The window's current-programme lookup (its EpgCache's getCurrentProgram): a guide channel id to the programme
// on air, or none.
using CurrentProgram = std::function<std::optional<EpgProg>(const QString& epgChannelId)>;

// The programme on air on the channel's guide channel, or none (no lookup, nothing on air).
std::optional<EpgProg> onAirProgramme(const CurrentProgram& currentProgram, const XChannel& channel);

}  // namespace korvid
