#pragma once

#include <QString>

namespace korvid {

// 32 lower-case hex digits of MD5 of the text's UTF-8 bytes.
QString md5Hex(const QString& text);

// The text with every UTF-16 unit outside A-Z, a-z, 0-9, "_" and "-" replaced by "_", cut to maxUnits: safe as
// (part of) a file name whatever the text holds.
QString sanitiseFileNamePart(const QString& text, qsizetype maxUnits);

}  // namespace korvid
