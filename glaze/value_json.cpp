#include "glaze/value_json.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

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

// The first quote at or after `p` (before `end`), or null; eight bytes at a time, as strings are mostly short.
const char* nextQuote(const char* p, const char* end)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHighs = 0x8080808080808080u;
    for (; end - p >= 8; p += 8) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        const std::uint64_t quotes = word ^ (kOnes * '"');
        // Exact for the lowest quote: a false mark can only follow a true one.
        const std::uint64_t found = (quotes - kOnes) & ~quotes & kHighs;
        if (found)
            return p + std::countr_zero(found) / 8;
    }
    for (; p < end; ++p) {
        if (*p == '"')
            return p;
    }
    return nullptr;
}

}  // namespace

bool jsonNestsDeeperThan(std::string_view text, int limit)
{
    // Most of a large reply is text in strings: each is passed in one search for its closing quote.
    const char* p = text.data();
    const char* const end = p + text.size();
    int depth = 0;
    while (p < end) {
        switch (*p++) {
            case '"':
                for (;;) {
                    const char* quote = nextQuote(p, end);
                    if (!quote)
                        return false;  // the rest is one unclosed string
                    // A quote after an odd run of backslashes is escaped; the run cannot reach past the opening quote.
                    const char* run = quote;
                    while (run[-1] == '\\')
                        --run;
                    p = quote + 1;
                    if ((quote - run) % 2 == 0)
                        break;
                }
                break;
            case '[':
            case '{':
                if (++depth > limit)
                    return true;
                break;
            case ']':
            case '}':
                --depth;
                break;
            default:
                break;
        }
    }
    return false;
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
