/*
 * Reads categories from JSON, writes them back and works out the name to show. Reading and display
 * share the CategoryNameCache, keyed by category id, source and kind: both ask it first, and both
 * feed it the name they settle on, except for the raw id and the unknown-id text. Malformed input
 * ends in placeholder records, so a list keeps an entry for it.
 */
#include "app/foundation/records/x_category.h"

#include "app/foundation/records/category_name_cache.h"
#include "app/foundation/records/detail/field_value.h"

namespace korvid {

using detail::FieldValue;

namespace {

// Also true for an empty text, so categoryName tests the length first.
bool digitsOnly(const QString& text)
{
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// "sports_hd-uk" -> "Sports Hd Uk"; two separators in a row leave two spaces.
QString prettifyId(const QString& id)
{
    QString spaced = id;
    spaced.replace(u'_', u' ').replace(u'-', u' ');
    QStringList pieces = spaced.split(u' ');
    for (QString& piece : pieces) {
        // split keeps empty pieces, and piece[0] on one of them would be out of range.
        if (!piece.isEmpty())
            piece[0] = piece.at(0).toUpper();
    }
    return pieces.join(u' ');
}

}  // namespace

XCategory XCategory::fromJson(const Json& json, const QString& source, CategoryNameCache* names, CategoryKind kind)
{
    const FieldValue provider = FieldValue::ofField(json, "provider_name");
    // The caller's source wins over the record's own "provider_name".
    const QString recordSource = !source.isEmpty() ? source : detail::textRule(provider);
    try {
        XCategory category;
        category.providerName = recordSource;
        const FieldValue id = FieldValue::ofField(json, "category_id");
        // A missing id and an id that is empty as text get different placeholders, so the two
        // cases can be told apart later.
        if (id.isMissing()) {
            category.categoryId = QStringLiteral("error_id_missing_from_json");
        } else {
            category.categoryId = detail::textForm(id);
            if (category.categoryId.isEmpty())
                category.categoryId = QStringLiteral("error_id_empty_after_check");
        }
        // Only a source passed by the caller opens the cache; one taken from "provider_name" does
        // not.
        const bool useCache = names && !source.isEmpty();
        std::optional<QString> cached =
            useCache ? names->getCachedCategoryName(category.categoryId, source, kind) : std::nullopt;
        // A cached name hides the reply's "category_name", which is then not even read.
        if (cached && !cached->isEmpty()) {
            category.storedName = *cached;
        } else {
            const FieldValue name = FieldValue::ofField(json, "category_name");
            if (!name.isMissing()) {
                const QString trimmed = detail::textForm(name).trimmed();
                if (!trimmed.isEmpty()) {
                    category.storedName = trimmed;
                    if (useCache)
                        names->cacheCategoryName(category.categoryId, trimmed, source, kind);
                }
            }
        }
        // Read last: a TypeError here discards the category built so far, though its name may
        // already be in the cache.
        category.parentId = detail::intRule(FieldValue::ofField(json, "parent_id"), "parent_id");
        return category;
    } catch (const TypeError&) {
        // The placeholder has no provider name, so categoryName falls back to its
        // currentProviderName for it.
        return XCategory{QStringLiteral("error_parsing_failed"), QStringLiteral("Error Parsing Category"), 0, {}};
    }
}

Json XCategory::toJson() const
{
    Json j = Json::object();
    j["category_id"] = utf8(categoryId);
    j["category_name"] = utf8(storedName);
    j["parent_id"] = parentId;
    j["provider_name"] = utf8(providerName);
    return j;
}

QString XCategory::categoryName(CategoryNameCache& names, const QString& currentProviderName, CategoryKind kind) const
{
    const QString source = providerName.isEmpty() ? currentProviderName : providerName;
    if (auto cached = names.getCachedCategoryName(categoryId, source, kind); cached && !cached->isEmpty())
        return *cached;
    // Trimmed again because storedName is a public field and need not come from fromJson.
    const QString trimmed = storedName.trimmed();
    if (!trimmed.isEmpty()) {
        names.cacheCategoryName(categoryId, trimmed, source, kind);
        return trimmed;
    }
    const QString where =
        QStringLiteral("XCategory.categoryName Getter (") + source + u'/' + categoryId + QStringLiteral("): ");
    const QString keyPrefix = source + QStringLiteral("::") + categoryId + QStringLiteral("::");
    // Ids such as "1234" (digits only) or "uk" (under four characters) skip this step and are
    // shown raw; "news_uk" becomes "News Uk".
    if (categoryId.size() >= 4 && !digitsOnly(categoryId)) {
        const QString formatted = prettifyId(categoryId);
        names.cacheCategoryName(categoryId, formatted, source, kind);
        // The part after the last "::" names the fallback, so each kind of fallback has its own
        // log key for the same source and id.
        if (!source.isEmpty()) {
            names.logOnce(keyPrefix + QStringLiteral("formatted"),
                          where + QStringLiteral("using formatted ID fallback '") + formatted + QStringLiteral("'."));
        }
        return formatted;
    }
    if (!categoryId.isEmpty()) {
        if (!source.isEmpty()) {
            names.logOnce(keyPrefix + QStringLiteral("rawId"),
                          where +
                              QStringLiteral("returning raw categoryId because cache/internal name empty. "
                                             "_categoryName='") +
                              storedName + QStringLiteral("'."));
        }
        // Not cached, so a proper name cached later for this id still takes over.
        return categoryId;
    }
    if (!source.isEmpty()) {
        names.logOnce(keyPrefix + QStringLiteral("unknown"),
                      where + QStringLiteral("categoryId empty. Returning 'Unknown Category ID'."));
    }
    return QStringLiteral("Unknown Category ID");
}

QString XCategory::toString(CategoryNameCache& names, const QString& currentProviderName, CategoryKind kind) const
{
    // The three-text arg call fills the places in one pass, so a "%1" inside a name stays as it
    // is. Going through categoryName means that this call, too, can write to the cache and the
    // log.
    return QStringLiteral("XCategory{categoryId: %1, categoryName: %2, parentId: %3}")
        .arg(categoryId, categoryName(names, currentProviderName, kind), QString::number(parentId));
}

}  // namespace korvid
