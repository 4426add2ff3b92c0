/*
 * Collects a JSON object's keys in the order its iterator visits them, so order can be compared.
 */
#pragma once

#include "app/foundation/records/json.h"

#include <string>
#include <vector>

namespace korvid::test {

inline std::vector<std::string> keysOf(const Json& json)
{
    std::vector<std::string> keys;
    for (auto it = json.begin(); it != json.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

}  // namespace korvid::test
