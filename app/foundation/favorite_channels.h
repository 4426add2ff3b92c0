#pragma once

#include "app/foundation/records/history_records.h"

#include <QHashFunctions>
#include <QSet>
#include <QString>

#include <vector>

namespace korvid {

class Globals;

inline const QString kFavoritesKey = QStringLiteral("favorites");

// A favourite is one channel of one source: equal stream ids of two sources are two favourites.
struct FavoriteKey {
    QString providerName{};
    qint64 streamId = 0;

    static FavoriteKey of(const XChannelHistory& entry) { return {entry.providerName, entry.channel.streamId}; }
    bool operator==(const FavoriteKey&) const = default;
};

inline size_t qHash(const FavoriteKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.providerName, key.streamId);
}

bool isFavorite(const std::vector<XChannelHistory>& favorites, const FavoriteKey& key);
QSet<FavoriteKey> favoriteKeys(const std::vector<XChannelHistory>& favorites);

// One change of the favourites: a bulk action is one change, stored at once.
struct FavoriteChanges {
    std::vector<XChannelHistory> added{};  // appended in order; one already a favourite stays where it is
    std::vector<FavoriteKey> removed{};
};

// Applies the change to the stored list, which may hold other windows' changes made since this window read it, and
// then takes that list as the window's favourites. Stored entries that cannot be read are dropped, as every reader of
// the list would refuse them.
void changeFavorites(Globals& globals, const FavoriteChanges& changes);
void addFavorite(Globals& globals, const XChannelHistory& entry);
void removeFavorite(Globals& globals, const FavoriteKey& key);

}  // namespace korvid
