// What the Windows benchmark programs share: a window for the devices (common/), and the
// median of a round's timings, which they report instead of the mean so that one slow round
// under Wine does not move the figure.
#pragma once

#include <algorithm>
#include <vector>

#include "common/hidden_window.h"

namespace orvo::bench {

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace orvo::bench
