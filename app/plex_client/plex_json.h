#pragma once

#include "app/foundation/records/json.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace korvid::plex {

// The tolerant view of the account service's and media servers' replies that every reader of the room shares.
namespace plex_json {

// The value when it is an object, else an empty object.
Json object(const Json& value);
// Absent (null) or another kind: empty; a list: `object` of each element (a non-object becomes {}); an object:
// a one-element list.
std::vector<Json> objectList(const Json& value);
// The reply's "MediaContainer" member as an object when present, else the reply itself as an object.
Json mediaContainer(const Json& reply);
// `objectList` of one member of the value.
std::vector<Json> childList(const Json& value, const char* member);

// The member when present and not null, else none.
const Json* member(const Json& object, const char* name);
const Json* firstMember(const Json& object, std::initializer_list<const char*> names);

// Reading rules of the library and server records.
// The text form of a present value (a number gives its decimal text), else the fallback.
QString text(const Json* value, const QString& fallback = {});
// A text or absent; another kind throws TypeError naming the member.
std::optional<QString> textOrAbsent(const Json& object, const char* name);
// An integer: itself; another number truncated toward zero; a decimal text; else none.
std::optional<qint64> integer(const Json* value);
// A flag: a boolean itself; a number true unless zero; a text true when "1" or "true" in any case; else false.
bool flag(const Json* value);
// An instant: an integer above 10^12 is milliseconds since 1970 (UTC), another integer seconds; a non-empty text
// is ISO-8601; else none.
std::optional<QDateTime> date(const Json* value);

}  // namespace plex_json

}  // namespace korvid::plex
