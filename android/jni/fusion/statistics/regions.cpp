#include "fusion/statistics/regions.h"

#include <opencv2/imgproc.hpp>

#include "image/clipped.h"
#include "image/histogram.h"
#include "support/check.h"

namespace qohdr {
namespace {

// The brightest `share` (0..1) of the pixels of `darkest`, of those beside no clipped light.
cv::Mat highlight_region(const cv::Mat& darkest, double share) {
  const cv::Mat lights = beside_clipped_lights(darkest);
  const int lit = cv::countNonZero(lights);
  if (lit == 0 || lit == static_cast<int>(lights.total())) {
    return darkest >= top_level(darkest, share);
  }
  cv::Mat unlit = darkest.clone();
  unlit.setTo(0, lights);
  return (unlit >= top_level(unlit, share)) & (lights == 0);
}

}  // namespace

int percentile_level(const cv::Mat& image, double share, int start, int step) {
  const cv::Mat histogram = calc_hist_8UC1(image);
  const auto pixels = static_cast<double>(image.total());
  double count = 0;
  int level = start;
  for (; level >= 0 && level <= 255; level += step) {
    count += histogram.at<int>(level);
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
  const cv::Mat region = highlight_region(ev_m18, (100 - percent) / 100.0);
  if (ev_m10_bright) *ev_m10_bright = region_mean(ev_m10, region);
  return region_means(ev0, final, region);
}

RegionMeans getDartRegionMap(const cv::Mat& ev0, const cv::Mat& final, const cv::Mat& ev_plus,
                             float percent) {
  QO_ASSERT(ev0.size() == final.size() && ev0.size() == ev_plus.size() && !ev0.empty());
  return region_means(ev0, final, ev_plus < bottom_level(ev_plus, percent / 100.0));
}

}  // namespace qohdr
