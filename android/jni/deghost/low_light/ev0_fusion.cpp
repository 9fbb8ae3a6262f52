/*
 * The weights are worked out on the CPU from sharpness values, while the pixels are mixed by
 * OpenCL kernels. A fusion runs in two passes: the frames other than the reference first have
 * their ghosts overwritten in place, then the luma is averaged once with each set of weights and
 * the two averages are mixed by local texture. The averaging does not look for motion itself, so
 * the passes cannot be swapped. The input frames do not keep their content as shot.
 */
#include "deghost/low_light/ev0_fusion.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <opencv2/imgproc.hpp>

#include "deghost/map_filters.h"
#include "deghost/source_weight.h"
#include "gpu/ops/filters.h"
#include "gpu/ops/frame_average.h"
#include "image/local_statistics.h"
#include "neon/binning.h"
#include "support/check.h"

namespace qohdr {
namespace {

float sum_of(const std::vector<float>& values) {
  return std::accumulate(values.begin(), values.end(), 0.0f);
}

// Frame `remainder_index` takes up the rounding error.
Ev0Weights weights_against(const std::vector<float>& values, float standard, int remainder_index) {
  constexpr float kBlurPenalty = 6;
  constexpr float kMinScore = 0.01f;
  const std::vector<float> plain(values.size(), 1.0f / values.size());
  // A standard of zero would be a divisor below, and one infinite or NaN value would reach all the
  // weights through the total.
  if (standard <= 0 || !std::isfinite(sum_of(values))) return {plain, plain};

  std::vector<float> sharp;
  for (const float value : values) {
    // The standard itself scores 1, and a shortfall costs sevenfold: against 100, a value of 95
    // scores (95 - 30) / 100 = 0.65, which gives the pair weights of about 0.61 and 0.39. From 6/7
    // of the standard downwards the floor takes over and keeps the score positive.
    sharp.push_back(std::max((value - (standard - value) * kBlurPenalty) / standard, kMinScore));
  }
  const float total = sum_of(sharp);
  for (float& weight : sharp) weight /= total;
  sharp[remainder_index] += 1 - sum_of(sharp);
  return {sharp, plain};
}

// What stands in for a frame where it moved. The blur gives the average some noise reduction there
// too.
GpuFrame blurred(const GpuFrame& reference) {
  constexpr int kChromaBox = 5;  // chroma pixels, the side of the box; the luma's is 3
  const auto luma = make_cli_like(*reference.y);
  ocl_boxBlur3(*reference.y, *luma);
  cv::Mat chroma;
  cv::blur(MappedMat(*reference.uv), chroma, {kChromaBox, kChromaBox});
  return {luma, make_cli_copy(chroma)};
}

void deghost_frame_ll(const GpuFrame& frame, const GpuFrame& stand_in, const cv::Mat& stand_in_bgr,
                      WeightRamp ramp) {
  const cv::Mat even = get_src_weight(stand_in_bgr, quarter_bgr(frame), ramp);
  cv::Mat agreement;
  cv::copyMakeBorder(even, agreement, 0, stand_in_bgr.rows - even.rows, 0,
                     stand_in_bgr.cols - even.cols, cv::BORDER_REPLICATE);
  const ClImage weight(agreement);
  ocl_my_mix_y(*frame.y, *stand_in.y, weight, *frame.y);
  ocl_my_mix_uv(*frame.uv, *stand_in.uv, weight, *frame.uv);
}

void replace_ghosts(std::span<const GpuFrame> frames, const GpuFrame& reference, WeightRamp ramp) {
  const GpuFrame stand_in = blurred(reference);
  const cv::Mat stand_in_bgr = quarter_bgr(stand_in);
  for (const GpuFrame& frame : frames) {
    // The reference is told apart by its address, so it must be an element of `frames`; a copy of
    // it would not be spared.
    if (&frame != &reference) deghost_frame_ll(frame, stand_in, stand_in_bgr, ramp);
  }
}

// Full size: 128 where the local variance of the binned luma is 64 or more, 0 where it is flat.
cv::Mat texture_weight(const ClImage& luma) {
  constexpr double kWeightPerVariance = 2;
  constexpr int kVarianceWindow = 3;  // binned pixels, the side of the square
  constexpr int kSpread = 9;          // binned pixels, the side of the square that averages it
  const cv::Mat binned = binning_by4_8UC1_neon(MappedMat(luma));
  cv::Mat texture(binned.size(), CV_16UC1);
  get_variance_map(binned, kVarianceWindow, texture);
  // Saturates at 255, which limits how much one strong edge can add to the mean around it.
  texture.convertTo(texture, CV_8U);
  box_mean(texture, kSpread);
  texture.convertTo(texture, CV_8U, kWeightPerVariance);
  return enlarged(cv::min(texture, kFullWeight), luma.dims());
}

void average(std::span<const GpuFrame> f, const Ev0Weights& weights, const GpuFrame& fused) {
  // Both luma averages get images of their own, so `fused` may share its luma with an input: that
  // is written only after the inputs were read.
  ClImage sharp(fused.size(), CV_8UC1);
  ClImage plain(fused.size(), CV_8UC1);
  if (f.size() == 2) {
    ocl_weight_average2_y_8u(*f[0].y, *f[1].y, weights.sharp, weights.plain, sharp, plain);
    ocl_weight_average2_uv_8u(*f[0].uv, *f[1].uv, weights.plain, *fused.uv);
  } else {
    ocl_weight_average3_y_8u(*f[0].y, *f[1].y, *f[2].y, weights.sharp, weights.plain, sharp, plain);
    ocl_weight_average3_uv_8u(*f[0].uv, *f[1].uv, *f[2].uv, weights.plain, *fused.uv);
  }
  ocl_my_mix_y_fullsizew(sharp, plain, ClImage(texture_weight(sharp)), *fused.y);
}

}  // namespace

Ev0Weights calc_ev0_weights(const std::vector<float>& values, int ref) {
  QO_ASSERT(ref >= 0 && ref < std::ssize(values));
  return weights_against(values, values[ref], ref);
}

Ev0Weights calc_ev0_weights_2(const std::vector<float>& values) {
  QO_ASSERT(values.size() == 2);
  return weights_against(values, std::max(values[0], values[1]), 0);
}

void fuse_ev0_frames(std::span<const GpuFrame> frames, int ref, const Ev0Weights& weights,
                     WeightRamp ramp, const GpuFrame& fused) {
  QO_ASSERT(frames.size() == 2 || frames.size() == 3);
  QO_ASSERT(ref >= 0 && ref < std::ssize(frames));
  replace_ghosts(frames, frames[ref], ramp);
  average(frames, weights, fused);
}

}  // namespace qohdr
