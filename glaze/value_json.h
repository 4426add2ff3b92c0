#pragma once

#include "glaze/value.h"

#include <nlohmann/json.hpp>

#include <string_view>

namespace glaze {

// Outside JSON nested deeper than this is refused before a tree is made of it or converted: copying, converting
// and printing a tree recurse once per level, and a few hundred kilobytes of brackets would overflow the stack.
inline constexpr int kMaxJsonDepth = 512;

// Whether the JSON text nests arrays and objects deeper than `limit` (brackets inside strings do not count).
// One pass, no allocation: cheap enough to run before every parse of outside text.
[[nodiscard]] bool jsonNestsDeeperThan(std::string_view text, int limit = kMaxJsonDepth);

// JSON objects keep their key order; integers stay integers. Bytes become base64 text (JSON has no bytes).
// Throws std::invalid_argument for a tree nested deeper than kMaxJsonDepth.
[[nodiscard]] Value valueFromJson(const nlohmann::ordered_json& json);
[[nodiscard]] nlohmann::ordered_json valueToJson(const Value& value);

}  // namespace glaze
