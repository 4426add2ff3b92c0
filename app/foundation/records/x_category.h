#pragma once

#include "app/foundation/records/category_name_cache.h"
#include "app/foundation/records/json.h"

#include <QString>

namespace korvid {

// A category of live channels, movies or series.
struct XCategory {
    QString categoryId{};    // "category_id"; never empty after fromJson (placeholders below)
    QString storedName{};    // "category_name" as read, trimmed; may be empty. Shown through categoryName().
    qint64 parentId = 0;     // "parent_id"
    QString providerName{};  // "provider_name"

    // Never fails: a malformed map gives the placeholder id "error_parsing_failed" ("Error Parsing Category").
    // With a non-empty `source` the name cache is consulted first and fed with the name read, both for `kind`.
    static XCategory fromJson(const Json& json, const QString& source = {}, CategoryNameCache* names = nullptr,
                              CategoryKind kind = CategoryKind::live);
    Json toJson() const;  // "category_id", "category_name" (the stored name), "parent_id", "provider_name"

    // The display name: the name cached for `kind`, stored name, prettified id, raw id, or "Unknown Category ID".
    // `currentProviderName` stands in when the record has no source. A fallback is logged once per source and id,
    // whatever the kind.
    QString categoryName(CategoryNameCache& names, const QString& currentProviderName = {},
                         CategoryKind kind = CategoryKind::live) const;
    QString toString(CategoryNameCache& names, const QString& currentProviderName = {},
                     CategoryKind kind = CategoryKind::live) const;

    bool operator==(const XCategory&) const = default;
};

}  // namespace korvid
