/*
 * Keeps a stack of runs with their weighted sums and merges the top two while the lower one has
 * the larger mean.
 */
#include "image/rising_fit.h"

#include <cstddef>

#include "support/check.h"

namespace qohdr {

void pool_falling_runs(std::vector<double>& values, const std::vector<double>& weights) {
  QO_ASSERT(values.size() == weights.size());
  struct Run {
    double sum;
    double weight;
    std::size_t places;
    double mean() const { return sum / weight; }
  };
  std::vector<Run> runs;
  for (std::size_t i = 0; i < values.size(); ++i) {
    runs.push_back({values[i] * weights[i], weights[i], 1});
    // A merge lowers the run below, which may then undercut its own predecessor, hence the loop:
    // with equal weights, 1 4 3 2 becomes 1 3.5 2, then 1 3 3 3.
    while (runs.size() > 1 && runs[runs.size() - 2].mean() > runs.back().mean()) {
      const Run above = runs.back();
      runs.pop_back();
      runs.back().sum += above.sum;
      runs.back().weight += above.weight;
      runs.back().places += above.places;
    }
  }
  values.clear();
  for (const Run& run : runs) values.insert(values.end(), run.places, run.mean());
}

}  // namespace qohdr
