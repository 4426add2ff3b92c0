/*
 * Counts what one source holds in the shared Globals maps, walking its categories and looking up
 * the guide programmes of its channels.
 */
#include "app/catalogue/source_counts.h"

#include "app/foundation/globals.h"

namespace korvid {

namespace {

template <typename Streams>
int countStreams(const Streams& byCategory)
{
    int total = 0;
    for (const auto& [categoryId, streams] : byCategory)
        total += static_cast<int>(streams.size());
    return total;
}

}  // namespace

SourceCounts countSourceItems(Globals& globals, const QString& providerName)
{
    ProviderData& p = globals.p;
    const auto& channels = p.chans[providerName];
    // Called for its side effect: operator[] gives the source its empty category map.
    p.cats[providerName];
    const auto& movies = p.vodStreams[providerName];
    const auto& series = p.seriesStreams[providerName];

    int programmes = 0;
    for (const auto& [categoryId, categoryChannels] : channels) {
        for (const XChannel& channel : categoryChannels) {
            // Counted per listing: a channel with 10 programmes that sits in two categories adds
            // 20.
            if (const auto* progs = p.epgProgs.find(channel.epgChannelId))
                programmes += static_cast<int>(progs->size());
        }
    }
    return {.channels = countStreams(channels),
            .movies = countStreams(movies),
            .series = countStreams(series),
            .programmes = programmes};
}

}  // namespace korvid
