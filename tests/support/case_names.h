#pragma once

#include <gtest/gtest.h>

#include <string>

namespace korvid::test {

// The name generator of every TEST_P table: a row is named after its `name` member (letters, digits and '_'), so
// test lists and CTest show "Suite/Fixture.Test/RowName" instead of an index followed by the row's raw bytes.
//   INSTANTIATE_TEST_SUITE_P(Suite, Fixture, testing::Values(Case{"Empty", ...}, ...), test::CaseName());
struct CaseName {
    template <typename Case>
    std::string operator()(const testing::TestParamInfo<Case>& row) const
    {
        return std::string(row.param.name);
    }
};

}  // namespace korvid::test
