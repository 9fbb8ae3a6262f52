#include "align/zoom/best_offset.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

#include "align/zoom/image_steps.h"
#include "image/boxes.h"
#include "platform/neon.h"
#include "support/check.h"
#include "support/thread_pool.h"

namespace qohdr::zoom {
namespace {

// The sum of min(|a - b|, kCappedDifference) over the `count` pixels of a row where `counted` is
// 255, and none where it is 0.
uint32_t capped_difference_sum(const uint8_t* a, const uint8_t* b, const uint8_t* counted,
                               int count) {
  const uint8x16_t caps = vdupq_n_u8(kCappedDifference);
  // Each step of 16 pixels adds up to two capped differences to a lane of 16 bits.
  constexpr int kStepsPerSum = UINT16_MAX / (2 * kCappedDifference);
  uint32_t sum = 0;
  int x = 0;
  while (x + 16 <= count) {
    uint16x8_t lanes = vdupq_n_u16(0);
    for (int step = 0; step < kStepsPerSum && x + 16 <= count; ++step, x += 16) {
      const uint8x16_t difference = vminq_u8(vabdq_u8(vld1q_u8(a + x), vld1q_u8(b + x)), caps);
      lanes = vpadalq_u8(lanes, vandq_u8(difference, vld1q_u8(counted + x)));
    }
    sum += vaddvq_u32(vpaddlq_u16(lanes));
  }
  for (; x < count; ++x) {
    const int difference = std::min(std::abs(a[x] - b[x]), kCappedDifference);
    sum += static_cast<uint32_t>(difference & counted[x]);
  }
  return sum;
}

constexpr double kNone = std::numeric_limits<double>::max();  // the cost of no offset

}  // namespace

cv::Point best_offset(const cv::Mat& own, const cv::Mat& other, cv::Rect at, const cv::Mat& counted,
                      cv::Point about, int reach, bool moves) {
  QO_ASSERT(own.type() == CV_8UC1 && other.type() == CV_8UC1 && own.size() == at.size());
  QO_ASSERT(counted.empty() || (counted.type() == CV_8UC1 && counted.size() == own.size()));
  QO_ASSERT(reach >= 0);
  // All that the offsets read of `other`, with 0 beyond its edge, a copy only where they read
  // beyond it: the offset d from `about` shows at own's pixel p what `read` shows at
  // p + d + (reach, reach).
  const cv::Rect window = grown(at + about, reach);
  const cv::Mat read = (window & cv::Rect({}, other.size())) == window
                           ? other(window)
                           : at_offset(other, window, {});
  // Each row's marks, or one row of all for every row.
  const cv::Mat marks =
      counted.empty() ? cv::Mat(1, own.cols, CV_8UC1, cv::Scalar(255)) : cv::Mat(counted != 0);
  const int count = counted.empty() ? static_cast<int>(own.total()) : cv::countNonZero(marks);
  // The sum is exact, and divided as cv::mean divides it.
  const double per_pixel = count > 0 ? 1.0 / count : 0;
  const auto cost = [&](cv::Point d) {
    int64_t sum = 0;
    for (int y = 0; y < own.rows; ++y) {
      sum += capped_difference_sum(own.ptr(y), read.ptr(y + reach + d.y, reach + d.x),
                                   marks.ptr(std::min(y, marks.rows - 1)), own.cols);
    }
    return static_cast<double>(sum) * per_pixel;
  };
  // Each row of offsets on its own, its first least kept, and then the first least of the rows:
  // the first least of all. A large search runs its rows side by side.
  const int rows = 2 * reach + 1;
  std::vector<std::pair<double, cv::Point>> row_best(rows, {kNone, about});
  const auto search_row = [&](int row) {
    for (int dx = -reach; dx <= reach; ++dx) {
      const cv::Point d(dx, row - reach), by = about + d;
      if (moves && std::abs(by.x) <= 1 && std::abs(by.y) <= 1) continue;
      const double c = cost(d);
      if (c < row_best[row].first) row_best[row] = {c, by};
    }
  };
  constexpr double kLargeSearch = 1 << 22;  // pixels compared in all
  if (static_cast<double>(rows) * rows * static_cast<double>(own.total()) >= kLargeSearch) {
    run_side_by_side(rows, search_row);
  } else {
    for (int row = 0; row < rows; ++row) search_row(row);
  }
  cv::Point best = about;
  double least = kNone;
  for (const auto& [c, by] : row_best) {
    if (c < least) least = c, best = by;
  }
  return best;
}

}  // namespace qohdr::zoom
