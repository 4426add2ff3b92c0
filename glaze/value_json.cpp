#include "glaze/value_json.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace glaze {

namespace {

void checkDepth(int depth)
{
    if (depth > kMaxJsonDepth)
        throw std::invalid_argument("JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
}

// `depth`: the number of arrays and objects around `json`.
Value convert(const nlohmann::ordered_json& json, int depth)
{
    using T = nlohmann::ordered_json::value_t;
    switch (json.type()) {
        case T::null:
        case T::discarded:
            return {};
        case T::boolean:
            return json.get<bool>();
        case T::number_integer:
            return json.get<std::int64_t>();
        case T::number_unsigned: {
            const auto u = json.get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(INT64_MAX))
                return static_cast<double>(u);
            return static_cast<std::int64_t>(u);
        }
        case T::number_float:
            return json.get<double>();
        case T::string:
            return QString::fromStdString(json.get_ref<const std::string&>());
        case T::binary:
            return QByteArray(reinterpret_cast<const char*>(json.get_binary().data()),
                              static_cast<qsizetype>(json.get_binary().size()));
        case T::array: {
            checkDepth(depth + 1);
            ValueList list;
            list.reserve(json.size());
            for (const auto& element : json)
                list.push_back(convert(element, depth + 1));
            return list;
        }
        case T::object: {
            checkDepth(depth + 1);
            ValueMap map;
            map.reserve(json.size());
            for (const auto& [key, element] : json.items())
                map.insert(QString::fromStdString(key), convert(element, depth + 1));
            return map;
        }
    }
    return {};
}

// The bytes of one 64-byte block that matter to nesting, one bit per byte, lowest bit first.
struct BlockMarks {
    std::uint64_t quotes = 0;
    std::uint64_t backslashes = 0;
    std::uint64_t opens = 0;   // '[' and '{'
    std::uint64_t closes = 0;  // ']' and '}'
    std::uint64_t commas = 0;
};

constexpr std::size_t kBlock = 64;

BlockMarks markBlock(const char* block)
{
    BlockMarks marks;
#if defined(__SSE2__)
    // '[' and '{' differ only in bit 0x20, as do ']' and '}': one compare finds each pair.
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i open = _mm_set1_epi8('{');
    const __m128i close = _mm_set1_epi8('}');
    const __m128i comma = _mm_set1_epi8(',');
    const __m128i caseBit = _mm_set1_epi8(0x20);
    for (std::size_t part = 0; part < kBlock / 16; ++part) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + part * 16));
        const __m128i folded = _mm_or_si128(bytes, caseBit);
        const auto mark = [&](__m128i matches) {
            return static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(matches))) << (part * 16);
        };
        marks.quotes |= mark(_mm_cmpeq_epi8(bytes, quote));
        marks.backslashes |= mark(_mm_cmpeq_epi8(bytes, backslash));
        marks.opens |= mark(_mm_cmpeq_epi8(folded, open));
        marks.closes |= mark(_mm_cmpeq_epi8(folded, close));
        marks.commas |= mark(_mm_cmpeq_epi8(bytes, comma));
    }
#else
    for (std::size_t i = 0; i < kBlock; ++i) {
        const std::uint64_t bit = std::uint64_t{1} << i;
        switch (block[i]) {
            case '"':
                marks.quotes |= bit;
                break;
            case '\\':
                marks.backslashes |= bit;
                break;
            case '[':
            case '{':
                marks.opens |= bit;
                break;
            case ']':
            case '}':
                marks.closes |= bit;
                break;
            case ',':
                marks.commas |= bit;
                break;
            default:
                break;
        }
    }
#endif
    return marks;
}

// Each bit set from a set bit of `marks` up to the next one, exclusive: the bytes inside quotes, opening quote
// included.
std::uint64_t spans(std::uint64_t marks)
{
    for (int shift = 1; shift < 64; shift *= 2)
        marks ^= marks << shift;
    return marks;
}

// Walks the text in 64-byte blocks, as most of a large reply is text in strings: a block's brackets outside strings
// are found with a few word operations, and only a block that could pass the limit is followed bracket by bracket.
// With `cuts`, it also notes the commas between the elements of the first array or object, each the first at least
// `pieceBytes` after the one before (the first at least that far into the text), until that array or object closes;
// the blocks where one may lie, or where it may close, are followed bracket by bracket too.
class NestingScan {
public:
    explicit NestingScan(int limit, std::size_t pieceBytes = 0, std::vector<std::size_t>* cuts = nullptr)
        : _limit(limit), _pieceBytes(pieceBytes), _nextCut(pieceBytes), _cuts(cuts)
    {
    }

    // The block at `offset` of the text; false once the nesting has passed the limit.
    bool scan(const char* block, std::size_t offset)
    {
        const BlockMarks marks = markBlock(block);
        const std::uint64_t escaped = escapedBytes(marks.backslashes);
        const std::uint64_t inString = spans(marks.quotes & ~escaped) ^ _stringCarry;
        _stringCarry = std::uint64_t{0} - (inString >> 63);
        const std::uint64_t opens = marks.opens & ~inString;
        const std::uint64_t closes = marks.closes & ~inString;
        const int openCount = std::popcount(opens);
        const int closeCount = std::popcount(closes);
        const bool cutting = _cuts && !_closed && (offset + kBlock > _nextCut || closeCount >= _depth);
        if (!cutting && _depth + openCount <= _limit) {
            _depth += openCount - closeCount;
            return true;
        }
        const std::uint64_t commas = cutting ? marks.commas & ~inString : 0;
        for (std::uint64_t marked = opens | closes | commas; marked; marked &= marked - 1) {
            const std::uint64_t bit = marked & -marked;
            if (bit & opens) {
                if (++_depth > _limit)
                    return false;
            } else if (bit & closes) {
                if (--_depth <= 0 && _cuts)
                    _closed = true;
            } else if (_depth == 1 && !_closed) {
                const std::size_t at = offset + static_cast<std::size_t>(std::countr_zero(bit));
                if (at >= _nextCut) {
                    _cuts->push_back(at);
                    _nextCut = at + _pieceBytes;
                }
            }
        }
        return true;
    }

private:
    // The bytes after a backslash that is not itself escaped. Backslashes are few, so they are taken one by one.
    std::uint64_t escapedBytes(std::uint64_t backslashes)
    {
        std::uint64_t escaped = _escapeCarry;
        backslashes &= ~_escapeCarry;
        _escapeCarry = 0;
        while (backslashes) {
            const int at = std::countr_zero(backslashes);
            if (at == 63) {
                _escapeCarry = 1;  // it escapes the next block's first byte
                break;
            }
            escaped |= std::uint64_t{1} << (at + 1);
            backslashes &= ~(std::uint64_t{3} << at);
        }
        return escaped;
    }

    int _limit;
    int _depth = 0;
    std::size_t _pieceBytes;
    std::size_t _nextCut;
    std::vector<std::size_t>* _cuts;
    bool _closed = false;            // the first array or object has closed: no more cuts
    std::uint64_t _stringCarry = 0;  // all ones while a string runs on into the next block
    std::uint64_t _escapeCarry = 0;  // 1 when the next block's first byte is escaped
};

}  // namespace

namespace {

bool scanNesting(std::string_view text, NestingScan& scan)
{
    const char* const begin = text.data();
    const char* p = begin;
    const char* const end = p + text.size();
    for (; end - p >= static_cast<std::ptrdiff_t>(kBlock); p += kBlock) {
        if (!scan.scan(p, static_cast<std::size_t>(p - begin)))
            return true;
    }
    std::array<char, kBlock> last;
    last.fill(' ');
    if (p != end)
        std::memcpy(last.data(), p, static_cast<std::size_t>(end - p));
    return !scan.scan(last.data(), static_cast<std::size_t>(p - begin));
}

}  // namespace

bool jsonNestsDeeperThan(std::string_view text, int limit)
{
    NestingScan scan(limit);
    return scanNesting(text, scan);
}

bool jsonNestsDeeperThan(std::string_view text, int limit, std::size_t pieceBytes, std::vector<std::size_t>& cuts)
{
    cuts.clear();
    NestingScan scan(limit, std::max<std::size_t>(pieceBytes, 1), &cuts);
    return scanNesting(text, scan);
}

Value valueFromJson(const nlohmann::ordered_json& json)
{
    return convert(json, 0);
}

nlohmann::ordered_json valueToJson(const Value& value)
{
    switch (value.type()) {
        case Value::Type::Null:
            return nullptr;
        case Value::Type::Bool:
            return value.toBool();
        case Value::Type::Int:
            return value.toInt();
        case Value::Type::Double:
            return value.toDouble();
        case Value::Type::String:
            return value.string().toStdString();
        case Value::Type::Bytes:
            return value.toBytes().toBase64().toStdString();
        case Value::Type::List: {
            auto array = nlohmann::ordered_json::array();
            for (const Value& element : value.list())
                array.push_back(valueToJson(element));
            return array;
        }
        case Value::Type::Map: {
            auto object = nlohmann::ordered_json::object();
            for (const auto& [key, element] : value.map())
                object[key.toStdString()] = valueToJson(element);
            return object;
        }
    }
    return nullptr;
}

}  // namespace glaze
