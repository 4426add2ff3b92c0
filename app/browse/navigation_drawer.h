#pragma once

#include "app/browse/menu_item_data.h"

#include <QHash>
#include <QString>

#include <vector>

namespace korvid {

class Globals;

// Static helpers shared by the browser's columns and the main menu; never instantiated.
class LV {
public:
    LV() = delete;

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
};

}  // namespace korvid
