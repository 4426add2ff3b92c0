#pragma once

#include <QString>
#include <QStringList>

namespace glaze {
class Preferences;
}

namespace korvid {
class Logger;
}

namespace korvid::search {

inline constexpr auto kSearchHistoryKey = u"search_history";
inline constexpr int kSearchHistoryLimit = 100;

// The stored search terms, oldest first. Every window's search screens share them, so each change is made to the
// list the store holds now (not to a screen's copy), and the list keeps the newest 100 terms.
// A stored value that is no list reads as empty (and is logged); elements that are no text are skipped.
QStringList readSearchHistory(glaze::Preferences& prefs, const Logger& log);
// Moves the term to the newest end (an equal term, compared case-sensitively, is not kept twice); a term of fewer
// than 2 characters changes nothing. Answers the stored list.
QStringList addSearchTerm(glaze::Preferences& prefs, const Logger& log, const QString& term);
// Empties the stored list.
void clearSearchHistory(glaze::Preferences& prefs);

}  // namespace korvid::search
