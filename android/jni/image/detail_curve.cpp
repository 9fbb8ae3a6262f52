/*
 * Counts, for each level, the pixels that have detail, and turns the counts into a tone curve that
 * cv::LUT applies as a CV_32F table. Both entry points start from count_detailed_pixels, scale its
 * counts to shares and sum them, so a level with many counted pixels gets a steep piece of curve.
 * equalize_detail_curve limits the shares before it sums them, while draw_detail_curve limits the
 * finished curve against the identity.
 */
#include "image/detail_curve.h"

#include <cmath>

#include "image/distribution.h"
#include "image/dump.h"
#include "image/histogram.h"
#include "image/level_curve.h"
#include "support/check.h"
#include "support/dump_config.h"

namespace qohdr {
namespace {

LevelCurve count_detailed_pixels(const cv::Mat& src, const cv::Mat& weight, float threshold) {
  QO_ASSERT(src.type() == CV_8UC1);
  if (weight.empty()) return to_level_curve(calc_hist_8UC1(src));
  QO_ASSERT(weight.type() == CV_32FC1 && weight.size() == src.size());
  std::array<int, 256> counts{};
  for (int y = 0; y < src.rows; ++y) {
    const uint8_t* levels = src.ptr(y);
    const float* weights = weight.ptr<float>(y);
    for (int x = 0, cols = src.cols; x < cols; ++x) {
      // The comparison adds 0 or 1. A NaN weight compares false, so its pixel is not counted.
      counts[levels[x]] += std::abs(weights[x]) > threshold;
    }
  }
  return to_level_curve(cv::Mat(counts));
}

// Scales the rises above the identity, and the drops below it, so that none exceeds its limit.
void limit_deviation(LevelCurve& curve, float max_rise, float max_drop) {
  float rise = 0, drop = 0;
  for (int level = 0; level < 256; ++level) {
    rise = std::max(rise, curve[level] - level);
    drop = std::max(drop, level - curve[level]);
  }
  for (int level = 0; level < 256; ++level) {
    const float deviation = curve[level] - level;
    // Scaling keeps the curve's shape where cutting would flatten it. With a largest rise of 40
    // and a limit of 20, level 100 mapped to 130 comes down to 115.
    if (deviation > 0 && rise > max_rise) curve[level] = deviation * max_rise / rise + level;
    if (deviation < 0 && drop > max_drop) curve[level] = deviation * max_drop / drop + level;
  }
}

}  // namespace

void equalize_detail_curve(const cv::Mat& src, const cv::Mat& weight, cv::Mat& dst, float threshold,
                           float clip) {
  QO_ASSERT(clip > 0);
  LevelCurve curve = count_detailed_pixels(src, weight, threshold);
  if (total_of(curve) == 0) return src.convertTo(dst, CV_32F);
  normalize_bins(curve);
  // With a clip of 4 the shares stay between 1/1024 and 1/64. A clip below 1 makes the bounds
  // cross, so every bin gets the lower one and the curve is a straight line.
  clip_bins(curve, 1 / clip / 256, clip / 256);
  // A total of 255 makes the running sum end at the top level.
  normalize_bins(curve, 255);
  accumulate_bins(curve);
  cv::LUT(src, to_table(curve, CV_32F), dst);
}

void draw_detail_curve(const cv::Mat& src, const cv::Mat& weight, cv::Mat& dst, float threshold) {
  constexpr int kEqualizedLevels = 200;
  constexpr float kMaxGain = 2, kMaxRise = 20, kMaxDrop = 5;
  constexpr char kPlot[] = "_draw_v0";

  LevelCurve counts = count_detailed_pixels(src, weight, threshold);
  // Counts from level 200 up are left out and those levels keep the identity. The sum reaches 200
  // at level 199, where the identity takes over.
  const std::span<float> equalized = std::span(counts).first(kEqualizedLevels);
  LevelCurve curve = identity_curve();
  if (total_of(equalized) > 0) {
    normalize_bins(equalized);
    accumulate_bins(equalized, kEqualizedLevels);
    std::ranges::copy(equalized, curve.begin());
  }
  // The plot shows the curve as it is before the two limits below.
  if (!get_dump_file_path(kPlot, "", "y.bmp").empty()) drawLookUpTable(cv::Mat(curve), kPlot);

  for (int level = 0; level < kEqualizedLevels; ++level) {
    // Level 0 can't rise at all, and level 5 reaches at most 10.
    curve[level] = std::min(curve[level], kMaxGain * level);
  }
  // Comes after the gain cap, which may already have lowered the largest rise that the scaling is
  // measured by.
  limit_deviation(curve, kMaxRise, kMaxDrop);
  cv::LUT(src, to_table(curve, CV_32F), dst);
}

}  // namespace qohdr
