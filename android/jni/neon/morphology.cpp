#include "neon/morphology.h"

#include <numeric>
#include <vector>

#include "neon/rows.h"

namespace qohdr {
namespace {

// Sums over a d x d window that slides down an image, of each pixel's distance from a background
// level. Outside the image there is only background. The sums may wrap: that cancels out.
class WindowSums {
 public:
  WindowSums(int cols, int d, int background)
      : cols_(cols),
        left_(std::min(d / 2, cols)),
        width_(left_ + 1 + std::min((d - 1) / 2, cols)),
        background_(background),
        columns_(cols + width_ - 1),
        running_(cols + width_) {}

  void add_row(const uint8_t* row) { accumulate(row, std::plus()); }
  void remove_row(const uint8_t* row) { accumulate(row, std::minus()); }

  // Writes if_zero for each pixel of the current row whose window sums to zero.
  void select(uint8_t if_zero, uint8_t otherwise, uint8_t* out) {
    std::partial_sum(columns_.begin(), columns_.end(), running_.begin() + 1);
    const auto rule = [=](uint32_t before, uint32_t after) {
      return before == after ? if_zero : otherwise;
    };
    neon::map_row(out, cols_, rule, running_.data(), running_.data() + width_);
  }

 private:
  template <typename Operation>
  void accumulate(const uint8_t* row, Operation operation) {
    const auto rule = [operation, background = background_](uint32_t sum, uint8_t pixel) {
      return operation(sum, pixel - background);
    };
    neon::map_row(&columns_[left_], cols_, rule, &columns_[left_], row);
  }

  int cols_;
  int left_;   // columns of the window left of its pixel
  int width_;  // columns of the window
  uint32_t background_;
  std::vector<uint32_t> columns_;  // one sum for each column, with zeros on both sides
  std::vector<uint32_t> running_;  // their running total
};

// Keeps the background where the window's mean equals it, and writes `other` elsewhere.
void spread_over_background(cv::Mat& mask, int d, int background, int other) {
  const cv::Mat before = mask.clone();
  const int above = std::min(d / 2, mask.rows), below = std::min((d - 1) / 2, mask.rows);
  neon::for_each_band(mask.rows, mask.total(), [&](int begin, int end) {
    WindowSums sums(mask.cols, d, background);
    for (int y = std::max(begin - above, 0); y < std::min(begin + below, mask.rows); ++y) {
      sums.add_row(before.ptr(y));
    }
    for (int y = begin; y < end; ++y) {
      if (y + below < mask.rows) sums.add_row(before.ptr(y + below));
      sums.select(background, other, mask.ptr(y));
      if (y >= above) sums.remove_row(before.ptr(y - above));
    }
  });
}

}  // namespace

void erode_rect_binary_8UC1(cv::Mat& src, int max_val, int d) {
  QO_ASSERT(src.type() == CV_8UC1);
  QO_ASSERT(max_val > 0 && d > 1);
  spread_over_background(src, d, max_val, 0);
}

void dilate_rect_binary_8UC1(cv::Mat& src, int max_val, int d) {
  QO_ASSERT(src.type() == CV_8UC1);
  QO_ASSERT(max_val > 0 && d > 1);
  spread_over_background(src, d, 0, max_val);
}

}  // namespace qohdr
