/*
 * Splits a dotted IPv4 text into its four numbers, and draws a local port number from a generator
 * seeded by the clock; the two share no state.
 */
#include "app/foundation/util/network_utils.h"

#include "app/foundation/records/json.h"
#include "glaze/clock.h"

#include <random>

namespace korvid::util {

QList<int> parseIPv4Address(const QString& dotted)
{
    const QStringList parts = dotted.split(u'.');
    if (parts.size() != 4)
        throw FormatError("Illegal IPv4 address, IPv4 address should contain exactly 4 parts");
    QList<int> values;
    for (const QString& part : parts) {
        bool ok = false;
        // Spaces around a part are dropped first. Parsing to 64 bits lets "300" reach the range
        // check below instead of failing here as no number.
        const qlonglong value = part.trimmed().toLongLong(&ok);
        if (!ok)
            throw FormatError("Invalid radix-10 number: " + utf8(part));
        if (value < 0 || value > 255)
            throw FormatError("Illegal IPv4 address, each part must be in the range of `0..255`");
        values << static_cast<int>(value);
    }
    return values;
}

int randomNumberRange(const glaze::Clock& clock)
{
    std::mt19937 generator(static_cast<std::mt19937::result_type>(clock.nowMs()));
    return std::uniform_int_distribution<int>(0, 32765)(generator) + 32769;
}

}  // namespace korvid::util
