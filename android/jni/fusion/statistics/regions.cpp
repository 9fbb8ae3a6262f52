/*
 * Picks out the highlights or shadows of one exposure by ranking its histogram, then averages the
 * reference and the fused luma over the same pixels. The percentile functions turn a share into a
 * level. The region functions turn that level into a mask or, where a share must be met exactly,
 * into weights. Pixels near clipped lights are taken out of the highlight ranking first, and both
 * highlight measures use that same ranking.
 */
#include "fusion/statistics/regions.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "image/clipped.h"
#include "image/histogram.h"
#include "support/check.h"

namespace qohdr {
namespace {

// The levels of `darkest` by which its highlights are ranked, with the pixels beside a clipped
// light left out (set to 0 and false in `counted`), unless every pixel is beside one.
struct HighlightRanks {
  explicit HighlightRanks(const cv::Mat& darkest) : levels(darkest) {
    const cv::Mat lights = beside_clipped_lights(darkest);
    const int lit = cv::countNonZero(lights);
    if (lit == 0 || lit == static_cast<int>(lights.total())) return;
    levels = darkest.clone();
    // Done on a clone, since `levels` shares its pixels with the caller's image until then. The
    // pixels set to 0 still count in the image's total, so a share remains one of the whole image.
    levels.setTo(0, lights);
    counted = lights == 0;
  }

  cv::Mat region(double share) const {
    const cv::Mat region = levels >= top_level(levels, share);
    // If the level falls to 0, the left-out pixels reach it too, and only `counted` keeps them
    // out.
    return counted.empty() ? region : region & counted;
  }

  cv::Mat levels;
  cv::Mat counted;  // empty when every pixel counts
};

}  // namespace

int percentile_level(const cv::Mat& image, double share, int start, int step) {
  const cv::Mat histogram = calc_hist_8UC1(image);
  const auto pixels = static_cast<double>(image.total());
  double count = 0;
  int level = start;
  for (; level >= 0 && level <= 255; level += step) {
    count += histogram.at<int>(level);
    // The share must be exceeded, not just met: of 200 pixels at a share of 0.05, the walk stops
    // at the level that brings the 11th. If none does, `level` leaves the range at -1 or 256.
    if (count / pixels > share) break;
  }
  return level;
}

int top_level(const cv::Mat& image, double share) {
  return percentile_level(image, share, 255, -1);
}

int bottom_level(const cv::Mat& image, double share) {
  return percentile_level(image, share, 0, 1);
}

float region_mean(const cv::Mat& image, const cv::Mat& region) {
  return static_cast<float>(cv::mean(image, region)[0]);
}

RegionMeans region_means(const cv::Mat& ev0, const cv::Mat& final, const cv::Mat& region) {
  return {region_mean(ev0, region), region_mean(final, region)};
}

cv::Mat beside_clipped_lights(const cv::Mat& darkest) {
  constexpr int kReach = 2;  // pixels of a coarse level over which the blur spreads a light
  cv::Mat lights;
  cv::dilate(darkest >= kClippedLevel, lights,
             cv::getStructuringElement(cv::MORPH_RECT, {2 * kReach + 1, 2 * kReach + 1}));
  return lights;
}

RegionMeans getBrightRegionMap(const cv::Mat& ev0, const cv::Mat& final, const cv::Mat& ev_m18,
                               const cv::Mat& ev_m10, float* ev_m10_bright, float percent) {
  QO_ASSERT(ev0.size() == final.size() && ev0.size() == ev_m18.size() && !ev0.empty());
  const cv::Mat region = HighlightRanks(ev_m18).region((100 - percent) / 100.0);
  if (ev_m10_bright) *ev_m10_bright = region_mean(ev_m10, region);
  return region_means(ev0, final, region);
}

RegionMeans top_share_means(const cv::Mat& ev0, const cv::Mat& final, const cv::Mat& levels,
                            double share, const cv::Mat& counted) {
  QO_ASSERT(ev0.size() == final.size() && ev0.size() == levels.size() && !ev0.empty());
  const int level = top_level(levels, share);
  const double above = cv::countNonZero(levels > level);
  const double at = cv::countNonZero(levels == level);
  // With 200 pixels and a share of 0.1, 20 are wanted; if 15 lie above the level and 10 at it,
  // each of those 10 weighs 0.5.
  const double part =
      std::clamp((share * static_cast<double>(levels.total()) - above) / at, 0.0, 1.0);
  cv::Mat weights;
  cv::Mat(levels > level).convertTo(weights, CV_32F, 1 / 255.0);
  weights.setTo(part, levels == level);
  // Must follow the weighting of `level`, which may be 0 and then takes in left-out pixels.
  if (!counted.empty()) weights.setTo(0, counted == 0);
  const double total = cv::sum(weights)[0];
  if (total <= 0) return {};
  const auto weighted_mean = [&](const cv::Mat& image) {
    cv::Mat values;
    image.convertTo(values, CV_32F);
    return static_cast<float>(values.dot(weights) / total);
  };
  return {weighted_mean(ev0), weighted_mean(final)};
}

RegionMeans bright_share_means(const cv::Mat& ev0, const cv::Mat& final, const cv::Mat& darkest,
                               float percent) {
  const HighlightRanks ranks(darkest);
  return top_share_means(ev0, final, ranks.levels, (100 - percent) / 100.0, ranks.counted);
}

RegionMeans getDartRegionMap(const cv::Mat& ev0, const cv::Mat& final, const cv::Mat& ev_plus,
                             float percent) {
  QO_ASSERT(ev0.size() == final.size() && ev0.size() == ev_plus.size() && !ev0.empty());
  // The comparison is strict, so if the darkest level present alone exceeds the share, the region
  // is empty and both means are 0.
  return region_means(ev0, final, ev_plus < bottom_level(ev_plus, percent / 100.0));
}

}  // namespace qohdr
