#pragma once

#include "app/foundation/records/utf8_text.h"

#include <QByteArrayView>
#include <QString>

#include <array>
#include <cstddef>

namespace korvid {

// The texts of one record made from UTF-8 in a single allocation: each QString points into one shared,
// reference-counted block that goes with the last of them, and a text changed later detaches as any shared
// QString does. The large lists hold hundreds of thousands of records of a few short, mostly ASCII texts, where
// one allocation per text costs more than the reading. Equal to textFromUtf8 of each field, null and empty alike.
// A field whose `out` is null is not made.
template <std::size_t N>
void makeTexts(const std::array<QByteArrayView, N>& utf8, const std::array<QString*, N>& out)
{
    const auto oneByOne = [&] {
        for (std::size_t i = 0; i < N; ++i) {
            if (out[i])
                *out[i] = textFromUtf8(utf8[i]);
        }
    };
    qsizetype total = 0;
    std::size_t packed = 0;  // non-empty fields
    for (std::size_t i = 0; i < N; ++i) {
        if (!out[i] || utf8[i].isEmpty())
            continue;
        if (!isAscii(utf8[i]))
            return oneByOne();  // rare: such records keep one allocation per text
        total += utf8[i].size();
        ++packed;
    }
    if (packed < 2)
        return oneByOne();
    // Every text ends in a null, as QString's own storage does; the block's footer holds the last one.
    const auto [header, data] = QTypedArrayData<char16_t>::allocate(total + static_cast<qsizetype>(packed) - 1);
    const QString::DataPointer block(header, data, 0);  // the one reference the block starts with
    char16_t* at = data;
    for (std::size_t i = 0; i < N; ++i) {
        if (!out[i])
            continue;
        const QByteArrayView field = utf8[i];
        if (field.isEmpty()) {
            *out[i] = textFromUtf8(field);
            continue;
        }
        const char* bytes = field.data();
        for (qsizetype k = 0; k < field.size(); ++k)
            at[k] = static_cast<unsigned char>(bytes[k]);
        at[field.size()] = u'\0';
        QString::DataPointer text(block);  // shares the block
        text.ptr = at;
        text.size = field.size();
        *out[i] = QString(std::move(text));
        at += field.size() + 1;
    }
}

}  // namespace korvid
