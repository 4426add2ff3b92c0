#pragma once

#include "app/foundation/favorite_channels.h"
#include "app/foundation/records/x_channel.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace korvid {
class Globals;
}

namespace korvid::shell {

// The main screen's flat lists of every live channel of every source, and of the favourite ones among them, in
// one order: sources in registry order, then categories in their order, then channels in list order. A channel
// in several categories of one source is listed once; the same stream id in two sources is listed twice, so
// every entry also remembers its source. The guide pages through them. GUI thread only.
class ChannelLists {
public:
    static constexpr int kSliceLength = 30;
    static constexpr int kRowsAboveRequested = 5;

    struct Entry {
        QString source;
        XChannel channel;
    };

    // Clears all lists, then adds every enabled source of the registry that has live categories.
    void rebuild(Globals& globals);
    // Appends one source's channels; a source without categories or channels is left out with a log line.
    void addChannelsToCaches(Globals& globals, const QString& source, const QSet<FavoriteKey>& favorites);
    void rebuildFavoritesList(Globals& globals);
    void clear();

    [[nodiscard]] const std::vector<Entry>& completeChannelList() const { return _complete; }
    [[nodiscard]] const QList<qint64>& completeChannelIdList() const { return _completeIds; }
    [[nodiscard]] const std::vector<Entry>& favoriteChannelList() const { return _favorites; }
    [[nodiscard]] const QList<qint64>& favoriteChannelIdList() const { return _favoriteIds; }
    [[nodiscard]] const std::vector<Entry>& getChannelList(bool favoritesOnly) const;
    [[nodiscard]] const QList<qint64>& getChannelIdsList(bool favoritesOnly) const;

    // Up to 30 channels starting five rows above the requested one (or at the first row when it is not found).
    // M3U stream ids restart per source, so a caller that knows the source passes it; without one the first
    // entry with the id is taken. An id that is not a decimal integer is not found.
    [[nodiscard]] std::vector<Entry> getChannelSlice(Globals& globals, const QString& idText,
                                                     const std::optional<QString>& source = std::nullopt) const;
    // The position of (source, id) in the chosen list, or -1.
    [[nodiscard]] int indexOf(bool favoritesOnly, qint64 id, const std::optional<QString>& source) const;

    // The favourites, each a channel of one source, when "show_favorites_only" is on; otherwise empty.
    [[nodiscard]] static QSet<FavoriteKey> getFavorites(Globals& globals);
    [[nodiscard]] static bool favoritesOnly(Globals& globals);

private:
    std::vector<Entry> _complete;
    QList<qint64> _completeIds;
    std::vector<Entry> _favorites;
    QList<qint64> _favoriteIds;
};

}  // namespace korvid::shell
