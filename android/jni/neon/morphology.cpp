// Both operations spread the pixels that differ from a background level over their windows:
// dilation on a background of 0, erosion on a background of max_val.
#include "neon/morphology.h"

#include <cstring>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "neon/rows.h"

namespace qohdr {
namespace {

// How far a window reaches from its pixel along an axis, within an image of that length.
struct Reach {
  Reach(int d, int length)
      : before(std::min(d / 2, length)), after(std::min((d - 1) / 2, length)) {}
  int span() const { return before + 1 + after; }

  int before;
  int after;
};

// Finds the pixels of a row whose window, along that row, holds anything but background.
class RowScanner {
 public:
  RowScanner(int cols, int d)
      : cols_(cols), reach_(d, cols), hits_(cols + reach_.span()), merged_(hits_.size()) {}

  // Non-zero for those pixels; valid until the next call.
  const uint8_t* scan(const uint8_t* row, uint8_t background) {
    std::ranges::fill(hits_, 0);
    const auto differs = [background](uint8_t pixel) { return pixel ^ background; };
    neon::map_row(&hits_[reach_.before], cols_, differs, row);
    // Each pass doubles the stretch that an entry answers for.
    for (int covered = 1; covered < reach_.span();) {
      const int step = std::min(covered, reach_.span() - covered);
      covered += step;
      neon::map_row(merged_.data(), cols_ + reach_.span() - covered, std::bit_or<uint8_t>(),
                    hits_.data(), hits_.data() + step);
      hits_.swap(merged_);
    }
    return hits_.data();
  }

 private:
  int cols_;
  Reach reach_;
  std::vector<uint8_t> hits_, merged_;
};

// As spread, for a small window of side kD, in two passes a row: whether any pixel differs down
// each column of the window, then along the row. Rows above are kept as they were before being
// written.
template <int kD>
void spread_small(cv::Mat& mask, uint8_t background, uint8_t foreground) {
  static_assert(kD >= 3 && kD % 2 == 1);
  constexpr int kBefore = kD / 2;  // rows above the pixel, and columns before it
  const int cols = mask.cols;
  std::vector<uint8_t> written_rows(size_t{kBefore} * cols);  // row r at slot r % kBefore
  const std::vector<uint8_t> outside(cols, background);
  std::vector<uint8_t> column_hits(cols + kD - 1, 0);  // kBefore entries of margin in front
  for (int y = 0; y < mask.rows; ++y) {
    const uint8_t* rows[kD];
    for (int k = 0; k < kD; ++k) {
      const int r = y - kBefore + k;
      const bool inside = r >= 0 && r < mask.rows;
      rows[k] = !inside ? outside.data() : r < y ? &written_rows[r % kBefore * cols] : mask.ptr(r);
    }
    uint8_t* hits = column_hits.data() + kBefore;
    QO_INDEPENDENT_ITERATIONS
    for (int x = 0; x < cols; ++x) {
      uint8_t any = 0;
      for (int k = 0; k < kD; ++k) any |= rows[k][x] ^ background;
      hits[x] = any;
    }
    uint8_t* out = mask.ptr(y);
    std::memcpy(&written_rows[y % kBefore * cols], out, cols);
    const uint8_t* window = column_hits.data();
    QO_INDEPENDENT_ITERATIONS
    for (int x = 0; x < cols; ++x) {
      uint8_t any = 0;
      for (int k = 0; k < kD; ++k) any |= window[x + k];
      out[x] = any ? foreground : background;
    }
  }
}

// A row is written only after it has been read, so no copy of the mask is needed.
void spread(cv::Mat& mask, cv::Size window, uint8_t background, uint8_t foreground) {
  if (mask.empty()) return;
  if (window == cv::Size(3, 3)) return spread_small<3>(mask, background, foreground);
  if (window == cv::Size(5, 5)) return spread_small<5>(mask, background, foreground);
  const Reach reach(window.height, mask.rows);
  QO_ASSERT(reach.span() <= UINT16_MAX);
  RowScanner scanner(mask.cols, window.width);

  // For each column, the number of rows that its latest hit still covers.
  std::vector<uint16_t> rows_left(mask.cols);
  const auto count_down = [](uint16_t left) -> uint16_t { return std::max<uint16_t>(left, 1) - 1; };
  const auto renew = [=, span = static_cast<uint16_t>(reach.span())](uint16_t left, uint8_t hit) {
    return hit ? span : count_down(left);
  };
  const auto pixel = [=](uint16_t left) { return left ? foreground : background; };

  for (int y = 0; y < mask.rows + reach.after; ++y) {
    uint16_t* left = rows_left.data();
    if (y < mask.rows) {
      neon::map_row(left, mask.cols, renew, left, scanner.scan(mask.ptr(y), background));
    } else {
      neon::map_row(left, mask.cols, count_down, left);
    }
    if (y >= reach.after) neon::map_row(mask.ptr(y - reach.after), mask.cols, pixel, left);
  }
}

// Pixels above max_val can make up for pixels below it, so this takes the windows' sums.
void erode_by_sums(cv::Mat& mask, int max_val, int d) {
  cv::Mat excess;
  mask.convertTo(excess, CV_32S, 1, -max_val);
  cv::boxFilter(excess, excess, CV_32S, {d, d}, {-1, -1}, /*normalize=*/false, cv::BORDER_CONSTANT);
  mask = 0;
  mask.setTo(max_val, excess == 0);
}

}  // namespace

void erode_rect_binary_8UC1(cv::Mat& src, int max_val, int d) {
  QO_ASSERT(src.type() == CV_8UC1);
  QO_ASSERT(max_val > 0 && d > 1);
  QO_ASSERT(max_val <= 255);
  if (max_val < 255 && cv::norm(src, cv::NORM_INF) > max_val) return erode_by_sums(src, max_val, d);
  spread(src, {d, d}, max_val, 0);
}

void dilate_rect_binary_8UC1(cv::Mat& src, int max_val, int d) {
  QO_ASSERT(max_val > 0 && d > 1);
  dilate_rect_binary_8UC1(src, max_val, cv::Size(d, d));
}

void dilate_rect_binary_8UC1(cv::Mat& src, int max_val, cv::Size window) {
  QO_ASSERT(src.type() == CV_8UC1);
  QO_ASSERT(max_val > 0 && window.width > 0 && window.height > 0 && window.area() > 1);
  spread(src, window, 0, max_val);
}

}  // namespace qohdr
