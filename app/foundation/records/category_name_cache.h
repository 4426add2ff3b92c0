#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include <optional>

namespace korvid {

class Logger;

// Display names of categories by source and category id, plus the fallback cases already logged.
// One per window (in its Globals) and one per worker or background computation: names cached on one side are
// not seen on the other. Owned by one thread.
class CategoryNameCache {
public:
    explicit CategoryNameCache(const Logger* logger = nullptr) : _logger(logger) {}

    // Stores `name` under (source, id) only when all three are non-empty.
    void cacheCategoryName(const QString& categoryId, const QString& categoryName, const QString& providerName);
    // The cached name when both arguments are non-empty and a name is cached; else nothing.
    std::optional<QString> getCachedCategoryName(const QString& categoryId, const QString& providerName) const;

    // Logs `line` at information level the first time `key` is seen (never forgotten for the run).
    void logOnce(const QString& key, const QString& line);

    const Logger* logger() const { return _logger; }
    void setLogger(const Logger* logger) { _logger = logger; }

private:
    const Logger* _logger;
    QHash<QString, QHash<QString, QString>> _names;  // source -> category id -> name
    QSet<QString> _loggedFallbackReturnKeys;
};

}  // namespace korvid
