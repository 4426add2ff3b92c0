#pragma once

#include "app/foundation/favorite_channels.h"
#include "app/foundation/records/x_channel.h"

#include <QList>
#include <QSet>
#include <QString>

#include <cstddef>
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
//
// Hundreds of thousands of channels take the GUI thread far longer than a frame, so the window rebuilds them a
// slice at a time: beginRebuild, then continueRebuild until it returns true. Lists that were empty fill as the
// slices go, so the first channels are there after the first slice; lists that were not keep what they show until
// the new ones are whole, and are then let go a slice at a time too. Each slice looks the catalogue up again, as it
// stands then: a change meanwhile begins the rebuild again.
class ChannelLists {
public:
    static constexpr int kSliceLength = 30;
    static constexpr int kRowsAboveRequested = 5;
    static constexpr std::size_t kRebuildSliceChannels = 1000;

    struct Entry {
        QString source;
        XChannel channel;
    };

    // Clears all lists, then adds every enabled source of the registry that has live categories, all at once.
    void rebuild(Globals& globals);
    // Starts (or starts again) a rebuild of the same lists as rebuild() makes; a source without categories or
    // channels is left out with a log line.
    void beginRebuild(Globals& globals);
    // Adds up to kRebuildSliceChannels channels to the rebuild under way (or lets go of as many of the lists it
    // replaced); true when there is nothing more to do.
    bool continueRebuild(Globals& globals);
    [[nodiscard]] bool rebuilding() const { return _build.has_value() || !_retired.empty(); }
    void rebuildFavoritesList(Globals& globals);
    // Clears the lists and stops a rebuild under way.
    void clear();

    [[nodiscard]] const std::vector<Entry>& completeChannelList() const { return _shown.complete; }
    [[nodiscard]] const QList<qint64>& completeChannelIdList() const { return _shown.completeIds; }
    [[nodiscard]] const std::vector<Entry>& favoriteChannelList() const { return _shown.favorites; }
    [[nodiscard]] const QList<qint64>& favoriteChannelIdList() const { return _shown.favoriteIds; }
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
    struct Lists {
        std::vector<Entry> complete;
        QList<qint64> completeIds;
        std::vector<Entry> favorites;
        QList<qint64> favoriteIds;
    };
    struct Build {
        struct Category {
            QString source;
            QString id;
        };
        std::vector<Category> categories;  // every category to walk, in list order
        std::size_t category = 0;
        std::size_t channel = 0;  // within the current category
        QSet<qint64> seen;        // stream ids of the current category's source listed so far
        QSet<FavoriteKey> favorites;
        bool intoShown = false;  // the shown lists were empty and fill as the slices go
        Lists staging;
    };

    Lists _shown;
    std::optional<Build> _build;
    std::vector<std::vector<Entry>> _retired;  // replaced lists, let go a slice at a time

    [[nodiscard]] Lists& target() { return _build->intoShown ? _shown : _build->staging; }
    // Adds the next slice of channels; true when every category has been walked.
    bool addSlice(Globals& globals);
    // Empties the set of listed stream ids, with room for every channel of the source of the current category.
    void reserveSeen(Globals& globals);
    void retire(Lists& lists);
    static void chooseFavorites(Lists& lists, const QSet<FavoriteKey>& favorites);
};

}  // namespace korvid::shell
