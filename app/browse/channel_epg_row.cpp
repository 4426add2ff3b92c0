/*
 * Builds the text and logo address of one channel row from the channel, the programme on air and a
 * start time. It reads its arguments and keeps no state.
 */
#include "app/browse/channel_epg_row.h"

#include "app/foundation/globals.h"
#include "app/foundation/util/time_format.h"
#include "app/widgets/channel_logo.h"

namespace korvid::browse {

namespace {

constexpr int kMaxTitleLength = 60;

}  // namespace

QString onAirTitle(const CurrentProgram& currentProgram, const XChannel& channel)
{
    const std::optional<EpgProg> programme = onAirProgramme(currentProgram, channel);
    if (!programme)
        return {};
    // Counts UTF-16 units; a shorter title comes back whole.
    return programme->title.left(kMaxTitleLength);
}

ChannelEpgRow channelEpgRow(const Globals& globals, const CurrentProgram& currentProgram, const XChannel& channel,
                            qint64 start, qint64 now)
{
    ChannelEpgRow row;
    // Only a start still ahead gets the time prefix; a start equal to now does not.
    if (start > now)
        row.text = u'[' + util::timeTo(start, globals.clock()) + QStringLiteral("] ");
    row.text += channel.name;
    const QString title = onAirTitle(currentProgram, channel);
    // Without a programme the line break is left out too, so the row stays on one line.
    if (!title.isEmpty())
        row.text += u'\n' + title;
    row.logoUrl = widgets::channelRowLogo(globals.p, channel);
    return row;
}

}  // namespace korvid::browse
