/*
 * Keeps the search terms as a JSON list of strings under one preference key, oldest first. Reading
 * tolerates missing or malformed data, while adding and clearing go through updateStoredJson, so a
 * change works on the list handed over from the store and not on a caller's copy.
 */
#include "app/search/search_history.h"

#include "app/foundation/log/logger.h"
#include "app/foundation/records/json.h"
#include "app/foundation/stored_json.h"

#include "glaze/preferences.h"

namespace korvid::search {

namespace {

QString key()
{
    return QString::fromUtf16(kSearchHistoryKey);
}

QStringList termsOf(const Json& list)
{
    QStringList out;
    for (const Json& element : list)
        if (element.is_string())
            out << qs(element.get<std::string>());
    return out;
}

}  // namespace

QStringList readSearchHistory(glaze::Preferences& prefs, const Logger& log)
{
    // A key that was never stored is a normal empty history, so it returns before the warning for
    // malformed data.
    if (!prefs.contains(key()))
        return {};
    const std::optional<Json> stored = tryParseOutsideJson(utf8(prefs.getString(key())));
    if (!stored || !stored->is_array()) {
        log.logW(QStringLiteral("[Search] Stored search history is no list: read as empty"));
        return {};
    }
    return termsOf(*stored);
}

QStringList addSearchTerm(glaze::Preferences& prefs, const Logger& log, const QString& term)
{
    if (term.size() < 2)
        return readSearchHistory(prefs, log);
    QStringList result;
    updateStoredJson(prefs, key(), Json::array(), [&term, &result](Json& list) {
        QStringList terms = termsOf(list);
        terms.removeAll(term);
        terms << term;
        // A new term on a full list makes 101 and drops the oldest; repeating a stored term
        // removes it first, so the count stays at 100.
        while (terms.size() > kSearchHistoryLimit)
            terms.removeFirst();
        // Rebuilding the list from the terms also drops stored elements that were not strings.
        list = Json::array();
        for (const QString& kept : terms)
            list.push_back(utf8(kept));
        result = std::move(terms);
    });
    log.logSave(QStringLiteral("[Search] Search history saved (%1 terms)").arg(result.size()));
    return result;
}

void clearSearchHistory(glaze::Preferences& prefs)
{
    updateStoredJson(prefs, key(), Json::array(), [](Json& list) { list = Json::array(); });
}

}  // namespace korvid::search
