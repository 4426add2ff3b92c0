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

QSet<FavoriteKey> ChannelLists::getFavorites(Globals& globals)
{
    if (!favoritesOnly(globals))
        return {};
    return favoriteKeys(globals.favorites);
}

void ChannelLists::clear()
{
    _complete.clear();
    _completeIds.clear();
    _favorites.clear();
    _favoriteIds.clear();
}

void ChannelLists::rebuild(Globals& globals)
{
    clear();
    const QSet<FavoriteKey> favorites = getFavorites(globals);
    for (const auto& [source, provider] : globals.pds) {
        // A disabled source keeps its lists loaded, but none of its channels may be chosen.
        if (provider.details.enabled && globals.p.cats.contains(source))
            addChannelsToCaches(globals, source, favorites);
    }
}

void ChannelLists::addChannelsToCaches(Globals& globals, const QString& source, const QSet<FavoriteKey>& favorites)
{
    const auto* categories = globals.p.cats.find(source);
    if (!categories || categories->empty()) {
        globals.logger().logI(QStringLiteral("addChannelsToCaches: No categories yet for provider: ") + source);
        return;
    }
    const auto* channels = globals.p.chans.find(source);
    if (!channels || channels->empty()) {
        globals.logger().logI(QStringLiteral("addChannelsToCaches: Channels not yet loaded for provider: ") + source);
        return;
    }
    QSet<qint64> seen;
    for (const auto& [categoryId, category] : *categories) {
        const std::vector<XChannel>* list = channels->find(categoryId);
        if (!list)
            continue;
        for (const XChannel& channel : *list) {
            if (seen.contains(channel.streamId))
                continue;
            seen.insert(channel.streamId);
            if (favorites.contains({source, channel.streamId})) {
                _favorites.push_back({source, channel});
                _favoriteIds << channel.streamId;
            }
            _complete.push_back({source, channel});
            _completeIds << channel.streamId;
        }
    }
}

void ChannelLists::rebuildFavoritesList(Globals& globals)
{
    _favorites.clear();
    _favoriteIds.clear();
    const QSet<FavoriteKey> favorites = getFavorites(globals);
    for (const Entry& entry : _complete) {
        if (favorites.contains({entry.source, entry.channel.streamId})) {
            _favorites.push_back(entry);
            _favoriteIds << entry.channel.streamId;
        }
    }
}

const std::vector<ChannelLists::Entry>& ChannelLists::getChannelList(bool favoritesOnly) const
{
    return favoritesOnly ? _favorites : _complete;
}

const QList<qint64>& ChannelLists::getChannelIdsList(bool favoritesOnly) const
{
    return favoritesOnly ? _favoriteIds : _completeIds;
}

int ChannelLists::indexOf(bool favoritesOnly, qint64 id, const std::optional<QString>& source) const
{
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
        start = std::max(0, position - kRowsAboveRequested);
    }
    const std::vector<Entry>& list = getChannelList(favourites);
    const auto first = list.begin() + std::min<std::ptrdiff_t>(start, static_cast<std::ptrdiff_t>(list.size()));
    const auto last = first + std::min<std::ptrdiff_t>(kSliceLength, list.end() - first);
    return {first, last};
}

}  // namespace korvid::shell
