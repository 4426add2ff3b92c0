#pragma once

#include <QString>

namespace korvid::plex {

// The stable 30-bit hash that gives Plex items their integer ids in the app's id fields (never 0). Ids made from
// it are stored, so it never changes between runs: "abc" gives 756227931, "" gives 1.
qint64 textHash(const QString& text);

}  // namespace korvid::plex
