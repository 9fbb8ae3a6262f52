#include "deghost/tone_residual.h"

#include <algorithm>
#include <cstdlib>
#include <opencv2/imgproc.hpp>
#include <utility>
#include <vector>

#include "deghost/weight_ramp.h"
#include "gpu/ops/color.h"
#include "gpu/ops/levels.h"
#include "gpu/ops/pyramid.h"
#include "image/histogram.h"
#include "image/lut.h"
#include "image/resized.h"
#include "neon/binning.h"
#include "neon/color.h"
#include "neon/detail_layer.h"
#include "support/check.h"
#include "support/thread_pool.h"

namespace qohdr {
namespace {

constexpr int kNoResidual = 128;

constexpr int kPyramidLevels = 5;  // of the pyramid whose coarsest level is the residual

cv::Mat halved_bgr(const BinnedFrame& frame) { return yuv2bgr_neon(binning_by2_nv12(frame.nv12)); }

// A CV_32F plane reduced to the residual's coarsest level, each step as the pyramid's.
cv::Mat coarsest(cv::Mat plane) {
  for (int level = 1; level < kPyramidLevels; ++level) cv::pyrDown(plane, plane);
  return plane;
}

// The first level at which a cumulative distribution reaches `share`.
int percentile(const cv::Mat& distribution, double share) {
  int level = 0;
  while (level < 255 && distribution.at<float>(level) < share) ++level;
  return level;
}

}  // namespace

ToneResidual::ToneResidual(const BinnedFrame& target, const BinnedFrame& source, cv::Mat curve)
    : curve_(std::move(curve)),
      target_by_8_(halved_bgr(target)),
      explained_by_8_(target_by_8_.size(), CV_8UC3) {
  LUT_8UC3(halved_bgr(source), curve_, explained_by_8_);
  std::vector<cv::Mat> planes;
  cv::split(diff_8U_plus128_neon(target_by_8_, explained_by_8_), planes);
  std::ranges::transform(planes, channels_.begin(), measure);
}

bool ToneResidual::is_centred() const {
  constexpr int kTolerance = 2;
  return std::ranges::all_of(channels_, [](const Channel& channel) {
    return std::abs(channel.median - kNoResidual) <= kTolerance;
  });
}

cv::Mat ToneResidual::shift() const {
  std::vector<cv::Mat> planes(channels_.size());
  if (trust_.empty()) {
    // All three are queued on the GPU before the first is read.
    std::array<Levels, 3> pyramids;
    std::ranges::transform(channels_, pyramids.begin(), smoothing);
    std::ranges::transform(pyramids, planes.begin(),
                           [](const Levels& pyramid) { return pyramid.back().to_mat(); });
  } else {
    // The channels are weighed apart, side by side.
    const CoarseTrust trusted = reduced(trust_);
    run_side_by_side(static_cast<int>(channels_.size()), [this, &trusted, &planes](int c) {
      planes[c] = smoothed(channels_[c], trusted);
    });
  }
  cv::Mat shift;
  cv::merge(planes, shift);
  return shift;
}

cv::Mat ToneResidual::predict_by_8() const {
  const cv::Mat shift = resized(this->shift(), explained_by_8_.size(), cv::INTER_LINEAR);
  cv::Mat prediction(explained_by_8_.size(), explained_by_8_.type());
  add_8U_minus128_neon(explained_by_8_, shift, prediction);
  return prediction;
}

GpuFrame ToneResidual::predict(const GpuFrame& source) const {
  const cv::Mat shift = this->shift();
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

ToneResidual ToneResidual::trusting(const cv::Mat& agreement) const {
  QO_ASSERT(agreement.size() == target_by_8_.size() && agreement.type() == CV_8UC1);
  ToneResidual result = *this;
  agreement.convertTo(result.trust_, CV_32F, 1.0 / kFullWeight);
  return result;
}

Levels ToneResidual::smoothing(const Channel& channel) {
  Levels pyramid = allocate_levels(channel.plane.size(), CV_8UC1, kPyramidLevels);
  ocl_clamp(ClImage(channel.plane), pyramid[0], channel.low, channel.high);
  oclBuildGaussianPyr_OnLayer0(pyramid);
  return pyramid;
}

cv::Mat ToneResidual::smoothed(const Channel& channel) {
  return smoothing(channel).back().to_mat();
}

// The residual measured over every pixel lets a thing that moved through by up to 30 levels, and
// over a thing of some size the smoothing spreads it onto what lies around: the prediction takes a
// tint there that the frame does not have, and where the thing moved the repair paints that tint
// in. Measured where the frames agree, each coarse cell averaging its trusted pixels only, the
// residual follows shading and leaves the thing out. A cell that trusts next to nothing keeps the
// residual measured over all.
ToneResidual::CoarseTrust ToneResidual::reduced(const cv::Mat& trust) {
  constexpr float kLeastTrust = 1e-3f;  // a coarse cell's mean trust, to measure it on its own
  const cv::Mat mean = coarsest(trust);
  return {.trust = trust, .mean = cv::max(mean, kLeastTrust), .untrusted = mean < kLeastTrust};
}

cv::Mat ToneResidual::smoothed(const Channel& channel, const CoarseTrust& trusted) {
  cv::Mat plane;
  channel.plane.convertTo(plane, CV_32F);
  plane = cv::min(cv::max(plane, channel.low), channel.high);
  cv::Mat residual = coarsest(plane.mul(trusted.trust)) / trusted.mean;
  if (cv::countNonZero(trusted.untrusted) > 0) {
    cv::Mat overall;
    smoothed(channel).convertTo(overall, CV_32F);
    overall.copyTo(residual, trusted.untrusted);
  }
  cv::Mat result;
  residual.convertTo(result, CV_8U);
  return result;
}

}  // namespace qohdr
