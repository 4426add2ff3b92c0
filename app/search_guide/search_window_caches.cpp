#include "app/search_guide/search_window_caches.h"

namespace korvid::search_guide {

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

bool containsAllWords(const QString& lowered, const QStringList& words)
{
    if (words.isEmpty())
        return false;
    for (const QString& word : words)
        if (!lowered.contains(word))
            return false;
    return true;
}

}  // namespace korvid::search_guide
