#include "app/search/search_window_caches.h"

#include <algorithm>

namespace korvid::search {

SearchWindowCaches::SearchWindowCaches(const glaze::Clock& clock, MemoryMonitor& monitor, const Logger* errorLog,
                                       QObject* parent)
    : QObject(parent),
      _clock(clock),
      _monitor(monitor),
      _errorLog(errorLog),
      _strings(clock, monitor, errorLog),
      _textMatchCache(kMatchMemoSize, clock, monitor, errorLog)
{
}

QStringList SearchWindowCaches::splitSearchQuery(const QString& query)
{
    QStringList words = _strings.splitWords(query);  // a copy: the memoised list stays as it is
    words.removeAll(QString());
    return words;
}

bool SearchWindowCaches::matchesAllWords(const QString& text, const QStringList& words)
{
    if (words.isEmpty())
        return false;
    // Each part goes in after its length, so no text and words can pass for another split of the same characters
    // ("one" with "hd one" against "one|hd" with "one").
    const QString lowered = _strings.toLowerCase(text);
    QString key = QString::number(lowered.size()) + u':' + lowered;
    for (const QString& word : words)
        key += QString::number(word.size()) + u':' + word;
    if (const std::optional<bool> known = _textMatchCache.get(key))
        return *known;
    const bool matches = containsAllWords(text, words);
    _textMatchCache.put(key, matches);
    return matches;
}

void SearchWindowCaches::notifyCatalogueChanged()
{
    _lowered.clear();
    notifyGuideChanged();
}

void SearchWindowCaches::notifyGuideChanged()
{
    ++_contentGeneration;
    Q_EMIT contentChanged();
}

bool LoweredTexts::holdsAll(qsizetype item, const QStringList& words) const
{
    if (words.isEmpty())
        return false;
    const QStringView text = this->text(item);
    return std::all_of(words.begin(), words.end(), [&text](const QString& word) { return text.contains(word); });
}

qsizetype LoweredTexts::nextHoldingAll(qsizetype from, const QStringList& words) const
{
    if (words.isEmpty())
        return size();
    // A word holding the separator could be found across two items: such a query is tested item by item.
    const auto crosses =
        std::any_of(words.begin(), words.end(), [](const QString& word) { return word.contains(kSeparator); });
    if (crosses) {
        while (from < size() && !holdsAll(from, words))
            ++from;
        return from;
    }
    // The longest word is found first: it occurs least often.
    const QString& first = *std::max_element(words.begin(), words.end(),
                                             [](const QString& a, const QString& b) { return a.size() < b.size(); });
    const QStringView joined(_joined);
    while (from < size()) {
        const qsizetype at = joined.indexOf(first, _starts[from]);
        if (at < 0)
            return size();
        from = static_cast<qsizetype>(std::upper_bound(_starts.begin(), _starts.end(), at) - _starts.begin()) - 1;
        if (holdsAll(from, words))
            return from;
        ++from;
    }
    return size();
}

void SearchWindowCaches::forgetLoweredTexts(const LoweredTexts& texts)
{
    for (LoweredList& entry : _lowered)
        if (&entry.texts == &texts)
            entry.data = nullptr;
}

bool containsAllWords(const QString& lowered, const QStringList& words)
{
    if (words.isEmpty())
        return false;
    for (const QString& word : words)
        if (!lowered.contains(word))
            return false;
    return true;
}

}  // namespace korvid::search
