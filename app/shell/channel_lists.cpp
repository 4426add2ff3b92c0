/*
 * Flattens the catalogue's channels, kept per source and category, into one complete list and one
 * list of favourites, each with a list of ids at the same positions. beginRebuild notes which
 * categories to walk and in what order, then each continueRebuild call adds a slice through
 * addSlice. Slices go straight into the shown lists if those were empty, else into a staging copy
 * that is swapped in once whole. Replaced entries wait in _retired and are erased by further
 * continueRebuild calls, so the caller goes on until it returns true.
 */
#include "app/shell/channel_lists.h"

#include "app/foundation/globals.h"

#include "glaze/preferences.h"

#include <algorithm>

namespace korvid::shell {

namespace {
const QString kShowFavoritesOnly = QStringLiteral("show_favorites_only");
}  // namespace

bool ChannelLists::favoritesOnly(Globals& globals)
{
    return globals.prefs().getBool(kShowFavoritesOnly, false);
}

// An empty set means either that the preference is off or that there are no favourites; the
// favourites lists come out empty in both cases.
QSet<FavoriteKey> ChannelLists::getFavorites(Globals& globals)
{
    if (!favoritesOnly(globals))
        return {};
    return favoriteKeys(globals.favorites);
}

void ChannelLists::clear()
{
    _shown = {};
    _build.reset();
    _retired.clear();
}

void ChannelLists::rebuild(Globals& globals)
{
    // Clearing first makes the rebuild fill the shown lists directly and leaves nothing to retire,
    // so the loop ends with the last slice.
    clear();
    beginRebuild(globals);
    while (!continueRebuild(globals)) {
    }
}

void ChannelLists::beginRebuild(Globals& globals)
{
    // Replacing the build would free a half-filled staging copy in one go, so its entries are set
    // aside to be erased in slices.
    if (_build && !_build->intoShown)
        retire(_build->staging);
    Build& build = _build.emplace();
    build.favorites = getFavorites(globals);
    // A restart after some channels were already listed finds the list non-empty, so the partial
    // list stays on show while the new one is staged.
    build.intoShown = _shown.complete.empty();
    std::size_t channelCount = 0;
    for (const auto& [source, provider] : globals.pds) {
        // A disabled source keeps its lists loaded, but none of its channels may be chosen.
        if (!provider.details.enabled || !globals.p.cats.contains(source))
            continue;
        const auto* categories = globals.p.cats.find(source);
        if (!categories || categories->empty()) {
            globals.logger().logI(QStringLiteral("addChannelsToCaches: No categories yet for provider: ") + source);
            continue;
        }
        const auto* channels = globals.p.chans.find(source);
        if (!channels || channels->empty()) {
            globals.logger().logI(QStringLiteral("addChannelsToCaches: Channels not yet loaded for provider: ") +
                                  source);
            continue;
        }
        for (const auto& [categoryId, category] : *categories) {
            if (const std::vector<XChannel>* list = channels->find(categoryId)) {
                // Names are kept rather than pointers into the catalogue, which may change between
                // slices.
                build.categories.push_back({source, categoryId});
                channelCount += list->size();
            }
        }
    }
    // Needs the categories filled in above, since it sizes the set for the first source.
    reserveSeen(globals);
    // Room for every channel at once: growing lists of this size copy them over and over.
    Lists& lists = target();
    lists.complete.reserve(lists.complete.size() + channelCount);
    lists.completeIds.reserve(static_cast<qsizetype>(lists.complete.capacity()));
}

bool ChannelLists::continueRebuild(Globals& globals)
{
    if (_build) {
        if (addSlice(globals)) {
            if (!_build->intoShown) {
                // After the swap the staging copy holds the lists that were on show, and those are
                // what is retired.
                std::swap(_shown, _build->staging);
                retire(_build->staging);
            }
            _build.reset();
        }
    } else if (!_retired.empty()) {
        std::vector<Entry>& oldest = _retired.back();
        // Erasing at the end moves no other entries. A retired list of 2500 takes three calls:
        // 1000, 1000, then 500. None of this starts until the build under way has finished.
        oldest.erase(oldest.end() - static_cast<std::ptrdiff_t>(std::min(oldest.size(), kRebuildSliceChannels)),
                     oldest.end());
        if (oldest.empty())
            _retired.pop_back();
    }
    return !rebuilding();
}

bool ChannelLists::addSlice(Globals& globals)
{
    Build& build = *_build;
    Lists& lists = target();
    std::size_t walked = 0;
    // Repeated channels count towards the slice too, so its work stays bounded even when nothing
    // is added. With categories of 700 and 600, the first slice takes 700 and 300 and stops at
    // channel 300 of the second; the next slice takes the remaining 300.
    while (build.category < build.categories.size() && walked < kRebuildSliceChannels) {
        const QString source = build.categories[build.category].source;
        const auto* channels = globals.p.chans.find(source);
        const std::vector<XChannel>* list = channels ? channels->find(build.categories[build.category].id) : nullptr;
        // A category that has gone since beginRebuild counts as empty and is stepped over.
        const std::size_t size = list ? list->size() : 0;
        for (; build.channel < size && walked < kRebuildSliceChannels; ++build.channel, ++walked) {
            const XChannel& channel = (*list)[build.channel];
            // A channel in several categories of one source is listed once.
            if (build.seen.contains(channel.streamId))
                continue;
            build.seen.insert(channel.streamId);
            if (build.favorites.contains({source, channel.streamId})) {
                lists.favorites.push_back({source, channel});
                lists.favoriteIds << channel.streamId;
            }
            lists.complete.push_back({source, channel});
            lists.completeIds << channel.streamId;
        }
        // The slice filled up inside this category, so the position is kept for the next call.
        if (build.channel < size)
            break;
        ++build.category;
        build.channel = 0;
        // Stream ids are unique only within a source, so the set starts afresh when the source
        // changes but is kept from one category of a source to the next.
        if (build.category < build.categories.size() && build.categories[build.category].source != source)
            reserveSeen(globals);
    }
    return build.category >= build.categories.size();
}

void ChannelLists::reserveSeen(Globals& globals)
{
    Build& build = *_build;
    build.seen = {};
    if (build.category >= build.categories.size())
        return;
    // Room for the whole source at once: a set of hundreds of thousands grown an insert at a time rehashes it all
    // within one slice.
    const QString& source = build.categories[build.category].source;
    const auto* channels = globals.p.chans.find(source);
    qsizetype listed = 0;
    // Categories of one source lie next to each other, so the run ends at the first other source.
    // The sum counts repeated channels and is therefore an upper bound.
    for (std::size_t at = build.category; channels && at < build.categories.size(); ++at) {
        if (build.categories[at].source != source)
            break;
        if (const std::vector<XChannel>* list = channels->find(build.categories[at].id))
            listed += static_cast<qsizetype>(list->size());
    }
    build.seen.reserve(listed);
}

void ChannelLists::retire(Lists& lists)
{
    // Only the entry vectors are set aside for slicing; the id lists are released at once by the
    // assignment below.
    for (std::vector<Entry>* entries : {&lists.complete, &lists.favorites}) {
        if (!entries->empty())
            _retired.push_back(std::move(*entries));
    }
    lists = {};
}

// Walks the complete list, so the favourites keep its order and each appears once per source.
void ChannelLists::chooseFavorites(Lists& lists, const QSet<FavoriteKey>& favorites)
{
    lists.favorites.clear();
    lists.favoriteIds.clear();
    for (const Entry& entry : lists.complete) {
        if (favorites.contains({entry.source, entry.channel.streamId})) {
            lists.favorites.push_back(entry);
            lists.favoriteIds << entry.channel.streamId;
        }
    }
}

void ChannelLists::rebuildFavoritesList(Globals& globals)
{
    const QSet<FavoriteKey> favorites = getFavorites(globals);
    chooseFavorites(_shown, favorites);
    // A build under way takes the new set as well, so that the channels still to come are chosen
    // by the same favourites as those already staged. When it fills the shown lists, the call
    // above has already redone them.
    if (_build) {
        _build->favorites = favorites;
        if (!_build->intoShown)
            chooseFavorites(_build->staging, favorites);
    }
}

const std::vector<ChannelLists::Entry>& ChannelLists::getChannelList(bool favoritesOnly) const
{
    return favoritesOnly ? _shown.favorites : _shown.complete;
}

const QList<qint64>& ChannelLists::getChannelIdsList(bool favoritesOnly) const
{
    return favoritesOnly ? _shown.favoriteIds : _shown.completeIds;
}

int ChannelLists::indexOf(bool favoritesOnly, qint64 id, const std::optional<QString>& source) const
{
    // The id list runs parallel to the entries, so a position in it is also the entry's position.
    if (!source)
        return static_cast<int>(getChannelIdsList(favoritesOnly).indexOf(id));
    const std::vector<Entry>& list = getChannelList(favoritesOnly);
    const auto found = std::find_if(list.begin(), list.end(), [&](const Entry& entry) {
        return entry.channel.streamId == id && entry.source == *source;
    });
    return found == list.end() ? -1 : static_cast<int>(found - list.begin());
}

std::vector<ChannelLists::Entry> ChannelLists::getChannelSlice(Globals& globals, const QString& idText,
                                                               const std::optional<QString>& source) const
{
    const bool favourites = favoritesOnly(globals);
    int start = 0;
    if (!idText.isEmpty()) {
        bool numeric = false;
        const qint64 id = idText.toLongLong(&numeric, 10);
        const int position = numeric ? indexOf(favourites, id, source) : -1;
        // Position 12 starts the slice at row 7; position 3, or -1 for not found, would fall below
        // zero and starts at row 0.
        start = std::max(0, position - kRowsAboveRequested);
    }
    const std::vector<Entry>& list = getChannelList(favourites);
    const auto first = list.begin() + std::min<std::ptrdiff_t>(start, static_cast<std::ptrdiff_t>(list.size()));
    // The length is cut at the end of the list: in a list of 100, position 98 starts at 93 and
    // gives 7 entries. An empty list gives an empty slice.
    const auto last = first + std::min<std::ptrdiff_t>(kSliceLength, list.end() - first);
    return {first, last};
}

}  // namespace korvid::shell
