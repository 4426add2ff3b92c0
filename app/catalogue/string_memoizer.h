#pragma once

#include "app/catalogue/evictable_cache.h"

#include <QString>
#include <QStringList>

namespace korvid {

// Memoises the lower-casing and word-splitting of search texts. One per window; GUI thread only.
class StringMemoizer {
public:
    StringMemoizer(const glaze::Clock& clock, MemoryMonitor& monitor, const Logger* errorLog = nullptr);

    // The text trimmed, lower-cased and split at runs of white space (the empty text gives one empty word).
    // A text seen before gives the list stored for it.
    QStringList splitWords(const QString& text);
    QString toLowerCase(const QString& text);

private:
    const glaze::Clock& _clock;
    MemoryMonitor& _monitor;
    const Logger* _errorLog;
    // Made on the first search that needs them.
    std::unique_ptr<EvictableCache<QString, QStringList>> _splitCache;  // at most 500 entries
    std::unique_ptr<EvictableCache<QString, QString>> _lowercaseCache;  // at most 1000 entries
};

}  // namespace korvid
