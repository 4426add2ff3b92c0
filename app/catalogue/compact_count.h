#pragma once

#include <QString>

namespace korvid {

// A count as menus show it: in full below 1,000, else shortened with K or M to two significant digits at least
// (1,234 "1.2K", 12,345 "12K", 3,400,000 "3.4M").
QString compactCount(qint64 count);

}  // namespace korvid
