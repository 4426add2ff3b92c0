#include "app/foundation/util/text_hash.h"

#include <cstdint>

namespace korvid::util {

qint64 textHash(const QString& text)
{
    // A one-at-a-time hash over the UTF-16 units.
    std::uint32_t h = 0;
    for (const QChar unit : text) {
        h += unit.unicode();
        h += h << 10;
        h ^= h >> 6;
    }
    h += h << 3;
    h ^= h >> 11;
    h += h << 15;
    h &= 0x3fffffffU;
    return h == 0 ? 1 : static_cast<qint64>(h);
}

}  // namespace korvid::util
