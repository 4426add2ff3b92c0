#pragma once

#include "app/menu/menu_item_data.h"
#include "app/foundation/records/epg_records.h"
#include "app/foundation/records/x_channel.h"

#include <QHash>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace glaze {
class Clock;
}

namespace korvid {

class Globals;

// The window's current-programme lookup (its EpgCache's getCurrentProgram): a guide channel id to the programme
// on air, or none.
using CurrentProgram = std::function<std::optional<EpgProg>(const QString& epgChannelId)>;

// Static helpers shared by the browser's columns and the main menu; never instantiated.
class LV {
public:
    LV() = delete;

    static constexpr int kMaxTitleLength = 60;
    static constexpr int kLogoSize = 200;

    // "series", "vods", "chans" and "epg" of one source: series, movies and live channels summed over its
    // categories (a stream in two categories counts twice, hidden ones count) and the guide programmes held for
    // its channels. Gives the source empty catalogue maps where it has none.
    static QHash<QString, int> countSubItems(Globals& globals, const QString& providerName);

    // The main menu's base rows: "Manage Providers" when any source exists, a row per enabled source (name-sorted,
    // case-insensitively) with its count lines, "Add Provider" and the fixed rows. Their actions are placeholders
    // the menu replaces.
    static std::vector<MenuItemData> getRightMenuItems(Globals& globals);
    // How many of the source's channels the filters hide: the channels of its hidden categories (by display name)
    // and its hidden single channels. A filter entry of the wrong type hides nothing.
    static int countFilteredChannels(Globals& globals, const QString& providerName);
    // What a channel row shows: its logo's address (empty: no logo) and its text.
    struct EpgRow {
        QString logoUrl;
        QString text;
        bool operator==(const EpgRow&) const = default;
    };

    // The programme on air on the channel's guide channel, or none (no lookup, nothing on air).
    static std::optional<EpgProg> getFullEpg(const CurrentProgram& currentProgram, const XChannel& channel);
    // That programme's title cut to 60 characters; empty when there is none.
    static QString getEpgTitle(const CurrentProgram& currentProgram, const XChannel& channel);
    // "[<time>] " when start lies after now, the channel's name, and the programme title on a second line; the
    // guide channel's icon, else the channel's own. Times in Unix seconds.
    static EpgRow getEpgRow(const Globals& globals, const CurrentProgram& currentProgram, const XChannel& channel,
                            qint64 start, qint64 now);
};

}  // namespace korvid
