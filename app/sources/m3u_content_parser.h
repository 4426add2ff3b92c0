#pragma once

#include "app/sources/m3u_playlist.h"

#include <QString>

namespace korvid {
class Logger;
}

namespace korvid::isolates {

// The catalogue record of one M3U source, made from its playlist text in the catalogue worker or a background
// computation: "cats" and "chans" as the shared playlist numbering gives them. Never throws: an empty text
// gives two empty maps; a playlist the reader refuses gives the one default category "1" named after the source
// and no channel lists; `refused`, when given, then says so, as that stand-in must not replace what is stored.
// Every step is logged on `logger` (the calling thread's). A text is read as its UTF-8.
m3u::PlaylistRecords _parseM3uContent(const Logger& logger, const QString& content, const QString& providerName,
                                      bool* refused = nullptr);
// The same from a playlist file (the HTTP cache's body file, gzip or not), read in chunks and never held whole; the
// length logged is the file's. Throws m3u::PlaylistFileError when the file cannot be read or is not UTF-8, which is
// not a refusal: no stand-in is made.
m3u::PlaylistRecords _parseM3uFile(const Logger& logger, const QString& path, const QString& providerName,
                                   bool* refused = nullptr);

}  // namespace korvid::isolates
