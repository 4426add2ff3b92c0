#pragma once

#include <gtest/gtest.h>

#include <string>

namespace korvid::test {

// Names the cases of a table by their `name` field.
template <typename Case>
std::string caseName(const testing::TestParamInfo<Case>& param) {
  return param.param.name;
}

}  // namespace korvid::test
