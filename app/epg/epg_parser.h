#pragma once

#include "app/foundation/records/epg_records.h"

#include <QString>

#include <optional>
#include <string_view>

namespace korvid {

class Logger;

// The time and programme helpers of guide parsing. Pure functions, safe on any thread.
struct EpgParser {
    // Unix seconds of an XMLTV time text, or none when it cannot be read:
    //  - an integer of at most 11 digits is already Unix seconds;
    //  - "YYYYMMDDhhmmss" optionally followed by a zone: "+hhmm", "-hh:mm", "+hh" or "Z" (UTC); no zone means local
    //    time; a zone that cannot be read is taken as UTC. Spaces may separate the digits from the zone.
    static std::optional<qint64> parseTimestamp(std::string_view text);
    static std::optional<qint64> parseTimestamp(const QString& text);

    // A programme from parsed fields: texts trimmed, a negative start becomes 0, an end that is not after the start
    // becomes start + 3600. logger (optional) receives the warnings about negative times.
    static EpgProg createEpgProg(const QString& title, const QString& description, qint64 start, qint64 end,
                                 const Logger* logger = nullptr);
};

}  // namespace korvid
