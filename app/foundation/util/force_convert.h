#pragma once

#include "app/foundation/records/json.h"

#include <QString>
#include <QStringView>

namespace korvid::util {

// The lenient conversions of JSON values used by the record readers. A null value stands for "absent".

// null: 0; an integer: itself; a text: parsed (optional sign, decimal digits or "0x" hex, white space around
// ignored), 0 when empty or invalid. Anything else (a fractional number, a boolean, a list, an object) throws
// TypeError.
qint64 forceInt(const Json& value);
// null: 0; a number: its value; a text: parsed as a floating-point literal ("NaN" and "Infinity" accepted), 0
// when empty or invalid. Anything else throws TypeError.
double forceDouble(const Json& value);
// A text: itself; anything else its text form: null gives "null", 12 gives "12", true gives "true".
QString forceString(const Json& value);

// The text parts of forceInt and forceDouble.
qint64 parseLenientInt(QStringView text);
double parseLenientDouble(QStringView text);

}  // namespace korvid::util
