#pragma once

#include <vector>

namespace qohdr {

// Values taken at rising places, such as the levels of an image, made never to fall: each run of
// them that falls is pooled into its mean, each value weighed by its positive weight, until none
// falls. The values that already rise are left as they are; each place keeps one value.
void pool_falling_runs(std::vector<double>& values, const std::vector<double>& weights);

}  // namespace qohdr
