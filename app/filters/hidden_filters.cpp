/*
 * Reads and rewrites per-source filter entries kept as JSON both in Globals and in the stored
 * preferences. The readers go through sourceEntry, which turns a missing or wrongly typed entry
 * into null, so they return empty results instead of failing. Saving and renaming change the
 * in-memory copy and then apply the same edit to the stored value, because the two can differ when
 * another window has stored something meanwhile.
 */
#include "app/filters/hidden_filters.h"

#include "app/foundation/globals.h"
#include "app/foundation/log/logger.h"
#include "app/foundation/stored_json.h"

#include <limits>

namespace korvid::filters {

namespace {

// The source's entry when it is of the expected type, else null.
const Json* sourceEntry(const Json& filter, const QString& source, bool object)
{
    if (!filter.is_object())
        return nullptr;
    const auto found = filter.find(utf8(source));
    if (found == filter.end())
        return nullptr;
    return (object ? found->is_object() : found->is_array()) ? &*found : nullptr;
}

std::optional<qint64> streamIdOf(const Json& value)
{
    // is_number_integer is also true for unsigned values, so these are tested first: one above the
    // qint64 maximum would otherwise turn negative in the conversion. Fractions and texts give
    // nothing, so 7.5 and "7" are both skipped.
    if (value.is_number_unsigned()) {
        const auto id = value.get<std::uint64_t>();
        if (id > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return static_cast<qint64>(id);
    }
    if (value.is_number_integer())
        return value.get<qint64>();
    return std::nullopt;
}

std::vector<qint64> streamIdsOf(const Json& list)
{
    std::vector<qint64> ids;
    ids.reserve(list.size());
    for (const Json& value : list) {
        if (const std::optional<qint64> id = streamIdOf(value))
            ids.push_back(*id);
    }
    return ids;
}

// Sets the source's entry in the window's filter and in the stored one, which may hold other windows' changes.
void saveSourceEntry(Globals& globals, Json& filter, const QString& key, const QString& source, const Json& entry)
{
    // Setting a key on an array or a plain value throws, so a filter of another type starts over
    // as an empty object.
    if (!filter.is_object())
        filter = Json::object();
    filter[utf8(source)] = entry;
    // Only this source's key is set on the stored value; writing the window's whole filter would
    // undo what other windows stored for other sources.
    updateStoredJson(globals.prefs(), key, Json::object(), [&](Json& stored) { stored[utf8(source)] = entry; });
}

}  // namespace

QStringList hiddenCategoryNames(const Json& hiddenCategories, const QString& source)
{
    QStringList names;
    if (const Json* list = sourceEntry(hiddenCategories, source, false)) {
        for (const Json& name : *list) {
            if (name.is_string())
                names << qs(name.get<std::string>());
        }
    }
    return names;
}

std::vector<qint64> hiddenStreamIds(const Json& hiddenChannels, const QString& source, const QString& categoryId)
{
    const Json* byCategory = sourceEntry(hiddenChannels, source, true);
    if (!byCategory)
        return {};
    const auto list = byCategory->find(utf8(categoryId));
    if (list == byCategory->end() || !list->is_array())
        return {};
    return streamIdsOf(*list);
}

ChannelMap hiddenChannelMap(const Json& hiddenChannels, const QString& source)
{
    ChannelMap map;
    if (const Json* byCategory = sourceEntry(hiddenChannels, source, true)) {
        for (const auto& [categoryId, list] : byCategory->items()) {
            if (list.is_array())
                map.insertOrAssign(qs(categoryId), streamIdsOf(list));
        }
    }
    return map;
}

QString liveCategoryName(const Globals& globals, const QString& source, const QString& categoryId,
                         const XCategory* category)
{
    QString name = category ? category->storedName : QString();
    // A name equal to the id says nothing new and counts as missing, for the delivered and the
    // cached name alike. With id "sports_hd" delivered as its own name and nothing cached, the
    // result is "Sports Hd".
    if (name.isEmpty() || name == categoryId) {
        const std::optional<QString> cached = globals.getCachedCategoryName(categoryId, source);
        if (cached && !cached->isEmpty() && *cached != categoryId)
            name = *cached;
    }
    if (name.isEmpty() || name == categoryId)
        name = prettifyCategoryId(categoryId);
    return name;
}

QString prettifyCategoryId(const QString& id)
{
    bool digitsOnly = !id.isEmpty();
    for (const QChar c : id)
        digitsOnly = digitsOnly && c.isDigit();
    if (id.size() < 4 || digitsOnly)
        return id;
    QString spaced = id;
    spaced.replace(u'_', u' ').replace(u'-', u' ');
    QStringList words;
    // Only the first letter is raised and the rest kept, and doubled separators leave no empty
    // word: "UK__sportsHD" gives "UK SportsHD".
    for (const QString& word : spaced.split(u' ', Qt::SkipEmptyParts))
        words << word.left(1).toUpper() + word.mid(1);
    return words.join(u' ');
}

void saveSourceFilters(Globals& globals, const QString& source, const QStringList& hiddenCategories,
                       const ChannelMap& hiddenChannels)
{
    Json names = Json::array();
    for (const QString& name : hiddenCategories)
        names.push_back(utf8(name));
    Json byCategory = Json::object();
    for (const auto& [categoryId, ids] : hiddenChannels)
        byCategory[utf8(categoryId)] = ids;
    // Both entries are written even when empty, so a source with nothing hidden keeps [] and {}
    // rather than losing its keys.
    saveSourceEntry(globals, globals.hiddenCategories, kHiddenCategoriesKey, source, names);
    saveSourceEntry(globals, globals.hiddenChannels, kHiddenChannelsKey, source, byCategory);
}

void renameSourceFilters(Globals& globals, const QString& from, const QString& to)
{
    const std::string oldName = utf8(from);
    const std::string newName = utf8(to);
    const auto rename = [&](Json& filter) {
        // Without the contains test, reading the absent old key would create it as null and move
        // that null over the entry under the new name.
        if (!filter.is_object() || !filter.contains(oldName))
            return;
        filter[newName] = std::move(filter[oldName]);
        filter.erase(oldName);
    };
    rename(globals.hiddenCategories);
    rename(globals.hiddenChannels);
    updateStoredJson(globals.prefs(), kHiddenCategoriesKey, Json::object(), rename);
    updateStoredJson(globals.prefs(), kHiddenChannelsKey, Json::object(), rename);
}

void logUnreadableEntries(const Globals& globals, const Logger& logger)
{
    QStringList unreadable;
    const auto check = [&unreadable](const Json& filter, const QString& key, bool object) {
        if (!filter.is_object())
            return;
        for (const auto& [source, entry] : filter.items()) {
            if (object ? !entry.is_object() : !entry.is_array())
                unreadable << key + u':' + qs(source);
        }
    };
    // The flags must match the types the readers ask of sourceEntry, or the log would name entries
    // that are in use.
    check(globals.hiddenCategories, kHiddenCategoriesKey, false);
    check(globals.hiddenChannels, kHiddenChannelsKey, true);
    if (!unreadable.isEmpty())
        logger.logW(QStringLiteral("Filters: entries of another form count as no filter: ") +
                    unreadable.join(QStringLiteral(", ")));
}

}  // namespace korvid::filters
