/*
 * Builds the catch-all category entry that gatherUncategorized adds to a table.
 */
#include "app/catalogue/uncategorized_items.h"

namespace korvid {

XCategory uncategorizedCategory(const QString& providerName)
{
    return XCategory{kUncategorizedId, kUncategorizedName, 0, providerName};
}

}  // namespace korvid
