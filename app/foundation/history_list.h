#pragma once

#include "app/foundation/records/json.h"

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

template <typename Entry>
Json historyJson(const std::vector<Entry>& entries)
{
    Json list = Json::array();
    for (const Entry& entry : entries)
        list.push_back(entry.toJson());
    return list;
}

// Only the last `limit` entries stay.
template <typename Entry>
void keepLatest(std::vector<Entry>& history, std::size_t limit)
{
    if (history.size() > limit)
        history.erase(history.begin(), history.end() - static_cast<std::ptrdiff_t>(limit));
}

}  // namespace korvid
