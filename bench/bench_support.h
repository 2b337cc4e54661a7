#pragma once

// What the timing programs share.

#include <algorithm>
#include <vector>

namespace bench {

// The median of a few runs: one slow run (a busy machine) does not move it.
inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace bench
