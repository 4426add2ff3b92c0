#pragma once

#include "app/foundation/records/json.h"

#include <QDateTime>
#include <QString>

#include <initializer_list>
#include <optional>

namespace korvid::plex::live_values {

// The readers of live-TV replies, whose servers write one value in many shapes. A null member counts as absent.

// A flag: absent false; a boolean itself; a number true unless zero; else true when the text form, lower-cased,
// is "1", "true" or "yes".
bool parseBool(const Json* value);
// An integer: itself; another number truncated; else the text form as a decimal integer; none when that fails.
std::optional<qint64> parseInt(const Json* value);
// Whole seconds by parseInt.
std::optional<qint64> parseSecondsDuration(const Json* value);
// A UTC time: an integer up to 10^12 is seconds since 1970, a larger one milliseconds; another number seconds
// (kept to whole milliseconds); else an ISO-8601 date or date and time (local time without a zone); none when that
// does not parse. Throws FormatError for a number beyond the times that can be held.
std::optional<QDateTime> parseTimestamp(const Json* value);

// "true" or "false", as live-TV traces and error texts write a flag.
QString flagText(bool flag);

// The text form of the first present member of `names`, else none.
std::optional<QString> firstText(const Json& object, std::initializer_list<const char*> names);
// The first present member of `names`, which must be a text (TypeError otherwise), else none.
std::optional<QString> firstStrictText(const Json& object, std::initializer_list<const char*> names);

}  // namespace korvid::plex::live_values
