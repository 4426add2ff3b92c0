#pragma once

#include <gtest/gtest.h>

#include <string>

namespace korvid::test {

// Names a TEST_P case after the `name` field of its parameter.
struct CaseName {
  template <typename Case>
  std::string operator()(const testing::TestParamInfo<Case>& param) const {
    return std::string(param.param.name);
  }
};

}  // namespace korvid::test
