#pragma once

#include "app/foundation/records/epg_records.h"
#include "app/foundation/records/x_channel.h"

#include <QString>

#include <functional>
#include <optional>

namespace korvid {
class Globals;
}

namespace korvid::browse {

// The window's current-programme lookup (its EpgCache's getCurrentProgram): a guide channel id to the programme
// on air, or none.
using CurrentProgram = std::function<std::optional<EpgProg>(const QString& epgChannelId)>;

// What a channel row shows: its logo's address (empty: no logo) and its text.
struct ChannelEpgRow {
    QString logoUrl;
    QString text;
    bool operator==(const ChannelEpgRow&) const = default;
};

// The programme on air on the channel's guide channel, or none (no lookup, nothing on air).
std::optional<EpgProg> onAirProgramme(const CurrentProgram& currentProgram, const XChannel& channel);
// That programme's title cut to 60 characters; empty when there is none.
QString onAirTitle(const CurrentProgram& currentProgram, const XChannel& channel);
// "[<time>] " when start lies after now, the channel's name, and the programme title on a second line; the
// guide channel's icon, else the channel's own. Times in Unix seconds.
ChannelEpgRow channelEpgRow(const Globals& globals, const CurrentProgram& currentProgram, const XChannel& channel,
                            qint64 start, qint64 now);

}  // namespace korvid::browse
