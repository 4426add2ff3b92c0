#pragma once

#include <QString>

namespace korvid::util {

// A stable 30-bit hash of a text's UTF-16 units, never 0: the integer id of items whose source gives only a name
// or text identifier (a category name, a Plex channel). Stored ids depend on it, so it must never change.
quint32 textHash(const QString& text);

}  // namespace korvid::util
