/*
 * Looks up a channel's current programme; calling an empty std::function would throw.
 */
#include "app/epg/current_program.h"

namespace korvid {

std::optional<EpgProg> onAirProgramme(const CurrentProgram& currentProgram, const XChannel& channel)
{
    if (!currentProgram)
        return std::nullopt;
    return currentProgram(channel.epgChannelId);
}

}  // namespace korvid
