/*
 * Fuses frames by weighted pyramids: calc_lut_weights() makes the frames' weights add up to one at
 * each pixel, accumulate_frame_pyramids() adds a frame's weighted detail to the shared sums, and
 * the recover functions collapse those sums into luma and chroma. Luma is summed in 16-bit fixed
 * point around zero, chroma in floats. The level locks guard only the adding, so recovery must
 * wait until the last frame is in. It works in place and uses the sums up.
 */
#include "fusion/cpu/exposure_fusion.h"

#include <algorithm>
#include <array>
#include <opencv2/imgproc.hpp>

#include "finish/highlights/suppress.h"
#include "gpu/ops/pyramid.h"
#include "image/mat_ops.h"
#include "neon/convert.h"
#include "neon/nv12.h"
#include "support/check.h"
#include "support/log.h"

namespace qohdr {
namespace {

// The row shares the image's pixels, so writing to it fills the image itself. Flattening to one
// row needs continuous storage.
cv::Mat pixel_range(const cv::Mat& image, int type, cv::Range range) {
  QO_ASSERT(image.type() == type && image.isContinuous());
  return image.reshape(1, 1).colRange(range);
}

// The share of the pixels in each tenth of the 8-bit range.
using Tenths = std::array<float, 10>;

Tenths count_tenths(const cv::Mat& img) {
  const int channel = 0;
  // Ten bins over 256 values are 25.6 wide: 25 falls into the first and 26 into the second.
  const int bins = Tenths().size();
  const float range[] = {0, 256};
  const float* ranges = range;
  cv::Mat counts;
  cv::calcHist(&img, 1, &channel, cv::noArray(), counts, 1, &bins, &ranges);
  Tenths shares;
  // The header wraps the array without copying, so the conversion writes straight into `shares`.
  counts.convertTo(cv::Mat(shares, false), CV_32F, 1.0 / static_cast<double>(img.total()));
  return shares;
}

// Bright and dark exclude each other by their first tenth, but dark and mid-toned can both hold:
// with 25% in the lowest tenth and 60% in the middle ones, the dark rate of 6 wins.
float rate_of(const Tenths& h) {
  const bool is_bright = h[0] + h[1] < 0.05 && h[8] + h[9] > 0.1;
  const bool is_dark = h[0] > 0.2;
  const bool is_mid_toned = h[3] + h[4] + h[5] + h[6] > 0.5f;
  if (is_bright) return 0.25f;
  if (is_dark) return 6;
  return is_mid_toned ? 3 : 1;
}

MatPyramid zero_pyramid(cv::Size size, int type, int levels) {
  MatPyramid pyr;
  // Builds `levels` + 1 images, the full size included; reductions_of() takes that one off again.
  for (int i = 0; i <= levels; ++i, size = reduced_size(size)) {
    pyr.all.push_back(cv::Mat::zeros(size, type));
  }
  return pyr;
}

int reductions_of(const MatPyramid& pyr) { return static_cast<int>(pyr.all.size()) - 1; }

void add_weighted_detail(const cv::Mat& plane, const std::vector<cv::Mat>& weights, MatPyramid& sum,
                         std::vector<std::mutex>& level_locks) {
  std::vector<cv::Mat> detail;
  _laplacianPyramid(plane, reductions_of(sum), detail);
  for (size_t k = 0; k < detail.size(); ++k) {
    // The pyramid is built before any lock is taken, and each lock covers one level, so frames
    // added at the same time wait only when they meet on a level.
    const std::lock_guard lock(level_locks.at(k));
    mymuladd(detail[k], weights.at(k), sum.all[k]);
  }
}

void accumulate_chroma(const cv::Mat& chroma, const cv::Mat& weight, FusionSums& sums) {
  cv::Mat values;
  // A stored weight of kLevelStep stands for 1. The float sums need the plain factor, while the
  // luma sum keeps the scale.
  weight.convertTo(values, CV_32F, 1.0 / kLevelStep);
  std::vector<cv::Mat> weights;
  _gaussianPyramid(values, reductions_of(sums.sum_u), weights);

  std::array<cv::Mat, 2> planes;
  cv::split(chroma, planes.data());
  convert_8U_to_32F(planes[0], values);
  add_weighted_detail(values, weights, sums.sum_u, sums.level_locks);
  convert_8U_to_32F(planes[1], values);
  add_weighted_detail(values, weights, sums.sum_v, sums.level_locks);
}

cv::Mat recover_chroma_plane(MatPyramid& sum) {
  _recover(sum, false, kNoDetailLevel);
  cv::Mat plane;
  // Chroma went in without an offset, so none is added here; the conversion rounds and saturates.
  sum.all[0].convertTo(plane, CV_8U);
  return plane;
}

}  // namespace

// `range` counts pixels of the flattened image, not rows. A call writes only that part of the
// weights, and frames beyond the number of weights are not read.
void calc_lut_weights(const std::vector<cv::Mat>& frames, const cv::Mat& lut,
                      const cv::Mat& lut_last, cv::Range range, std::vector<cv::Mat>& weights) {
  QO_ASSERT(!weights.empty() && frames.size() >= weights.size() && range.start < range.end);
  QO_ASSERT(lut.type() == CV_32FC1 && lut_last.type() == CV_32FC1);
  std::vector<cv::Mat> views;
  cv::Mat sum = cv::Mat::zeros(1, range.size(), CV_32FC1);
  for (size_t i = 0; i < weights.size(); ++i) {
    const cv::Mat& view = views.emplace_back(pixel_range(weights[i], CV_32FC1, range));
    // The view already has the output's size and type, so the lookup writes into the caller's
    // weights.
    cv::LUT(pixel_range(frames[i], CV_8UC1, range), i + 1 < weights.size() ? lut : lut_last, view);
    myadd(sum, view, sum);
  }

  // Where no frame has any weight, all count alike.
  const cv::Mat weightless = sum == 0;
  for (cv::Mat& view : views) {
    // Weights of 0.2 and 0.6 become 0.25 and 0.75. A zero sum gives no usable quotient, so the
    // next line must follow the division; with three frames it sets a third each.
    mydivide(view, sum, view);
    view.setTo(1.0 / static_cast<double>(views.size()), weightless);
  }
}

float calc_weight_rate(const cv::Mat& img) {
  QO_ASSERT(!img.empty() && img.depth() == CV_8U);
  const Tenths shares = count_tenths(img);
  const float rate = rate_of(shares);
  HDR_LOGD("==== EV6 HIST: ");
  for (int bin = 0; bin < std::ssize(shares); ++bin) HDR_LOGD("(%d:)%f ", bin, shares[bin]);
  HDR_LOGD("; weight rate: %f\n", rate);
  return rate;
}

FusionSums::FusionSums(cv::Size picture, int y_levels, int uv_levels) {
  // Luma needs at least one reduction because chroma takes its weights from level 1 of the luma
  // weights' pyramid.
  QO_ASSERT(y_levels >= 1 && uv_levels >= 0);
  sum_y = zero_pyramid(picture, CV_16SC1, y_levels);
  sum_u = zero_pyramid(picture / 2, CV_32FC1, uv_levels);
  sum_v = zero_pyramid(picture / 2, CV_32FC1, uv_levels);
  // The three sums share one lock per index, so there must be enough for the deeper pyramid.
  level_locks = std::vector<std::mutex>(std::max(y_levels, uv_levels) + 1);
}

void accumulate_frame_pyramids(const cv::Mat& frame, cv::Mat& weight, FusionSums& sums) {
  const cv::Mat luma = nv12_luma(frame);
  QO_ASSERT(weight.type() == CV_8SC1 && weight.size() == luma.size());
  std::vector<cv::Mat> weights;
  _gaussianPyramid(weight, reductions_of(sums.sum_y), weights);
  // The caller's matrix is empty from here on, so a weight serves for one call.
  weight.release();

  // NV12 chroma has half the luma's width and height, which is the size of weight level 1.
  accumulate_chroma(nv12_chroma(frame), weights.at(1), sums);
  cv::Mat centred(luma.size(), CV_8SC1);
  // Moves 0..255 to -128..127, which fits signed bytes; recover_fused_y() adds the 128 back.
  convert_8U_to_8S_sub_128(luma, centred);
  add_weighted_detail(centred, weights, sums.sum_y, sums.level_locks);
}

cv::Mat recover_fused_y(MatPyramid& pyr, const OverExposure* over_exposure) {
  constexpr int kEqualizedLevel = 3;
  _recover(pyr, false, over_exposure ? kNoDetailLevel : kEqualizedLevel);
  cv::Mat& fused = pyr.all[0];
  if (over_exposure) {
    // Must come before the division below, since it is told that a grey level is still kLevelStep.
    over_exposure_suppress(over_exposure->mask, over_exposure->blocks, fused, kLevelStep);
  }
  myscaledivide(fused, kLevelStep, fused);
  cv::Mat luma(fused.size(), CV_8UC1);
  // A fused value of -28 grey levels comes out as 100.
  convert_16S_to_8U(fused, luma, 1, 128);
  return luma;
}

cv::Mat recover_fused_uv(MatPyramid& sum_u, MatPyramid& sum_v) {
  cv::Mat chroma;
  cv::merge(std::vector{recover_chroma_plane(sum_u), recover_chroma_plane(sum_v)}, chroma);
  return chroma;
}

}  // namespace qohdr
