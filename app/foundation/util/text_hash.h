#pragma once

#include <QString>

namespace korvid::util {

// The stable 30-bit hash that gives items known only by a text (a series category by its name, a Plex item) an
// integer id (never 0). Ids made from it are stored, so it never changes between runs: "abc" gives 756227931, ""
// gives 1.
qint64 textHash(const QString& text);

}  // namespace korvid::util
