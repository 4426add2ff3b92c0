#pragma once

#include "app/catalogue/evictable_cache.h"
#include "app/catalogue/string_memoizer.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <vector>

namespace korvid::search {

// The lower-cased texts of a list's items, kept end to end in one text: a full scan looks for a word in one pass
// over memory laid out in order, instead of visiting each item's own text somewhere on the heap.
class LoweredTexts {
public:
    LoweredTexts() = default;
    template <typename T, typename TextOf>
    LoweredTexts(const std::vector<T>& items, TextOf textOf)
    {
        _starts.reserve(items.size() + 1);
        for (const T& item : items) {
            _starts.push_back(_joined.size());
            _joined += textOf(item).toLower();
            _joined += kSeparator;
        }
        _starts.push_back(_joined.size());
    }

    qsizetype size() const { return _starts.empty() ? 0 : static_cast<qsizetype>(_starts.size()) - 1; }
    QStringView text(qsizetype item) const
    {
        return QStringView(_joined).mid(_starts[item], _starts[item + 1] - _starts[item] - 1);
    }
    // Whether the item's text holds every word; false without words.
    bool holdsAll(qsizetype item, const QStringList& words) const;
    // The first item from `from` on whose text holds every word; size() when none does.
    qsizetype nextHoldingAll(qsizetype from, const QStringList& words) const;

private:
    static constexpr QChar kSeparator = QChar(0x1f);

    QString _joined;
    std::vector<qsizetype> _starts;  // of each item's text, and the end
};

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
    // whose texts differ), made again when the list is no longer the one they were made from.
    template <typename T, typename TextOf>
    LoweredTexts& loweredTexts(QChar kind, const QString& source, const QString& categoryId,
                               const std::vector<T>& items, TextOf textOf)
    {
        LoweredList& entry = _lowered[kind + source + QChar(0x1f) + categoryId];
        if (entry.data != items.data() || entry.texts.size() != static_cast<qsizetype>(items.size())) {
            entry.data = items.data();
            entry.texts = LoweredTexts(items, textOf);
        }
        return entry.texts;
    }
    // Makes a list's texts again at their next use: an item's text changed in place.
    void forgetLoweredTexts(const LoweredTexts& texts);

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
        LoweredTexts texts;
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

}  // namespace korvid::search
