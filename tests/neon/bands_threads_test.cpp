// A job's bands side by side on the capture's workers.

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "neon/rows.h"

namespace qohdr::test {
namespace {

TEST(Bands, CoverEveryRowOnceWhateverTheCountOfBands) {
  const struct {
    int rows, bands;
  } kCases[] = {{0, 4}, {1, 5}, {7, 3}, {7, 7}, {100, 7}, {5, 0}, {3000, 48}};
  for (const auto& c : kCases) {
    std::vector<std::atomic<int>> visits(c.rows);
    std::atomic<int> calls = 0;
    neon::side_by_side_bands(c.rows, c.bands, [&](int begin, int end) {
      ++calls;
      for (int y = begin; y < end; ++y) ++visits[y];
    });
    for (int y = 0; y < c.rows; ++y)
      EXPECT_EQ(visits[y], 1) << c.rows << " " << c.bands << " " << y;
    EXPECT_LE(calls, std::max(c.bands, 1)) << c.rows << " " << c.bands;
  }
}

}  // namespace
}  // namespace qohdr::test
