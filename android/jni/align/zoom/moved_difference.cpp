#include "align/zoom/moved_difference.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#include "align/zoom/image_steps.h"
#include "align/zoom/parabola_vertex.h"
#include "neon/rows.h"
#include "support/check.h"
#include "support/thread_pool.h"

namespace qohdr::zoom {

void MovedDifference::count_rows() {
  QO_ASSERT(reference_.type() == CV_8UC1 && frame_.type() == CV_8UC1 && mask_.type() == CV_8UC1);
  // Each row's counts on its own, so rows side by side; a pixel counts from 128 on, as it rounds
  // to 1 in 255ths.
  counts_.create(mask_.rows, mask_.cols + 1);
  in_bands(mask_.size(), [&](cv::Range rows) {
    for (int y = rows.start; y < rows.end; ++y) {
      const uint8_t* m = mask_.ptr(y);
      int* c = counts_[y];
      c[0] = 0;
      for (int x = 0; x < mask_.cols; ++x) c[x + 1] = c[x] + (m[x] >= 128);
    }
  });
}

float MovedDifference::operator()(cv::Point v, float above) const {
  const cv::Rect inside(corner_, mask_.size());
  const cv::Rect moved = (inside + v) & cv::Rect({}, frame_.size());
  const cv::Rect here = moved - v;
  const int left = count(here - corner_);
  if (left == 0 || 2 * left < count({{}, mask_.size()})) {
    return std::numeric_limits<float>::max();
  }
  // One pass over the three, row by row; the sum is exact, so its order changes nothing.
  const auto mean = [left](int64_t sum) {
    return static_cast<float>(static_cast<double>(sum) / left);
  };
  const auto sum_of_rows = [&](int from, int to, float stop_above) {
    int64_t sum = 0;
    for (int y = from; y < to; ++y) {
      const uint8_t* r = reference_.ptr(here.y + y, here.x);
      const uint8_t* f = frame_.ptr(moved.y + y, moved.x);
      const uint8_t* m = mask_.ptr(here.y - corner_.y + y, here.x - corner_.x);
      uint32_t row = 0;
      for (int x = 0; x < here.width; ++x) {
        row += static_cast<uint8_t>(std::max(r[x], f[x]) - std::min(r[x], f[x])) & m[x];
      }
      sum += row;
      if (mean(sum) > stop_above) break;
    }
    return sum;
  };
  constexpr int kLargeArea = 1 << 20;  // pixels
  if (here.area() < kLargeArea) return mean(sum_of_rows(0, here.height, above));
  constexpr int kBandArea = 1 << 18;  // pixels
  std::atomic<int64_t> sum(0);
  neon::side_by_side_bands(here.height, here.area() / kBandArea, [&](int begin, int end) {
    sum += sum_of_rows(begin, end, std::numeric_limits<float>::max());
  });
  return mean(sum);
}

int MovedDifference::count(cv::Rect r) const {
  int n = 0;
  for (int y = r.y; y < r.br().y && r.width > 0; ++y) n += counts_(y, r.br().x) - counts_(y, r.x);
  return n;
}

cv::Point first_best_motion(const cv::Mat& reference, const cv::Mat& frame, const cv::Mat& mask,
                            cv::Point corner, int reach, cv::Point known) {
  const MovedDifference difference(reference, frame, mask, corner);
  std::vector<std::pair<float, cv::Point>> rows(2 * reach + 1,
                                                {std::numeric_limits<float>::max(), {}});
  // No motion at all and the known motion, measured whole first, bound the least from the start:
  // on a still frame, where no motion is the least, every other motion then stops early, and so
  // does every motion dearer than the known one. Neither bound can be below the least of all; a
  // known motion beyond the reach is not among those searched, so it bounds nothing.
  const bool within = std::abs(known.x) <= reach && std::abs(known.y) <= reach;
  std::atomic<float> least(
      std::min(difference({0, 0}), within ? difference(known) : std::numeric_limits<float>::max()));
  run_side_by_side(static_cast<int>(rows.size()), [&](int row) {
    for (int dx = -reach; dx <= reach; ++dx) {
      const cv::Point v(dx, row - reach);
      const float c = difference(v, least.load(std::memory_order_relaxed));
      if (c < rows[row].first) rows[row] = {c, v};
      // Lowers the least to c, unless another row's motion lowered it further meanwhile.
      for (float so_far = least.load(std::memory_order_relaxed);
           c < so_far && !least.compare_exchange_weak(so_far, c, std::memory_order_relaxed);) {
      }
    }
  });
  cv::Point best(0, 0);
  float best_cost = std::numeric_limits<float>::max();
  for (const auto& [c, v] : rows) {
    if (c < best_cost) best = v, best_cost = c;
  }
  return best;
}

cv::Point whole_pixel_minimum(const MovedDifference& cost, cv::Point start, Neighbours neighbours) {
  static const std::array<cv::Point, 8> kSteps = {
      cv::Point(1, 0), cv::Point(-1, 0),  cv::Point(0, 1),  cv::Point(0, -1),
      cv::Point(1, 1), cv::Point(-1, -1), cv::Point(1, -1), cv::Point(-1, 1)};
  const size_t steps = neighbours == Neighbours::kEight ? kSteps.size() : 4;
  cv::Point best = start;
  float best_cost = cost(best);
  for (bool moved = true; moved;) {
    moved = false;
    for (size_t k = 0; k < steps; ++k) {
      const float c = cost(best + kSteps[k], best_cost);
      if (c < best_cost) best += kSteps[k], best_cost = c, moved = true;
    }
  }
  return best;
}

cv::Point2f sub_pixel_minimum(const MovedDifference& cost, cv::Point best) {
  const float at_best = cost(best);
  const auto vertex = [&](cv::Point step) {
    return parabola_vertex(cost(best - step), at_best, cost(best + step));
  };
  return {best.x + vertex({1, 0}), best.y + vertex({0, 1})};
}

}  // namespace qohdr::zoom
