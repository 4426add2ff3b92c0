/*
 * Gathers channel entries from the different shapes of a live-TV reply and fills them out from a
 * guide lineup. The order of use is collect, index, merge: the container is flattened, the
 * lineup's lookup keys are mapped to positions, and the merge looks entries up in that map. An
 * index holds bare positions, so it is valid only with the same, unchanged overlay vector it was
 * built from.
 */
#include "app/plex_client/live_tv_channel_entries.h"

#include "app/plex_client/plex_json.h"

namespace korvid::plex {

using namespace plex_json;

namespace {

void append(std::vector<Json>& entries, const Json& parent, std::initializer_list<const char*> members)
{
    for (const char* name : members) {
        std::vector<Json> children = childList(parent, name);
        std::move(children.begin(), children.end(), std::back_inserter(entries));
    }
}

void appendDirectoryChannels(std::vector<Json>& entries, const Json& container)
{
    for (const Json& directory : childList(container, "Directory")) {
        append(entries, directory, {"Channel", "Metadata"});
        // A directory that carries an identifier counts as a channel itself, after the channels
        // nested in it.
        if (!text(firstMember(directory, {"channelIdentifier", "channel", "id", "uuid"})).isEmpty())
            entries.push_back(directory);
    }
    // Channels may sit right under such a node or one level deeper, under its devices and lineups;
    // ChannelMapping is read only from the nested devices.
    for (const char* kind : {"Dvr", "DVR", "Device"}) {
        for (const Json& node : childList(container, kind)) {
            append(entries, node, {"Channel", "Metadata"});
            for (const Json& device : childList(node, "Device"))
                append(entries, device, {"Channel", "Metadata", "ChannelMapping"});
            for (const Json& lineup : childList(node, "Lineup"))
                append(entries, lineup, {"Channel", "Metadata"});
        }
    }
}

}  // namespace

std::vector<Json> collectChannelEntries(const Json& container, bool includeDirectoryChannels)
{
    std::vector<Json> entries;
    append(entries, container, {"Channel", "Metadata"});
    if (includeDirectoryChannels)
        appendDirectoryChannels(entries, container);
    return entries;
}

void forEachChannelLookupKey(const Json& entry, const std::function<bool(const QString&)>& visit)
{
    for (const char* name : {"channelGridKey", "channelGridIdentifier", "channelKey", "channelIdentifier",
                             "lineupIdentifier", "deviceIdentifier", "uuid", "id", "key"}) {
        const QString key = text(member(entry, name));
        if (!key.isEmpty() && !visit(key))
            return;
    }
}

ChannelOverlayIndex buildChannelOverlayIndex(const std::vector<Json>& overlay)
{
    ChannelOverlayIndex index;
    for (std::size_t position = 0; position < overlay.size(); ++position) {
        forEachChannelLookupKey(overlay[position], [&](const QString& key) {
            // The first entry keeps a key: if entries 0 and 1 both yield "5.1", the index says 0.
            if (!index.contains(key))
                index.insert(key, position);
            return true;
        });
    }
    return index;
}

Json mergeChannelOverlay(const Json& entry, const std::vector<Json>& overlay, const ChannelOverlayIndex& index)
{
    if (index.isEmpty() || !entry.is_object())
        return entry;
    const Json* found = nullptr;
    forEachChannelLookupKey(entry, [&](const QString& key) {
        if (const auto at = index.constFind(key); at != index.cend())
            found = &overlay[*at];
        // Stops the visit at the first hit, so earlier names in the lookup order take precedence.
        return found == nullptr;
    });
    if (!found)
        return entry;
    Json merged = *found;
    // Writing over the overlay's copy lets the entry win: overlay id 7, thumb a and entry id 7,
    // title News give id 7, thumb a, title News. A null in the entry replaces the overlay's value
    // too.
    for (const auto& [name, value] : entry.items())
        merged[name] = value;
    return merged;
}

}  // namespace korvid::plex
