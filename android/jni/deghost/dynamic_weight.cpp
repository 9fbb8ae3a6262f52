#include "deghost/dynamic_weight.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "deghost/channels.h"
#include "deghost/map_filters.h"

namespace qohdr {
namespace {

DifferenceHistogram histogram_of(const cv::Mat& difference) {
  DifferenceHistogram histogram{};
  for (int y = 0; y < difference.rows; ++y) {
    const uint8_t* row = difference.ptr(y);
    for (int x = 0; x < difference.cols; ++x) ++histogram[row[x]];
  }
  return histogram;
}

// Where the bulk of the differences ends: the first level shortly above the peak that is no rarer
// than some level below it and than every level above it, or else the peak itself.
int adjusted_peak(const DifferenceHistogram& histogram) {
  constexpr int kMaxValleyDistance = 10;
  const auto first = histogram.begin();
  const int peak = static_cast<int>(std::ranges::max_element(histogram) - first);
  for (int level = peak + 1; level <= std::min(peak + kMaxValleyDistance, 255); ++level) {
    const auto no_commoner = [&](int count) { return count <= histogram[level]; };
    if (std::any_of(first, first + level, no_commoner) &&
        std::all_of(first + level + 1, histogram.end(), no_commoner)) {
      return level;
    }
  }
  return peak;
}

// The level from which on the largest 5 % of the differences lie.
int strong_difference_level(const DifferenceHistogram& histogram, size_t pixels) {
  constexpr double kStrongShare = 0.05;
  int64_t count = 0;
  for (int level = 255; level >= 0; --level) {
    count += histogram[level];
    if (count > kStrongShare * pixels) return level;
  }
  return 255;
}

// The differences of `level` or more that lie in or beside the reference's highlights; 0 elsewhere.
cv::Mat strong_highlight_differences(const cv::Mat& difference, int level, const cv::Mat& ref_bgr) {
  constexpr int kHighlightLevel = 250;
  constexpr int kBeside = 9;  // pixels, the side of the square around a highlight
  cv::Mat strong = difference & (difference >= level);
  cv::Mat highlights = channel_min(ref_bgr) > kHighlightLevel;
  dilate_square(highlights, kBeside);
  dilate_square(strong, kOnePixelAround);
  return strong & highlights;
}

cv::Mat weigh_differences(cv::Mat difference, const cv::Mat& ref_bgr) {
  constexpr int kSpeck = 5;     // pixels, the side of the square that a speck does not fill
  constexpr int kGrowth = 11;   // pixels, the side of the square by which wider regions grow
  constexpr int kSoftEdge = 7;  // pixels, the side of the Gaussian that softens the weight
  const DifferenceHistogram histogram = histogram_of(difference);
  const cv::Mat strong = strong_highlight_differences(
      difference, strong_difference_level(histogram, difference.total()), ref_bgr);

  // Specks go and wider regions grow, but small strong differences at highlights come back.
  erode_square(difference, kSpeck);
  dilate_square(difference, kGrowth);
  cv::max(difference, strong, difference);

  cv::Mat weight = look_up(difference, ramp_table(dynamic_ramp(histogram)));
  weight.setTo(0, near_white(ref_bgr));
  smooth_gaussian(weight, kSoftEdge);
  return weight;
}

}  // namespace

WeightRamp dynamic_ramp(const DifferenceHistogram& histogram) {
  constexpr float kVariancePerFullLevel = 50;
  constexpr float kVariancePerZeroLevel = 10;
  const int peak = adjusted_peak(histogram);
  int64_t tail_pixels = 0;
  int64_t tail_spread = 0;
  for (int level = peak + 1; level < kLevels; ++level) {
    tail_pixels += histogram[level];
    tail_spread += int64_t{histogram[level]} * (level - peak) * (level - peak);
  }
  if (tail_pixels == 0) return kLevelRamp;

  const float sigma = std::sqrt(static_cast<float>(tail_spread) / static_cast<float>(tail_pixels));
  const float variance = sigma * sigma;
  return {std::max(kLevelRamp.full_diff, std::trunc(variance / kVariancePerFullLevel + peak)),
          std::max(kLevelRamp.zero_diff, std::trunc(variance / kVariancePerZeroLevel + peak))};
}

cv::Mat get_src_weight_dynamic_thre(const cv::Mat& ref_bgr, const cv::Mat& src_bgr) {
  check_bgr_pair(ref_bgr, src_bgr);
  return weigh_differences(max_channel_difference(ref_bgr, src_bgr), ref_bgr);
}

cv::Mat get_src_weight_dynamic_thre_addtional_ref(const cv::Mat& ref_bgr, const cv::Mat& src_bgr,
                                                  const cv::Mat& extra_ref_bgr) {
  check_bgr_pair(ref_bgr, src_bgr);
  return weigh_differences(cv::min(max_channel_difference(ref_bgr, src_bgr),
                                   max_channel_difference(extra_ref_bgr, src_bgr)),
                           ref_bgr);
}

}  // namespace qohdr
