#pragma once

#include <algorithm>

namespace korvid::bench {

// The middle of the measured values; of an even count, the upper of the two middle ones.
template <typename Values>
double median(Values values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace korvid::bench
