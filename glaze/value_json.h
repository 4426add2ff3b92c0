#pragma once

#include "glaze/value.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string_view>
#include <vector>

namespace glaze {

// Outside JSON nested deeper than this is refused before a tree is made of it or converted: copying, converting
// and printing a tree recurse once per level, and a few hundred kilobytes of brackets would overflow the stack.
inline constexpr int kMaxJsonDepth = 512;

// Whether the JSON text nests arrays and objects deeper than `limit` (brackets inside strings do not count).
// One pass, no allocation: cheap enough to run before every parse of outside text.
[[nodiscard]] bool jsonNestsDeeperThan(std::string_view text, int limit = kMaxJsonDepth);
// The same check, in the same pass also giving in `cuts` where the first array (or object) of the text can be cut
// into pieces of about `pieceBytes`: the offsets of commas between its elements, each the first at least
// `pieceBytes` after the one before (the first at least that far into the text). None after that array closes.
[[nodiscard]] bool jsonNestsDeeperThan(std::string_view text, int limit, std::size_t pieceBytes,
                                       std::vector<std::size_t>& cuts);

// JSON objects keep their key order; integers stay integers. Bytes become base64 text (JSON has no bytes).
// Throws std::invalid_argument for a tree nested deeper than kMaxJsonDepth.
[[nodiscard]] Value valueFromJson(const nlohmann::ordered_json& json);
[[nodiscard]] nlohmann::ordered_json valueToJson(const Value& value);

}  // namespace glaze
