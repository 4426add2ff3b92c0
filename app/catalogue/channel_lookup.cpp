/*
 * Finds a live channel by stream id with linear scans of the catalogue in memory. One lookup
 * starts from text and walks a source's categories; the other already has the number and the
 * category, and scans that one list. Both answer a missing table or list with no match.
 */
#include "app/catalogue/channel_lookup.h"

#include "app/foundation/globals.h"

namespace korvid {

namespace {

// The id as a number when the text is exactly its plain decimal form ("012", " 12" and "+12" are not).
std::optional<qint64> plainDecimal(const QString& text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    // Parsing alone would take "012" as 12; written back it gives "12", which differs, so the text
    // is refused. Empty or overflowing text already leaves ok false.
    if (!ok || QString::number(value) != text)
        return std::nullopt;
    return value;
}

// The category table drives the search: a channel list whose id is not in it is never reached, and
// an id present in two categories resolves to the earlier one.
std::optional<ExtendedChannelInfo> findInSource(const ProviderData& catalogue, const QString& source, qint64 id)
{
    const auto* categories = catalogue.cats.find(source);
    const auto* channelLists = catalogue.chans.find(source);
    if (!categories || !channelLists)
        return std::nullopt;
    for (const auto& [categoryId, category] : *categories) {
        const std::vector<XChannel>* channels = channelLists->find(categoryId);
        if (!channels)
            continue;
        for (const XChannel& channel : *channels) {
            if (channel.streamId == id)
                return ExtendedChannelInfo{channel, source, categoryId};
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<ExtendedChannelInfo> getChannelFromStreamId(const Globals& globals, const QString& source,
                                                          const QString& streamId)
{
    const std::optional<qint64> id = plainDecimal(streamId);
    const Provider* provider = globals.pds.find(source);
    if (!id || !provider || !provider->details.enabled)
        return std::nullopt;
    return findInSource(globals.p, source, *id);
}

std::optional<ExtendedChannelInfo> getChannelInCategory(const ProviderData& catalogue, const QString& source,
                                                        const QString& categoryId, qint64 streamId)
{
    const auto* channelLists = catalogue.chans.find(source);
    // Neither the category table nor the source's enabled flag is consulted here, unlike in the
    // search by text.
    const std::vector<XChannel>* channels = channelLists ? channelLists->find(categoryId) : nullptr;
    if (!channels)
        return std::nullopt;
    for (const XChannel& channel : *channels) {
        if (channel.streamId == streamId)
            return ExtendedChannelInfo{channel, source, categoryId};
    }
    return std::nullopt;
}

}  // namespace korvid
