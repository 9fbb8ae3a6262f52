/*
 * Finds dark, smooth areas on a luma plane that was binned twice, where thresholds on level and
 * detail give candidate regions. Small regions and those clearly brighter than the darkest are
 * dropped, and the levels of the rest set an upper limit. That limit trims the mask twice, first
 * at the small size and again after it is enlarged to the input's size.
 */
#include "image/sky_mask.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>

#include "image/histogram.h"
#include "neon/binning.h"
#include "support/check.h"
#include "support/log.h"
#include "support/timer.h"

namespace qohdr {
namespace {

// The region must hold at least one point, as its size is the divisor.
float mean_over(const Block& region, const cv::Mat& img) {
  float sum = 0;
  for (BlockPoint point : region) sum += img.at<uint8_t>(point.r, point.c);
  return sum / static_cast<float>(region.size());
}

// Clears the regions that cover less than a tenth of the mask, and lists the others.
std::vector<Block> keep_large_regions(cv::Mat& mask) {
  constexpr float kLeastShare = 0.1f;  // of the mask's pixels
  std::vector<Block> regions;
  keep_only_bigsize(mask, regions, kLeastShare * mask.rows * mask.cols);
  return regions;
}

// At a quarter of the image's size.
cv::Mat detail_of(const cv::Mat& quarter) {
  cv::Mat laplacian, detail;
  // The unsigned depth clamps negative responses to 0, so only pixels darker than their
  // surroundings leave detail.
  cv::Laplacian(quarter, laplacian, CV_8U);
  cv::blur(binning_by4_8UC1_neon(laplacian), detail, {3, 3});
  return detail;
}

cv::Mat darkest_smooth_regions(const cv::Mat& small, const cv::Mat& detail) {
  constexpr int kMaxSkyLevel = 100;
  constexpr int kMaxSkyDetail = 3;
  const int median = get_hist_quantiles(small, {0.5f}, 0)[0];
  // The level test adapts to the picture but is capped: a median of 60 admits levels below 60, one
  // of 140 only those below 100.
  cv::Mat mask = (small < std::min(median, kMaxSkyLevel)) & (detail <= kMaxSkyDetail);
  std::vector<Block> regions = keep_large_regions(mask);
  remove_brighter_regions(regions, small);
  // The mask still shows the regions just dropped from the list, so it is redrawn from those that
  // remain.
  mask = 0;
  for (const Block& region : regions) fill_block(mask, region, 255);
  return mask;
}

}  // namespace

void remove_brighter_regions(std::vector<Block>& regions, const cv::Mat& img) {
  constexpr float kMaxExcess = 10;
  QO_ASSERT(img.type() == CV_8UC1);
  if (regions.size() < 2) return;
  std::vector<float> means;
  for (const Block& region : regions) means.push_back(mean_over(region, img));
  const float darkest = std::ranges::min(means);

  std::vector<Block> kept;
  for (int k = 0; k < std::ssize(regions); ++k) {
    HDR_LOGD("---- qidu : %d %f", k, means[k]);
    // The darkest region passes its own test, so at least one is kept: means of 40, 48 and 55 keep
    // the first two.
    if (means[k] - darkest <= kMaxExcess) kept.push_back(std::move(regions[k]));
  }
  regions = std::move(kept);
}

cv::Mat get_rough_sky_mask(const cv::Mat& y) {
  constexpr float kSkyQuantile = 0.95f;
  constexpr int kSkyMargin = 5;  // levels above that quantile that still count as sky
  const MyTimer timer("---- get_rough_sky_mask");
  const cv::Mat quarter = binning_by4_8UC1_neon(y);
  const cv::Mat small = binning_by4_8UC1_neon(quarter);
  if (small.empty()) return cv::Mat::zeros(y.size(), CV_8UC1);

  cv::Mat mask = darkest_smooth_regions(small, detail_of(quarter));
  const cv::Mat sky_levels = small & mask;
  const int limit = get_hist_quantiles(sky_levels, {kSkyQuantile}, 1)[0] + kSkyMargin;
  mask.setTo(0, sky_levels > limit);
  // Trimming bright pixels can split or shrink a region, so the size test is run again, here for
  // its effect on the mask alone.
  keep_large_regions(mask);

  cv::resize(mask, mask, y.size());
  // Enlarging interpolates the outline and can spread it over bright pixels next to the sky; the
  // full-size levels cut these out.
  mask.setTo(0, y > limit);
  return mask;
}

}  // namespace qohdr
