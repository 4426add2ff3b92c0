#pragma once

#include "app/foundation/globals.h"

#include <QSet>
#include <QString>

#include <vector>

namespace korvid::test {

// Sources of live channels for the coverage tests: `total` entries, of which the first `onAir` have a programme on
// air.
struct SourceShape {
    QString name;
    int total;
    int onAir;
};

// Replaces the catalogue's live channels by these sources (registering the ones the registry lacks; the others stay
// registered) and `onAir` by the guide ids that have a programme on air.
inline void setSources(Globals& globals, QSet<QString>& onAir, const std::vector<SourceShape>& shapes)
{
    globals.p.chans.clear();
    onAir.clear();
    for (const SourceShape& shape : shapes) {
        if (!globals.pds.contains(shape.name))
            globals.pds[shape.name].details.name = shape.name;
        std::vector<XChannel> channels;
        for (int i = 0; i < shape.total; ++i) {
            XChannel channel;
            channel.name = QStringLiteral("Channel %1").arg(i);
            channel.streamId = i;
            channel.epgChannelId = QStringLiteral("%1.%2").arg(shape.name).arg(i);
            if (i < shape.onAir)
                onAir.insert(channel.epgChannelId);
            channels.push_back(channel);
        }
        globals.p.chans[shape.name][QStringLiteral("1")] = std::move(channels);
    }
}

}  // namespace korvid::test
