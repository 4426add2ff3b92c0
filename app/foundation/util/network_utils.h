#pragma once

#include <QList>
#include <QString>

namespace glaze {
class Clock;
}

namespace korvid::util {

// "a.b.c.d" -> the four values. Throws FormatError "Illegal IPv4 address, IPv4 address should contain exactly 4
// parts", "Illegal IPv4 address, each part must be in the range of `0..255`", or on a part that is no number.
QList<int> parseIPv4Address(const QString& dotted);

// A pseudo-random local port from 32769 to 65534, seeded with the clock's wall time in milliseconds.
int randomNumberRange(const glaze::Clock& clock);

}  // namespace korvid::util
