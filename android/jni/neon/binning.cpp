#include "neon/binning.h"

#include <cstring>

#include "neon/nv12.h"
#include "neon/rows.h"

namespace qohdr {
namespace {

// The means of one row of blocks, whose pixel rows lie `step` bytes apart.
template <int kFactor, int kChannels>
void bin_row(const uint8_t* in, size_t step, int cols, uint8_t* out) {
  constexpr int kArea = kFactor * kFactor;
  QO_INDEPENDENT_ITERATIONS
  for (ptrdiff_t x = 0; x < cols; ++x) {
    for (int c = 0; c < kChannels; ++c) {
      uint16_t sum = kArea / 2;
      for (int k = 0; k < kArea; ++k) {
        sum += in[k / kFactor * step + (x * kFactor + k % kFactor) * kChannels + c];
      }
      out[x * kChannels + c] = sum / kArea;
    }
  }
}

// Two neighbours make one 16-bit word, whose halves are summed in place: no lanes are dealt out.
template <>
void bin_row<2, 1>(const uint8_t* in, size_t step, int cols, uint8_t* out) {
  const auto pair_sum = [](const uint8_t* pair) {
    uint16_t word;
    std::memcpy(&word, pair, sizeof(word));
    return static_cast<uint16_t>((word & 0xff) + (word >> 8));
  };
  QO_INDEPENDENT_ITERATIONS
  for (ptrdiff_t x = 0; x < cols; ++x) {
    out[x] = static_cast<uint16_t>(pair_sum(in + 2 * x) + pair_sum(in + step + 2 * x) + 2) >> 2;
  }
}

// No vector load deals out six ways. So every pixel is averaged with its neighbour, and every other
// result is kept.
template <>
void bin_row<2, 3>(const uint8_t* in, size_t step, int cols, uint8_t* out) {
  constexpr int kChunk = 128;  // output pixels
  const auto mean = [](uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    return static_cast<uint16_t>(a + b + c + d + 2) / 4;
  };
  for (; cols > 0; cols -= kChunk, in += 6 * kChunk, out += 3 * kChunk) {
    uint8_t means[6 * kChunk];
    const int last = std::min(cols, kChunk) - 1;
    neon::map_row(means, 6 * last + 3, mean, in, in + 3, in + step, in + step + 3);
    // Four bytes move faster than three; the next pixel overwrites the one too many.
#pragma GCC unroll 8
    for (ptrdiff_t x = 0; x < last; ++x) std::memcpy(out + 3 * x, means + 6 * x, 4);
    std::memcpy(out + 3 * last, means + 6 * last, 3);
  }
}

// The means of the complete blocks that fit into dst.
template <int kFactor, int kChannels>
void bin(const cv::Mat& src, cv::Mat& dst) {
  const int rows = std::min(dst.rows, src.rows / kFactor);
  const int cols = std::min(dst.cols, src.cols / kFactor);
  const size_t elements = size_t{kFactor * kFactor * kChannels} * rows * cols;
  QO_ASSERT(elements == 0 || dst.depth() == CV_8U);
  QO_ASSERT(elements == 0 || dst.channels() >= kChannels);
  neon::for_each_band(rows, elements, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      bin_row<kFactor, kChannels>(src.ptr(y * kFactor), src.step, cols, dst.ptr(y));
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
