#pragma once

#include <nlohmann/json.hpp>

#include <optional>

#include <QString>

#include <stdexcept>
#include <string>
#include <string_view>

namespace korvid {

// The system's record forms: key order is part of them, and integers stay apart from reals.
using Json = nlohmann::ordered_json;

// A value of the wrong kind under a key a reader insists on. Parsers catch it per element.
class TypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A text that is not the JSON it should be (not an object, not valid JSON).
class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline QString qs(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}
inline std::string utf8(const QString& text)
{
    return text.toStdString();
}

// Outside JSON text (a server's reply) as a tree. Throws FormatError, before any tree is made, for text nested
// deeper than glaze::kMaxJsonDepth, and the JSON library's parse error for text that is not JSON.
Json parseOutsideJson(std::string_view text);
// The same, without exceptions: none for text that is not JSON or nests too deep.
std::optional<Json> tryParseOutsideJson(std::string_view text);

// The name of a JSON value's kind, for error texts ("object", "array", "string", "number", ...).
QString jsonKindName(const Json& value);

}  // namespace korvid
