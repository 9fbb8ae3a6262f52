#include "fusion/statistics/regions.h"

#include "image/histogram.h"
#include "support/check.h"

namespace qohdr {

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

RegionMeans getBrightRegionMap(const cv::Mat& ev0, const cv::Mat& final, const cv::Mat& ev_m18,
                               const cv::Mat& ev_m10, float* ev_m10_bright, float percent) {
  QO_ASSERT(ev0.size() == final.size() && ev0.size() == ev_m18.size() && !ev0.empty());
  const cv::Mat region = ev_m18 >= top_level(ev_m18, (100 - percent) / 100.0);
  if (ev_m10_bright) *ev_m10_bright = region_mean(ev_m10, region);
  return region_means(ev0, final, region);
}

RegionMeans getDartRegionMap(const cv::Mat& ev0, const cv::Mat& final, const cv::Mat& ev_plus,
                             float percent) {
  QO_ASSERT(ev0.size() == final.size() && ev0.size() == ev_plus.size() && !ev0.empty());
  return region_means(ev0, final, ev_plus < bottom_level(ev_plus, percent / 100.0));
}

}  // namespace qohdr
