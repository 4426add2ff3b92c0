#pragma once

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <cstring>

namespace korvid {

// True when every byte of `bytes` is below 0x80.
inline bool isAscii(QByteArrayView bytes)
{
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    std::uint64_t seen = 0;
    for (; end - p >= 8; p += 8) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        seen |= word;
    }
    for (; p < end; ++p)
        seen |= static_cast<unsigned char>(*p);
    return (seen & 0x8080808080808080u) == 0;
}

// The text of UTF-8 `bytes`, as QString::fromUtf8 gives it. The fields of large lists are mostly plain ASCII,
// which the Latin-1 widening copies several times faster than the full decoder.
inline QString textFromUtf8(QByteArrayView bytes)
{
    return !bytes.isEmpty() && isAscii(bytes) ? QString::fromLatin1(bytes) : QString::fromUtf8(bytes);
}

}  // namespace korvid
