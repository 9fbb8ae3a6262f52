/*
 * Turns a pair of images into a map of how much their content differs, whatever their local
 * brightness. The mean transfer gives a difference per channel, which is reduced to one channel,
 * thresholded or freed of noise and smoothed. The weight function may add the same measure at two
 * smaller sizes, then applies the guards and looks the result up in the ramp's table. Nothing is
 * kept between calls, and the inputs are only read.
 */
#include "deghost/mean_difference.h"

#include <algorithm>
#include <cstdint>
#include <opencv2/imgproc.hpp>

#include "deghost/channels.h"
#include "deghost/map_filters.h"
#include "deghost/tone_curves.h"
#include "neon/binning.h"
#include "neon/morphology.h"
#include "support/check.h"
#include "support/timer.h"

namespace qohdr {
namespace {

constexpr int kDetailWindow = 5;
constexpr int kSmoothingWindow = 7;

cv::Mat signed_box_mean(const cv::Mat& image, int window) {
  cv::Mat mean;
  // Signed 16-bit, because the caller subtracts two such means: 100 less 130 has to stay -30,
  // where 8 bits would saturate to 0.
  image.convertTo(mean, CV_16S);
  box_mean(mean, window);
  return mean;
}

// Per channel, how far `base` is from its own local mean with the detail of `detail` laid over it.
cv::Mat transfer_difference(const cv::Mat& detail, const cv::Mat& base, int window) {
  // Detail 120 about a mean of 100, moved to a base mean of 60, predicts 80; a base pixel of 75
  // then differs by 5. The sum is saturated back to 8 bits, so that it can be compared with
  // `base`.
  const cv::Mat mean_shift = signed_box_mean(base, window) - signed_box_mean(detail, window);
  cv::Mat difference;
  cv::add(detail, mean_shift, difference, cv::noArray(), CV_8U);
  cv::absdiff(difference, base, difference);
  return difference;
}

// Motion too coarse for the detail window shows at half and at a quarter of the size.
cv::Mat pyramid_difference(const cv::Mat& ref_bgr, const cv::Mat& tar_bgr) {
  const cv::Mat ref_half = binning_by2_8UC3_neon(ref_bgr);
  const cv::Mat tar_half = binning_by2_8UC3_neon(tar_bgr);
  const cv::Mat half = get_diff(ref_half, tar_half);
  // The quarter size is binned from the halves. The five-pixel detail window spans about 10 and 20
  // full-size pixels at the two scales.
  const cv::Mat quarter =
      get_diff(binning_by2_8UC3_neon(ref_half), binning_by2_8UC3_neon(tar_half));
  return cv::max(enlarged(quarter, ref_bgr.size()), enlarged(half, ref_bgr.size()));
}

// The plain difference has the last word: it caps the measured one, and a very large one is motion
// whatever the transfer says. Nearly clipped target pixels are forgiven most of theirs.
void apply_guards(cv::Mat& difference, const cv::Mat& ref_bgr, const cv::Mat& tar_bgr) {
  constexpr int kBrightTargetLevel = 236;
  constexpr int kBrightTargetDivisor = 10;
  constexpr int kCertainMotionLevels = 91;
  constexpr int kCertainMotionDifference = 55;
  const cv::Mat plain = max_channel_difference(ref_bgr, tar_bgr);
  const cv::Mat brightest = channel_max(tar_bgr);
  // One flat index walks all three maps without regard to a row step, so each must be continuous,
  // CV_8UC1 and of the same size.
  for (size_t i = 0; i < difference.total(); ++i) {
    // A measured 60 with a plain difference of 40 is capped at 40, and at a target level of 240 it
    // drops to 4. A plain difference of 95 gives 55 in either case.
    uint8_t level = std::min(difference.data[i], plain.data[i]);
    if (brightest.data[i] >= kBrightTargetLevel) level /= kBrightTargetDivisor;
    difference.data[i] = plain.data[i] >= kCertainMotionLevels ? kCertainMotionDifference : level;
  }
}

}  // namespace

cv::Mat get_diff(const cv::Mat& ref_bgr, const cv::Mat& tar_bgr) {
  constexpr int kNoiseAllowance = 12;
  QO_ASSERT(ref_bgr.size() == tar_bgr.size());
  QO_ASSERT(ref_bgr.type() == CV_8UC3);
  QO_ASSERT(tar_bgr.type() == CV_8UC3);
  cv::Mat difference = channel_max(transfer_difference(ref_bgr, tar_bgr, kDetailWindow));
  // The subtraction saturates, so 9 becomes 0 and 20 becomes 8. It comes before the blur, so that
  // noise under the allowance is not spread to the neighbours.
  difference -= kNoiseAllowance;
  box_mean(difference, kSmoothingWindow);
  return difference;
}

cv::Mat get_src_weight_mean_diff(const cv::Mat& ref_bgr, const cv::Mat& tar_bgr, WeightRamp ramp,
                                 int first_ev) {
  constexpr int kNoiseAllowance = 2;
  const MyTimer timer("!!!!!!!!!!!!mean diff");
  QO_ASSERT(ref_bgr.size() == tar_bgr.size());
  QO_ASSERT(ref_bgr.type() == CV_8UC3);
  QO_ASSERT(tar_bgr.type() == CV_8UC3);
  cv::Mat difference = map_pixels(
      [](const cv::Vec3b& ref, const cv::Vec3b& diff) { return diff[largest_channel(ref)]; },
      ref_bgr, transfer_difference(ref_bgr, tar_bgr, kDetailWindow));
  difference -= kNoiseAllowance;
  box_mean(difference, kSmoothingWindow);
  if (first_ev == 0) cv::max(difference, pyramid_difference(ref_bgr, tar_bgr), difference);
  // The guards run after the coarse scales are merged in, so the plain difference caps those as
  // well.
  apply_guards(difference, ref_bgr, tar_bgr);
  return look_up(difference, ramp_table(ramp));
}

cv::Mat get_mask_mean_diff_ev_10(const cv::Mat& mat_ev0, const cv::Mat& mat_ev_10, int diff_thre) {
  constexpr int kWideDetailWindow = 25;
  constexpr int kOverExposedLevel = 244;
  check_bgr_pair(mat_ev_10, mat_ev0);
  const cv::Mat difference = channel_max(
      transfer_difference(match_to_reference(mat_ev_10, mat_ev0), mat_ev0, kWideDetailWindow));
  // Levels from 245 on count as over-exposed. The marks then grow by a pixel, to take in the edge
  // of a clipped area, where the comparison is unreliable too.
  cv::Mat over_exposed = channel_max(mat_ev0) > kOverExposedLevel;
  dilate_rect_binary_8UC1(over_exposed, kMarked, 3);
  return (difference < diff_thre) | over_exposed;
}

}  // namespace qohdr
