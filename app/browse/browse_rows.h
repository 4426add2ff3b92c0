#pragma once

#include "app/catalogue/source_counts.h"
#include "app/filters/hidden_filters.h"
#include "app/foundation/list_type.h"
#include "app/foundation/records/x_channel.h"
#include "app/plex_client/plex_provider_entry.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace korvid {

class Globals;

namespace browse {

// What one row of the category column stands for.
struct LookupEntry {
    enum class Kind { Favorites, Header, Category };
    Kind kind = Kind::Category;
    QString source;      // the header's source, or the category's
    QString categoryId;  // categories only

    bool isHeader() const { return kind == Kind::Header; }
    bool isFavorites() const { return kind == Kind::Favorites; }
    bool operator==(const LookupEntry&) const = default;
};

// One row of the category column: "Favorites (n)", a source name (header) or "<category> (<count>)".
struct ListItemData {
    QString title;
    QString id;  // category id; "favorites"; "header"

    bool operator==(const ListItemData&) const = default;
};

// The live-TV category rows with what each row stands for (lookup[i] belongs to rows[i]; movie and series rows
// have no lookup). The lookup is kept whole: every row of a long list must still open its channels.
struct CategoryRows {
    std::vector<ListItemData> rows;
    std::vector<std::optional<LookupEntry>> lookup;

    const LookupEntry* entry(qint64 row) const
    {
        return row >= 0 && row < static_cast<qint64>(lookup.size()) && lookup[static_cast<size_t>(row)]
                   ? &*lookup[static_cast<size_t>(row)]
                   : nullptr;
    }
    qint64 favoritesRow() const;
    // The first row standing for that source's category; -1 when none.
    qint64 categoryRow(const QString& source, const QString& categoryId) const;
};

// The favourites row (when there are favourites), then per registered source (sorted by lower-case name, only
// sources the live catalogue holds) a header and its visible categories with their channel counts.
CategoryRows prepareLiveRows(Globals& globals);
// The movie or series categories of one source that hold items; none for an M3U source.
std::vector<ListItemData> movieSeriesRows(Globals& globals, const QString& source, ListType listType);
using filters::prettifyCategoryId;
// A registered source offering live TV only: a playlist address, or the "m" flag.
bool isM3uSource(const Globals& globals, const QString& source);
bool doesProviderSupportContentType(const Globals& globals, const QString& source, ListType listType);

// --- Top column -------------------------------------------------------------------------------------------------

struct TopRow {
    enum class Type { Header, Button, Divider };
    Type type = Type::Button;
    QString provider;
    QString title;
    qint64 index = -1;  // action index of a button
    QString action;     // "chans", "vods", "series", "plex_section:<serverId>:<sectionKey>", "search",
                        // "watch_history", "settings"

    bool operator==(const TopRow&) const = default;
};

using CountsCache = QHash<QString, SourceCounts>;

// Every enabled source's header, its non-empty TV / Movies / TV Series buttons and a divider; then each linked Plex
// server with chosen sections (in the order given): a header, a button per section and a divider; then Search,
// Watch History and Settings. counts: per-source counts kept until the catalogue changes.
std::vector<TopRow> buildTopRows(Globals& globals, CountsCache& counts,
                                 const std::vector<plex::PlexProviderEntry>& plexServers = {});

// The action id of a Plex section's button, and the live-TV section's key.
inline const QString kPlexSectionAction = QStringLiteral("plex_section:");
inline const QString kPlexLiveTvSection = QStringLiteral("__plex_live_tv__");
// The title part of a chosen section's "<title>|<type>" text: what comes before the first "|", or all of it.
QString plexSectionTitle(const QString& stored);
// The action index of that source's button for the list type; 0 for an empty or unknown source.
qint64 findCorrectTopIndex(Globals& globals, ListType listType, const QString& source);
// "12,345"
QString groupedCount(qint64 count);

// --- Channel column ---------------------------------------------------------------------------------------------

// The channels of one category the user has not hidden, built once per category and catalogue change: a list of
// positions into the category's channels only when something is hidden. Reads the catalogue at each access, so
// a catalogue that changed under it yields no dangling rows (a position past the end is skipped by at()).
class VisibleChannels {
public:
    VisibleChannels() = default;
    // Favourites: the favourites not hidden under their own source and category.
    static VisibleChannels favorites(const Globals& globals);
    static VisibleChannels category(const Globals& globals, const QString& source, const QString& categoryId);

    qint64 size() const { return _size; }
    bool empty() const { return _size == 0; }
    bool isFavorites() const { return _favorites; }
    // The channel at a visible row, or null; for favourites also the entry's own source and category.
    const XChannel* at(const Globals& globals, qint64 row, QString* source = nullptr,
                       QString* categoryId = nullptr) const;
    const QString& source() const { return _source; }
    const QString& categoryId() const { return _categoryId; }

private:
    QString _source;
    QString _categoryId;
    bool _favorites = false;
    bool _filtered = false;
    std::vector<qint64> _positions;  // when filtered (or favourites)
    qint64 _size = 0;
};

// The hidden stream ids of one source's category, as a set.
QSet<qint64> hiddenStreamIds(const Globals& globals, const QString& source, const QString& categoryId);

}  // namespace browse
}  // namespace korvid
