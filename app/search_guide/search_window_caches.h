#pragma once

#include "app/catalogue/evictable_cache.h"
#include "app/catalogue/string_memoizer.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace korvid::search_guide {

// What every search screen of one window shares: the word and match memos, and the catalogue's names in lower
// case. The names are lowered once per change of a list, so a full scan never lower-cases (nor memoises) an item
// per keystroke. The window announces catalogue and guide updates here; each search screen then forgets its
// cached results. GUI thread only.
class SearchWindowCaches : public QObject {
    Q_OBJECT
public:
    static constexpr int kMatchMemoSize = 1000;

    SearchWindowCaches(const glaze::Clock& clock, MemoryMonitor& monitor, const Logger* errorLog = nullptr,
                       QObject* parent = nullptr);

    const glaze::Clock& clock() const { return _clock; }
    MemoryMonitor& monitor() const { return _monitor; }
    const Logger* errorLog() const { return _errorLog; }
    StringMemoizer& strings() { return _strings; }

    // The query's words: trimmed, lower-cased, split at runs of white space, without empty words.
    QStringList splitSearchQuery(const QString& query);
    // Whether every word occurs in text (lower-cased by the caller), memoised per text and words; false without
    // words.
    bool matchesAllWords(const QString& text, const QStringList& words);
    void clearMatchMemo() { _textMatchCache.clear(); }

    // The lower-cased texts of one catalogue list (kind tells apart lists under the same source and category
    // whose texts differ), made again when the list is no longer the one they were made from. Entries may be
    // refreshed in place by a caller that finds one stale.
    template <typename T, typename TextOf>
    std::vector<QString>& loweredTexts(QChar kind, const QString& source, const QString& categoryId,
                                       const std::vector<T>& items, TextOf textOf)
    {
        LoweredList& entry = _lowered[kind + source + QChar(0x1f) + categoryId];
        if (entry.data != items.data() || entry.texts.size() != items.size()) {
            entry.data = items.data();
            entry.texts.clear();
            entry.texts.reserve(items.size());
            for (const T& item : items)
                entry.texts.push_back(textOf(item).toLower());
        }
        return entry.texts;
    }

    // A catalogue update: the lowered texts are made afresh and every search screen forgets its results.
    void notifyCatalogueChanged();
    // A guide update: every search screen forgets its results (names are unchanged, their lowered texts stay).
    void notifyGuideChanged();
    // Rises with every content change: a search that spans one does not keep its rows for later.
    std::uint64_t contentGeneration() const { return _contentGeneration; }

Q_SIGNALS:
    void contentChanged();

private:
    struct LoweredList {
        const void* data = nullptr;
        std::vector<QString> texts;
    };

    const glaze::Clock& _clock;
    MemoryMonitor& _monitor;
    const Logger* _errorLog;
    StringMemoizer _strings;
    EvictableCache<QString, bool> _textMatchCache;
    QHash<QString, LoweredList> _lowered;
    std::uint64_t _contentGeneration = 0;
};

// Whether every word occurs in the lower-cased text; false without words. The full scans' test: no memo.
bool containsAllWords(const QString& lowered, const QStringList& words);

}  // namespace korvid::search_guide
