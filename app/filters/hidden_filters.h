#pragma once

// The filters room holds the stored source filters, the hidden categories and channels, read and written here only.

#include "app/foundation/ordered_map.h"
#include "app/foundation/records/json.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace korvid {

class Globals;
class Logger;
struct XCategory;

// The two stored filters of every source, "hidden_categories" and "hidden_channels" (in memory
// Globals::hiddenCategories and Globals::hiddenChannels):
//   hidden_categories: { source name: [display names of its hidden live categories, in hiding order] }
//   hidden_channels:   { source name: { live category id: [stream ids hidden one by one, in hiding order] } }
// A source without an entry has no filters. Every live category of a source whose display name is listed is
// hidden; single channels are found by category id, never by name. The web server stores what its clients send,
// so a source entry of another type counts as no filter and ids that are not integers are skipped. GUI thread.
namespace filters {

inline const QString kHiddenCategoriesKey = QStringLiteral("hidden_categories");
inline const QString kHiddenChannelsKey = QStringLiteral("hidden_channels");

// One source's hidden channels: category id -> stream ids, in the order they were hidden.
using ChannelMap = OrderedMap<QString, std::vector<qint64>>;

// The display names of the source's hidden live categories; non-texts are skipped.
QStringList hiddenCategoryNames(const Json& hiddenCategories, const QString& source);
// The stream ids hidden under one category of the source.
std::vector<qint64> hiddenStreamIds(const Json& hiddenChannels, const QString& source, const QString& categoryId);
// Every category id of the source with its hidden stream ids; an id whose value is not an array is left out.
ChannelMap hiddenChannelMap(const Json& hiddenChannels, const QString& source);

// The name a live category is shown, and so hidden, by: its delivered name, else the window's cached name for it,
// else its prettified id.
QString liveCategoryName(const Globals& globals, const QString& source, const QString& categoryId,
                         const XCategory* category);
// A category id as a name: "sports_hd-extra" -> "Sports Hd Extra"; ids under 4 characters or all digits stay.
QString prettifyCategoryId(const QString& id);

// Replaces the source's entries in both in-memory filters and in both stored ones. Other sources' entries stay as
// they are, whatever their form, including those another window stored after this one started.
void saveSourceFilters(Globals& globals, const QString& source, const QStringList& hiddenCategories,
                       const ChannelMap& hiddenChannels);

// Moves the source's entries in both filters, in memory and stored, from its old name to its new one: a renamed
// source keeps what it hid, and nothing stays under the old name. The stored move starts from the stored value.
void renameSourceFilters(Globals& globals, const QString& from, const QString& to);

// One line naming the sources whose stored entries are not of the forms above (they count as no filter); nothing
// when every entry is readable.
void logUnreadableEntries(const Globals& globals, const Logger& logger);

}  // namespace filters
}  // namespace korvid
