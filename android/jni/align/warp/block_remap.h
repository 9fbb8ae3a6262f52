// Moves a plane by one whole-pixel vector per block, in fixed point.
//
// No source pixel is interpolated. An output pixel blends the four source pixels to which the
// vectors of the four nearest blocks point, by its distance from those blocks' centres.
//
// `dst` has the size and type of `src` and pixels of its own. `dx` and `dy` are CV_32S maps with
// one element per block; their edge extends over what they do not cover. Under a block, the output
// pixel (x, y) comes from (x + dx, y + dy). Borders are handled by runs of pixels: a run that
// would leave the plane is moved back inside as a whole.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>

namespace qohdr {

// Luma (CV_8UC1) in 16x16 blocks, mirrored at the borders.
void remap_flow_8UC1_neon(const cv::Mat& src, cv::Mat& dst, const cv::Mat& dx, const cv::Mat& dy);

// Interleaved chroma (CV_8UC2) in blocks of 8x8 pairs, mirrored at the borders.
void remap_flow_x4_neon(const cv::Mat& src, cv::Mat& dst, const cv::Mat& dx, const cv::Mat& dy);

// Single planes of 8, 10 and 14 bits in 8x8 blocks, clamped at the borders. `keep_row_parity`
// clamps to a row of the output row's parity, as the mosaic of a raw frame needs.
// No capture calls these; their tests do.
void remap_p8_8UC1_neon(const cv::Mat& src, cv::Mat& dst, const cv::Mat& dx, const cv::Mat& dy);
void remap_p8_16UC1_neon(const cv::Mat& src, cv::Mat& dst, const cv::Mat& dx, const cv::Mat& dy,
                         bool keep_row_parity);
void remap_p8_16UC1_14_bit_neon(const cv::Mat& src, cv::Mat& dst, const cv::Mat& dx,
                                const cv::Mat& dy, bool keep_row_parity);

// Mirrors `p` into [0, len), repeating the edge element: -1 gives 0 and len gives len - 1.
inline int reflectIndex(int64_t p, int len) {
  if (p >= 0 && p < len) return static_cast<int>(p);
  const int64_t period = 2 * int64_t{len};
  const int64_t phase = (p % period + period) % period;
  return static_cast<int>(phase < len ? phase : period - 1 - phase);
}

}  // namespace qohdr
