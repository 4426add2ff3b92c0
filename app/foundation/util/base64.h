#pragma once

#include <QByteArray>
#include <QString>

namespace korvid::util {

// Standard base64 (RFC 4648) with line feeds ignored. A length that is not a multiple of 4 gives an empty array;
// characters outside the alphabet count as "A" (zero bits).
QByteArray base64Decoder(const QString& text);

}  // namespace korvid::util
