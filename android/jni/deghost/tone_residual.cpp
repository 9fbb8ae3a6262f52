#include "deghost/tone_residual.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "gpu/ops/color.h"
#include "gpu/ops/levels.h"
#include "gpu/ops/pyramid.h"
#include "image/histogram.h"
#include "image/lut.h"
#include "neon/binning.h"
#include "neon/color.h"
#include "neon/detail_layer.h"

namespace qohdr {
namespace {

constexpr int kNoResidual = 128;

cv::Mat halved_bgr(const BinnedFrame& frame) { return yuv2bgr_neon(binning_by2_nv12(frame.nv12)); }

// The first level at which a cumulative distribution reaches `share`.
int percentile(const cv::Mat& distribution, double share) {
  int level = 0;
  while (level < 255 && distribution.at<float>(level) < share) ++level;
  return level;
}

}  // namespace

ToneResidual::ToneResidual(const BinnedFrame& target, const BinnedFrame& source, cv::Mat curve)
    : curve_(std::move(curve)), target_by_8_(halved_bgr(target)) {
  cv::Mat explained(target_by_8_.size(), CV_8UC3);
  LUT_8UC3(halved_bgr(source), curve_, explained);
  std::vector<cv::Mat> planes;
  cv::split(diff_8U_plus128_neon(target_by_8_, explained), planes);
  std::ranges::transform(planes, channels_.begin(), measure);
}

bool ToneResidual::is_centred() const {
  constexpr int kTolerance = 2;
  return std::ranges::all_of(channels_, [](const Channel& channel) {
    return std::abs(channel.median - kNoResidual) <= kTolerance;
  });
}

GpuFrame ToneResidual::predict(const GpuFrame& source) const {
  std::vector<cv::Mat> planes;
  for (const Channel& channel : channels_) planes.push_back(smoothed(channel));
  cv::Mat shift;
  cv::merge(planes, shift);

  GpuFrame prediction = allocate_frame(source.size());
  ocl_yuv_lut_add_shift(*source.y, *source.uv, ClImage(curve_), shift, *prediction.y,
                        *prediction.uv);
  return prediction;
}

ToneResidual::Channel ToneResidual::measure(cv::Mat plane) {
  constexpr int kMaxFromMedian = 30;
  const cv::Mat distribution = calc_hist_8UC1(plane, true, true);
  const int median = percentile(distribution, 0.5);
  return {.plane = std::move(plane),
          .median = median,
          .low = std::max(percentile(distribution, 0.05), median - kMaxFromMedian),
          .high = std::min(percentile(distribution, 0.95), median + kMaxFromMedian)};
}

cv::Mat ToneResidual::smoothed(const Channel& channel) {
  constexpr int kLevels = 5;
  Levels pyramid = allocate_levels(channel.plane.size(), CV_8UC1, kLevels);
  ocl_clamp(ClImage(channel.plane), pyramid[0], channel.low, channel.high);
  oclBuildGaussianPyr_OnLayer0(pyramid);
  return pyramid.back().to_mat();
}

}  // namespace qohdr
