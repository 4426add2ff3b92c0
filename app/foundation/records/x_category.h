#pragma once

#include "app/foundation/records/json.h"

#include <QString>

namespace korvid {

class CategoryNameCache;

// A category of live channels, movies or series.
struct XCategory {
    QString categoryId{};    // "category_id"; never empty after fromJson (placeholders below)
    QString storedName{};    // "category_name" as read, trimmed; may be empty. Shown through categoryName().
    qint64 parentId = 0;     // "parent_id"
    QString providerName{};  // "provider_name"

    // Never fails: a malformed map gives the placeholder id "error_parsing_failed" ("Error Parsing Category").
    // With a non-empty `source` the name cache is consulted first and fed with the name read.
    static XCategory fromJson(const Json& json, const QString& source = {}, CategoryNameCache* names = nullptr);
    Json toJson() const;  // "category_id", "category_name" (the stored name), "parent_id", "provider_name"

    // The display name: cached name, stored name, prettified id, raw id, or "Unknown Category ID".
    // `currentProviderName` stands in when the record has no source.
    QString categoryName(CategoryNameCache& names, const QString& currentProviderName = {}) const;
    QString toString(CategoryNameCache& names, const QString& currentProviderName = {}) const;

    bool operator==(const XCategory&) const = default;
};

}  // namespace korvid
