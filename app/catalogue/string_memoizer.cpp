/*
 * Answers repeated lower-casing and word-splitting of a text from two bounded caches, each built
 * on the first call that needs it. Both methods look the text up exactly as given, so "News" and
 * "news" take separate entries, and on a miss they compute, store and return the result.
 */
#include "app/catalogue/string_memoizer.h"

#include <QRegularExpression>

namespace korvid {

StringMemoizer::StringMemoizer(const glaze::Clock& clock, MemoryMonitor& monitor, const Logger* errorLog)
    : _clock(clock), _monitor(monitor), _errorLog(errorLog)
{
}

QStringList StringMemoizer::splitWords(const QString& text)
{
    if (!_splitCache)
        _splitCache = std::make_unique<EvictableCache<QString, QStringList>>(500, _clock, _monitor, _errorLog);
    if (auto cached = _splitCache->get(text))
        return *cached;
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));  // immutable: safe to share across windows
    // Trimming first keeps white space at the ends from producing empty words: "  Foo Bar " gives
    // "foo" and "bar".
    QStringList words = text.trimmed().toLower().split(whiteSpace);
    _splitCache->put(text, words);
    return words;
}

QString StringMemoizer::toLowerCase(const QString& text)
{
    if (!_lowercaseCache)
        _lowercaseCache = std::make_unique<EvictableCache<QString, QString>>(1000, _clock, _monitor, _errorLog);
    if (auto cached = _lowercaseCache->get(text))
        return *cached;
    QString lower = text.toLower();
    _lowercaseCache->put(text, lower);
    return lower;
}

}  // namespace korvid
