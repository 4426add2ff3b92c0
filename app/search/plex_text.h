#pragma once

#include <QString>

namespace korvid::search {

// The form Plex titles and queries are compared in: lower-cased, composed (NFC), every run of characters that are
// not letters, digits or their combining marks (of any script) made one blank, trimmed. 'Café!' gives 'café';
// a Cyrillic or Japanese title keeps its words.
QString normalizePlexText(const QString& text);

// 0 for equal texts (both empty included), else their edit distance in UTF-16 units over the longer length: 0 is
// identical, 1 entirely different.
double normalizedLevenshtein(const QString& a, const QString& b);

}  // namespace korvid::search
