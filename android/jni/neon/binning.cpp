#include "neon/binning.h"

#include <cstring>
#include <vector>

#include "neon/nv12.h"
#include "neon/rows.h"

namespace qohdr {
namespace {

template <int kFactor>
void sum_rows(const uint8_t* in, size_t step, int count, uint16_t* sums) {
  QO_INDEPENDENT_ITERATIONS
  for (int i = 0; i < count; ++i) {
    uint16_t sum = 0;
    for (int k = 0; k < kFactor; ++k) sum += in[k * step + i];
    sums[i] = sum;
  }
}

template <int kFactor, int kChannels>
void average_columns(const uint16_t* sums, int cols, uint8_t* out) {
  constexpr int kArea = kFactor * kFactor;
  QO_INDEPENDENT_ITERATIONS
  for (int x = 0; x < cols; ++x) {
    for (int c = 0; c < kChannels; ++c) {
      uint16_t sum = kArea / 2;
      for (int k = 0; k < kFactor; ++k) sum += sums[(x * kFactor + k) * kChannels + c];
      out[x * kChannels + c] = sum / kArea;
    }
  }
}

// No vector load deals out six ways. So every pixel is averaged with its neighbour, and every other
// result is kept.
template <>
void average_columns<2, 3>(const uint16_t* sums, int cols, uint8_t* out) {
  std::vector<uint8_t> means(6 * cols - 3);
  const auto mean = [](uint16_t a, uint16_t b) { return static_cast<uint16_t>(a + b + 2) / 4; };
  neon::map_row(means.data(), means.size(), mean, sums, sums + 3);
  const uint8_t* kept = means.data();
  const ptrdiff_t last = cols - 1;
  // Four bytes move faster than three; the next pixel overwrites the one too many.
#pragma GCC unroll 8
  for (ptrdiff_t x = 0; x < last; ++x) std::memcpy(out + 3 * x, kept + 6 * x, 4);
  std::memcpy(out + 3 * last, kept + 6 * last, 3);
}

// The means of the complete blocks that fit into dst.
template <int kFactor, int kChannels>
void bin(const cv::Mat& src, cv::Mat& dst) {
  const int rows = std::min(dst.rows, src.rows / kFactor);
  const int cols = std::min(dst.cols, src.cols / kFactor);
  const int row_elements = cols * kFactor * kChannels;
  const size_t elements = static_cast<size_t>(rows) * kFactor * row_elements;
  QO_ASSERT(elements == 0 || dst.depth() == CV_8U);
  QO_ASSERT(elements == 0 || dst.channels() >= kChannels);
  neon::for_each_band(rows, elements, [&](int begin, int end) {
    std::vector<uint16_t> sums(row_elements);
    for (int y = begin; y < end; ++y) {
      sum_rows<kFactor>(src.ptr(y * kFactor), src.step, row_elements, sums.data());
      average_columns<kFactor, kChannels>(sums.data(), cols, dst.ptr(y));
    }
  });
}

// The mean of a 2x2 block that may reach over the edge.
uint8_t edge_block_mean(const cv::Mat& src, int row, int col) {
  const uint8_t* upper = src.ptr(2 * row);
  const uint8_t* lower = src.ptr(std::min(2 * row + 1, src.rows - 1));
  const int left = 2 * col, right = std::min(left + 1, src.cols - 1);
  return (upper[left] + upper[right] + lower[left] + lower[right] + 2) >> 2;
}

// A frame for the picture reduced by the factor, with even sides.
cv::Mat allocate_binned_nv12(cv::Size picture, int factor) {
  return allocate_nv12(picture / (2 * factor) * 2);
}

}  // namespace

void binning_by2_8UC1_neon(const cv::Mat& src, cv::Mat& dst) {
  QO_ASSERT(src.depth() == CV_8U);
  bin<2, 1>(src, dst);
}

void binning_by4_8UC1_neon(const cv::Mat& src, cv::Mat& dst) {
  QO_ASSERT(src.depth() == CV_8U);
  bin<4, 1>(src, dst);
}

void binning_by2_8UC2_neon(const cv::Mat& src, cv::Mat& dst) {
  QO_ASSERT(src.type() == CV_8UC2);
  bin<2, 2>(src, dst);
}

cv::Mat binning_by2_8UC1_neon(const cv::Mat& src) {
  cv::Mat dst((src.rows + 1) / 2, (src.cols + 1) / 2, src.type());
  binning_by2_8UC1_neon(src, dst);
  for (int y = 0; y < dst.rows; ++y) {
    const int first_unwritten = y < src.rows / 2 ? src.cols / 2 : 0;
    for (int x = first_unwritten; x < dst.cols; ++x) dst.ptr(y)[x] = edge_block_mean(src, y, x);
  }
  return dst;
}

cv::Mat binning_by4_8UC1_neon(const cv::Mat& src) {
  cv::Mat dst(src.size() / 4, src.type());
  binning_by4_8UC1_neon(src, dst);
  return dst;
}

cv::Mat binning_by2_8UC3_neon(const cv::Mat& src) {
  QO_ASSERT(src.type() == CV_8UC3);
  cv::Mat dst(src.size() / 2, CV_8UC3);
  bin<2, 3>(src, dst);
  return dst;
}

cv::Mat binning_by2_y_uv(const cv::Mat& y, const cv::Mat& uv) {
  QO_ASSERT(uv.cols >= y.cols / 2 && uv.rows >= y.rows / 2);
  cv::Mat nv12 = allocate_binned_nv12(y.size(), 2);
  cv::Mat luma = nv12_luma(nv12), chroma = nv12_chroma(nv12);
  binning_by2_8UC1_neon(y, luma);
  binning_by2_8UC2_neon(uv, chroma);
  return nv12;
}

cv::Mat binning_by4_y_uv(const cv::Mat& y, const cv::Mat& uv) {
  QO_ASSERT(uv.cols >= y.cols / 2 && uv.rows >= y.rows / 2);
  cv::Mat nv12 = allocate_binned_nv12(y.size(), 4);
  cv::Mat luma = nv12_luma(nv12), chroma = nv12_chroma(nv12);
  cv::Mat half_chroma(luma.size(), CV_8UC2);
  binning_by4_8UC1_neon(y, luma);
  binning_by2_8UC2_neon(uv, half_chroma);
  binning_by2_8UC2_neon(half_chroma, chroma);
  return nv12;
}

cv::Mat binning_by2_nv12(const cv::Mat& nv12) {
  return binning_by2_y_uv(nv12_luma(nv12), nv12_chroma(nv12));
}

cv::Mat binning_by4_nv12(const cv::Mat& nv12) {
  return binning_by4_y_uv(nv12_luma(nv12), nv12_chroma(nv12));
}

}  // namespace qohdr
