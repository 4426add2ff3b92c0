#pragma once

#include "app/foundation/records/utf8_text.h"

#include <QByteArrayView>
#include <QString>

#include <algorithm>
#include <array>
#include <cstddef>

namespace korvid {

// Room for the texts of many records in shared, reference-counted blocks. The large lists hold hundreds of
// thousands of records of a few short, mostly ASCII texts, where an allocation per text, or even per record,
// costs more than the reading. A block goes with the last text in it; the records of one list live and go
// together, so a block rarely outlives most of its texts.
class TextArena {
public:
    // Room for `chars` characters; `block` is set to share the block that holds it.
    char16_t* take(qsizetype chars, QString::DataPointer& block)
    {
        if (!_block.data() || _block.constAllocatedCapacity() - _used < chars) {
            const auto [header, data] = QTypedArrayData<char16_t>::allocate(std::max(chars, kBlockChars));
            _block = QString::DataPointer(header, data, 0);  // the one reference the block starts with
            _used = 0;
        }
        block = _block;
        char16_t* room = _block.data() + _used;
        _used += chars;
        return room;
    }

private:
    static constexpr qsizetype kBlockChars = 16 * 1024;
    QString::DataPointer _block;
    qsizetype _used = 0;
};

// The texts of one record made from UTF-8 into `arena`: each QString points into a shared block, and a text
// changed later detaches as any shared QString does. Equal to textFromUtf8 of each field, null and empty alike.
// A field whose `out` is null is not made.
template <std::size_t N>
void makeTexts(const std::array<QByteArrayView, N>& utf8, const std::array<QString*, N>& out, TextArena& arena)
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
    if (packed == 0)
        return oneByOne();
    // Every text ends in a null, as QString's own storage does.
    QString::DataPointer block;
    char16_t* at = arena.take(total + static_cast<qsizetype>(packed), block);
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
