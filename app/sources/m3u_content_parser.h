#pragma once

#include "app/sources/m3u_playlist.h"

#include <QByteArrayView>
#include <QString>

namespace korvid {
class Logger;
}

namespace korvid::isolates {

// The catalogue record of one M3U source, made from its playlist text in the catalogue worker or a background
// computation: "cats" and "chans" as the shared playlist numbering gives them. Never throws: an empty text
// gives two empty maps; a playlist the reader refuses gives the one default category "1" named after the source
// and no channel lists; `refused`, when given, then says so, as that stand-in must not replace what is stored.
// Every step is logged on `logger` (the calling thread's). The body's UTF-8 bytes are read as they are, with no
// decoded copy of the whole text; a text is read as its UTF-8.
m3u::PlaylistRecords _parseM3uContent(const Logger& logger, QByteArrayView utf8, const QString& providerName,
                                      bool* refused = nullptr);
m3u::PlaylistRecords _parseM3uContent(const Logger& logger, const QString& content, const QString& providerName,
                                      bool* refused = nullptr);

}  // namespace korvid::isolates
