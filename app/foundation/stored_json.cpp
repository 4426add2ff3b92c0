/*
 * Edits JSON kept as text in the preferences store by parsing, changing and dumping it inside the
 * store's own update callback; the immediate and background entry points share one routine for
 * this, so both treat unusable stored values alike.
 */
#include "app/foundation/stored_json.h"

#include "glaze/preferences.h"

namespace korvid {

namespace {

glaze::Value changedText(const std::optional<glaze::Value>& current, const Json& empty,
                         const std::function<void(Json&)>& change)
{
    Json value = empty;
    if (current && current->isString()) {
        std::optional<Json> parsed = tryParseOutsideJson(utf8(current->string()));
        // With an empty of [], a stored {} parses but differs in type, so change starts from [].
        if (parsed && parsed->type() == empty.type())
            value = std::move(*parsed);
    }
    change(value);
    return glaze::Value(qs(value.dump()));
}

}  // namespace

void updateStoredJson(glaze::Preferences& prefs, const QString& key, const Json& empty,
                      const std::function<void(Json&)>& change)
{
    prefs.update(key, [&](const std::optional<glaze::Value>& current) { return changedText(current, empty, change); });
}

void updateStoredJsonInBackground(glaze::Preferences& prefs, const QString& key, Json empty,
                                  std::function<void(Json&)> change)
{
    // The callback outlives this call, so it owns empty and change; captured references would
    // dangle.
    prefs.updateInBackground(
        key, [empty = std::move(empty), change = std::move(change)](const std::optional<glaze::Value>& current) {
            return changedText(current, empty, change);
        });
}

}  // namespace korvid
