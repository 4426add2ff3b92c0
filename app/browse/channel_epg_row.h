#pragma once

#include "app/epg/current_program.h"
#include "app/foundation/records/x_channel.h"

#include <QString>

namespace korvid {
class Globals;
}

namespace korvid::browse {

// What a channel row shows: its logo's address (empty: no logo) and its text.
struct ChannelEpgRow {
    QString logoUrl;
    QString text;
    bool operator==(const ChannelEpgRow&) const = default;
};

// The title of the programme on air (onAirProgramme) cut to 60 characters; empty when there is none.
QString onAirTitle(const CurrentProgram& currentProgram, const XChannel& channel);
// "[<time>] " when start lies after now, the channel's name, and the programme title on a second line; the
// guide channel's icon, else the channel's own. Times in Unix seconds.
ChannelEpgRow channelEpgRow(const Globals& globals, const CurrentProgram& currentProgram, const XChannel& channel,
                            qint64 start, qint64 now);

}  // namespace korvid::browse
