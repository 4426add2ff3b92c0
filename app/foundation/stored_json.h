#pragma once

#include "app/foundation/records/json.h"

#include <QString>

#include <functional>

namespace glaze {
class Preferences;
}

namespace korvid {

// Changes the JSON text stored under `key` (a list or an object that several windows change in part, such as one
// source's filter or one history entry) in one step of the preferences store: `change` gets the stored value, not
// this window's copy, so what other windows stored meanwhile stays. A stored value that is absent, not a text, not
// JSON or of another kind than `empty` counts as `empty`. `change` runs under the store's lock: keep it quick.
void updateStoredJson(glaze::Preferences& prefs, const QString& key, const Json& empty,
                      const std::function<void(Json&)>& change);

// As updateStoredJson, for texts too large to read and write again on the GUI thread: `change` runs later on the
// store's writer thread, so it must own what it uses and touch no window state.
void updateStoredJsonInBackground(glaze::Preferences& prefs, const QString& key, Json empty,
                                  std::function<void(Json&)> change);

}  // namespace korvid
