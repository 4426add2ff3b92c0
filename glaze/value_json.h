#pragma once

#include "glaze/value.h"

#include <nlohmann/json.hpp>

namespace glaze {

// JSON objects keep their key order; integers stay integers. Bytes become base64 text (JSON has no bytes).
[[nodiscard]] Value valueFromJson(const nlohmann::ordered_json& json);
[[nodiscard]] nlohmann::ordered_json valueToJson(const Value& value);

}  // namespace glaze
