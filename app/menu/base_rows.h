#pragma once

#include "app/menu/menu_item_data.h"

#include <QString>

#include <vector>

namespace korvid {
class Globals;
}  // namespace korvid

namespace korvid::menu {

// The main menu's base rows: "Manage Providers" when any source exists, a row per enabled source (name-sorted,
// case-insensitively) with its count lines, "Add Provider" and the fixed rows. Their actions are placeholders
// the menu replaces.
std::vector<MenuItemData> baseRows(Globals& globals);
// How many of the source's channels the filters hide: the channels of its hidden categories (by display name)
// and its hidden single channels. A filter entry of the wrong type hides nothing.
int countFilteredChannels(Globals& globals, const QString& providerName);

}  // namespace korvid::menu
