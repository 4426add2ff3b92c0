/*
 * Edits the favourites as one read-change-write of the stored list, then mirrors the outcome in
 * the window's state. Adding or removing a single channel wraps it in a FavoriteChanges and goes
 * through changeFavorites, which starts from the stored entries, not from globals.favorites.
 * Entries are matched by FavoriteKey throughout.
 */
#include "app/foundation/favorite_channels.h"

#include "app/foundation/globals.h"
#include "app/foundation/history_list.h"
#include "app/foundation/stored_json.h"

#include <algorithm>

namespace korvid {

namespace {

// Removal runs before adding, so a key in both lists moves to the end: stored A, B with A removed
// and A, C added gives B, A, C.
void apply(std::vector<XChannelHistory>& favorites, const FavoriteChanges& changes)
{
    if (!changes.removed.empty()) {
        const QSet<FavoriteKey> removed(changes.removed.begin(), changes.removed.end());
        std::erase_if(favorites,
                      [&](const XChannelHistory& entry) { return removed.contains(FavoriteKey::of(entry)); });
    }
    QSet<FavoriteKey> present = favoriteKeys(favorites);
    for (const XChannelHistory& entry : changes.added) {
        const FavoriteKey key = FavoriteKey::of(entry);
        if (present.contains(key))
            continue;
        // Recorded at once, so a channel listed twice in one change is appended once.
        present.insert(key);
        favorites.push_back(entry);
    }
}

}  // namespace

bool isFavorite(const std::vector<XChannelHistory>& favorites, const FavoriteKey& key)
{
    return std::any_of(favorites.begin(), favorites.end(),
                       [&](const XChannelHistory& entry) { return FavoriteKey::of(entry) == key; });
}

QSet<FavoriteKey> favoriteKeys(const std::vector<XChannelHistory>& favorites)
{
    QSet<FavoriteKey> keys;
    keys.reserve(static_cast<qsizetype>(favorites.size()));
    for (const XChannelHistory& entry : favorites)
        keys.insert(FavoriteKey::of(entry));
    return keys;
}

void changeFavorites(Globals& globals, const FavoriteChanges& changes)
{
    std::vector<XChannelHistory> result;
    // The callback fills result, which is moved out below, so it has to have run by the time this
    // call returns.
    updateStoredJson(globals.prefs(), kFavoritesKey, Json::array(), [&](Json& stored) {
        result = readableHistory<XChannelHistory>(stored);
        apply(result, changes);
        stored = historyJson(result);
    });
    globals.favorites = std::move(result);
}

void addFavorite(Globals& globals, const XChannelHistory& entry)
{
    changeFavorites(globals, {{entry}, {}});
}

void removeFavorite(Globals& globals, const FavoriteKey& key)
{
    changeFavorites(globals, {{}, {key}});
}

}  // namespace korvid
