#pragma once

#include "app/foundation/records/json.h"
#include "app/foundation/stored_json.h"

#include <QString>

#include <cstddef>
#include <vector>

namespace korvid {

// The entries of a stored history list (a JSON list of the entries' JSON forms) that can be read. The others are
// dropped: the list's reader refuses a list with one unreadable entry whole.
template <typename Entry>
std::vector<Entry> readableHistory(const Json& list)
{
    std::vector<Entry> entries;
    entries.reserve(list.size());
    for (const Json& element : list) {
        try {
            entries.push_back(Entry::fromJson(element));
        } catch (const TypeError&) {
        }
    }
    return entries;
}

template <typename List>
Json historyJson(const List& entries)
{
    Json list = Json::array();
    for (const auto& entry : entries)
        list.push_back(entry.toJson());
    return list;
}

// Adds `entry` at the end of `history` (a vector or a deque of entries): an earlier entry that `same` matches goes,
// and only the last `limit` stay.
template <typename List, typename Entry, typename Same>
void addToHistory(List& history, const Entry& entry, std::size_t limit, Same same)
{
    std::erase_if(history, [&](const Entry& earlier) { return same(earlier, entry); });
    history.push_back(entry);
    if (history.size() > limit)
        history.erase(history.begin(), history.end() - static_cast<std::ptrdiff_t>(limit));
}

// Adds `entry` to the window's `history` and to the list stored under `key`, which may hold other windows' entries
// made since this window read it. The stored list (tens of thousands of entries for some) is read and written again
// on the preferences store's writer thread, never on the GUI thread.
template <typename List, typename Entry, typename Same>
void recordInHistory(glaze::Preferences& prefs, const QString& key, List& history, const Entry& entry,
                     std::size_t limit, Same same)
{
    addToHistory(history, entry, limit, same);
    updateStoredJsonInBackground(prefs, key, Json::array(), [entry, limit, same](Json& stored) {
        std::vector<Entry> entries = readableHistory<Entry>(stored);
        addToHistory(entries, entry, limit, same);
        stored = historyJson(entries);
    });
}

}  // namespace korvid
