/*
 * Smooths one-channel 8-bit images with replicated borders. The pyramid step checks the shapes and
 * leaves the filtering to pyrDown_, while the 3x3 mean is computed here in two passes: column sums
 * over three rows, then sums of three neighbours.
 */
#include "neon/blur.h"

#include <vector>

#include "neon/pyramid_step.h"
#include "neon/rows.h"

namespace qohdr {

void pyrDown_8UC1_neon(const cv::Mat& src, cv::Mat& dst) {
  QO_ASSERT(src.type() == CV_8UC1);
  QO_ASSERT(dst.type() == CV_8UC1);
  QO_ASSERT(dst.cols == (src.cols + 1) >> 1);
  QO_ASSERT(dst.rows == (src.rows + 1) >> 1);
  // An empty source has passed the checks with an empty destination, and there is nothing to
  // filter.
  if (!src.empty()) pyrDown_(src, dst, cv::BORDER_REPLICATE);
}

cv::Mat pyrDown_8UC1_neon(const cv::Mat& src) {
  cv::Mat dst((src.rows + 1) / 2, (src.cols + 1) / 2, CV_8UC1);
  pyrDown_8UC1_neon(src, dst);
  return dst;
}

// dst must not share pixels with src: source row y is read again for output row y + 1, after
// output row y was written.
void blur_3x3_8UC1_neon(const cv::Mat& src, cv::Mat& dst) {
  QO_ASSERT(src.type() == CV_8UC1);
  QO_ASSERT(dst.type() == CV_8UC1);
  QO_ASSERT(src.size() == dst.size());
  const auto sum = [](int a, int b, int c) { return a + b + c; };
  const auto by_division = [](int a, int b, int c) { return (a + b + c + 4) / 9; };
  // 455 / 4096 is a shade below 1/9: a few bright sums come out one level lower.
  const auto by_reciprocal = [](int a, int b, int c) { return ((a + b + c) * 455 + 2048) >> 12; };
  const int cols = src.cols;
  // For 20 columns this is 17: column 0 and columns 17 to 19 use the division. The two rules
  // differ at a sum of 2057, for example, which gives 229 by division and 228 by the reciprocal.
  const int vector_end = 1 + (cols - 1) / 8 * 8;  // vectors of eight columns, from column 1

  neon::for_each_band(src.rows, src.total(), [&](int begin, int end) {
    std::vector<uint16_t> padded(cols + 2);
    // One spare element on each side lets the first and last column read a neighbour without a
    // special case.
    uint16_t* sums = padded.data() + 1;
    for (int y = begin; y < end; ++y) {
      neon::map_row(sums, cols, sum, src.ptr(std::max(y - 1, 0)), src.ptr(y),
                    src.ptr(std::min(y + 1, src.rows - 1)));
      sums[-1] = sums[0];
      sums[cols] = sums[cols - 1];
      const auto write = [&](int from, int to, auto rule) {
        const uint16_t* s = sums + from;
        neon::map_row(dst.ptr(y) + from, to - from, rule, s - 1, s, s + 1);
      };
      write(0, 1, by_division);
      write(1, vector_end, by_reciprocal);
      write(vector_end, cols, by_division);
    }
  });
}

}  // namespace qohdr
