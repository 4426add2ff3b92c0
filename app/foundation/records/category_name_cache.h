#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include <array>
#include <optional>

namespace korvid {

class Logger;

// The kinds of category a source delivers. A panel may number each kind from 1 alike, so every kind has its own
// names.
enum class CategoryKind { live, movie, series };

// Display names of categories by kind, source and category id, plus the fallback cases already logged.
// One per window (in its Globals) and one per worker or background computation: names cached on one side are
// not seen on the other. Owned by one thread.
class CategoryNameCache {
public:
    explicit CategoryNameCache(const Logger* logger = nullptr) : _logger(logger) {}

    // Stores `name` under (kind, source, id) only when the three texts are non-empty.
    void cacheCategoryName(const QString& categoryId, const QString& categoryName, const QString& providerName,
                           CategoryKind kind = CategoryKind::live);
    // The name cached for the kind when both texts are non-empty and a name is cached; else nothing.
    std::optional<QString> getCachedCategoryName(const QString& categoryId, const QString& providerName,
                                                 CategoryKind kind = CategoryKind::live) const;

    // Logs `line` at information level the first time `key` is seen (never forgotten for the run).
    void logOnce(const QString& key, const QString& line);

    const Logger* logger() const { return _logger; }
    void setLogger(const Logger* logger) { _logger = logger; }

private:
    const Logger* _logger;
    using Names = QHash<QString, QHash<QString, QString>>;  // source -> category id -> name

    static std::size_t index(CategoryKind kind) { return static_cast<std::size_t>(kind); }

    std::array<Names, 3> _names;  // by kind, in the enum's order
    QSet<QString> _loggedFallbackReturnKeys;
};

}  // namespace korvid
