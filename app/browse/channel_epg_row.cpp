#include "app/browse/channel_epg_row.h"

#include "app/foundation/globals.h"
#include "app/foundation/util/time_format.h"

namespace korvid {

std::optional<EpgProg> LV::getFullEpg(const CurrentProgram& currentProgram, const XChannel& channel)
{
    if (!currentProgram)
        return std::nullopt;
    return currentProgram(channel.epgChannelId);
}

QString LV::getEpgTitle(const CurrentProgram& currentProgram, const XChannel& channel)
{
    const std::optional<EpgProg> programme = getFullEpg(currentProgram, channel);
    if (!programme)
        return {};
    return programme->title.left(kMaxTitleLength);
}

LV::EpgRow LV::getEpgRow(const Globals& globals, const CurrentProgram& currentProgram, const XChannel& channel,
                         qint64 start, qint64 now)
{
    EpgRow row;
    if (start > now)
        row.text = u'[' + util::timeTo(start, globals.clock()) + QStringLiteral("] ");
    row.text += channel.name;
    const QString title = getEpgTitle(currentProgram, channel);
    if (!title.isEmpty())
        row.text += u'\n' + title;
    const EpgChan* guideChannel = globals.p.epgChans.find(channel.epgChannelId);
    row.logoUrl = guideChannel && !guideChannel->icon.isEmpty() ? guideChannel->icon : channel.streamIcon;
    return row;
}

}  // namespace korvid
