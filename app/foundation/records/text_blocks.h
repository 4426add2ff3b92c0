#pragma once

#include "app/foundation/records/utf8_text.h"

#include <QByteArrayView>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace korvid {

// Makes the texts of many records from UTF-8 into a few shared blocks: each QString points into a
// reference-counted block that goes with the last text in it, and a text changed later detaches as any shared
// QString does. A list of hundreds of thousands of records of a few short, mostly ASCII texts otherwise spends
// more on allocations (and their headers) than on reading. The price: a text kept alone keeps its whole block
// (at most kBlockChars characters) alive. Equal to textFromUtf8 of each field, null and empty alike; texts that
// are not plain ASCII, or long, get their own allocation. One thread at a time; the texts go anywhere.
class TextBlocks {
public:
    TextBlocks() = default;
    TextBlocks(const TextBlocks&) = delete;
    TextBlocks& operator=(const TextBlocks&) = delete;
    ~TextBlocks() { dropSpareReferences(); }

    QString make(QByteArrayView utf8)
    {
        const qsizetype size = utf8.size();
        if (size == 0 || size > kLongText)
            return textFromUtf8(utf8);
        if (!_block.data() || _used + size + 1 > kBlockChars)
            startBlock();
        char16_t* const at = _block.data() + _used;
        if (!widenAscii(utf8.data(), size, at))
            return textFromUtf8(utf8);  // what was written stays unused
        at[size] = u'\0';               // as QString's own storage ends
        _used += size + 1;
        if (_spare == 0) {
            _block.d_ptr()->ref_.fetchAndAddRelaxed(kReferencesTaken);
            _spare = kReferencesTaken;
        }
        --_spare;
        return QString(QString::DataPointer(_block.d_ptr(), at, size));  // takes one of the spare references
    }

private:
    static constexpr qsizetype kBlockChars = 8192;
    static constexpr qsizetype kLongText = kBlockChars / 8;

    // Each reference taken on a block is an atomic step that waits for the copies before it to reach memory:
    // taken in batches, they cost little.
    static constexpr int kReferencesTaken = 64;

    // ASCII to UTF-16 while checking that it is ASCII, eight characters a step: the compiler makes each step a few
    // vector instructions. A text of eight or more ends with a step that overlaps the one before instead of a byte
    // at a time. False at a byte that is not ASCII (`out` is then partly written).
    static bool widenAscii(const char* bytes, qsizetype size, char16_t* out)
    {
        if (size < 8) {
            unsigned seen = 0;
            for (qsizetype k = 0; k < size; ++k) {
                const auto byte = static_cast<unsigned char>(bytes[k]);
                seen |= byte;
                out[k] = byte;
            }
            return seen < 0x80;
        }
        for (qsizetype k = 0;; k += 8) {
            k = std::min(k, size - 8);
            std::uint64_t word;
            std::memcpy(&word, bytes + k, sizeof word);
            if ((word & 0x8080808080808080u) != 0)
                return false;
            unsigned char in[8];
            std::memcpy(in, bytes + k, sizeof in);
            char16_t lanes[8];
            for (int j = 0; j < 8; ++j)
                lanes[j] = in[j];
            std::memcpy(out + k, lanes, sizeof lanes);
            if (k == size - 8)
                return true;
        }
    }
    void startBlock()
    {
        dropSpareReferences();
        const auto [header, data] = QTypedArrayData<char16_t>::allocate(kBlockChars);
        _block = QString::DataPointer(header, data, 0);  // the one reference the block starts with
        _used = 0;
    }
    // Never the block's last: _block still holds one.
    void dropSpareReferences()
    {
        if (_spare > 0)
            _block.d_ptr()->ref_.fetchAndSubRelease(_spare);
        _spare = 0;
    }

    QString::DataPointer _block;  // the block being filled, or none
    qsizetype _used = 0;          // characters of it handed out, nulls included
    int _spare = 0;               // references taken on _block for texts still to come
};

}  // namespace korvid
