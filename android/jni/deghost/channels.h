// Per-pixel questions about the channels of the small BGR images on which motion is analysed.
#pragma once

#include <algorithm>
#include <cstdint>
#include <opencv2/core.hpp>

#include "image/levels.h"
#include "neon/channel_extremes.h"  // channel_max() and channel_min(), which the questions below use
#include "support/thread_pool.h"

namespace qohdr {

// The mark of a binary mask.
inline constexpr int kMarked = 255;

// The pixels (255 or 0) that a mask, which trusts its frame from 0 to kMarked, counts as moved:
// those that it trusts less than half; and those that it counts as still.
inline cv::Mat moved_in(const cv::Mat& mask) { return mask < kMarked / 2; }
inline cv::Mat still_in(const cv::Mat& mask) { return mask >= kMarked / 2; }

inline int max_channel(const cv::Vec3b& pixel) { return std::max({pixel[0], pixel[1], pixel[2]}); }
inline int min_channel(const cv::Vec3b& pixel) { return std::min({pixel[0], pixel[1], pixel[2]}); }

// The index of the brightest channel; a tie goes to the lower index.
inline int largest_channel(const cv::Vec3b& pixel) {
  const int blue_or_green = pixel[1] > pixel[0] ? 1 : 0;
  return pixel[2] > pixel[blue_or_green] ? 2 : blue_or_green;
}

// A single-channel image of `rule(pixel, ...)` over the pixels of CV_8UC3 images of one size. Bands
// of rows are mapped side by side on the pool, so `rule` must not change anything.
template <typename Out = uint8_t, typename Rule, typename... Images>
cv::Mat map_pixels(Rule rule, const cv::Mat& first, const Images&... others) {
  constexpr int kBand = 32;  // rows mapped by one task
  cv::Mat result(first.size(), cv::DataType<Out>::type);
  const int cols = first.cols;
  const auto map_row = [&rule, cols](Out* out, const auto*... in) {
    for (int x = 0; x < cols; ++x) out[x] = static_cast<Out>(rule(in[x]...));
  };
  const auto map_band = [&](int band) {
    for (int y = band * kBand; y < std::min(first.rows, (band + 1) * kBand); ++y) {
      map_row(result.ptr<Out>(y), first.ptr<cv::Vec3b>(y), others.template ptr<cv::Vec3b>(y)...);
    }
  };
  run_side_by_side((first.rows + kBand - 1) / kBand, map_band);
  return result;
}

// A mask that is 255 where `test(pixel, ...)` holds and 0 elsewhere.
template <typename Test, typename... Images>
cv::Mat mark_pixels(Test test, const Images&... images) {
  return map_pixels([&test](const auto&... pixels) { return test(pixels...) ? kMarked : 0; },
                    images...);
}

// Throws unless `a` and `b` are CV_8UC3 images of one size, as a comparison of two frames takes
// them.
void check_bgr_pair(const cv::Mat& a, const cv::Mat& b);

// The largest of the three absolute channel differences of every pixel.
cv::Mat max_channel_difference(const cv::Mat& a, const cv::Mat& b);

// A pixel whose darkest channel reaches this level is near white: it says nothing about the scene.
inline constexpr int kNearWhiteLevel = 252;

// 255 where all three channels are kNearWhiteLevel or more.
cv::Mat near_white(const cv::Mat& bgr);

}  // namespace qohdr
