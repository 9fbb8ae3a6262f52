#pragma once

#include <array>
#include <opencv2/core.hpp>

#include "deghost/gpu_frame.h"
#include "gpu/ops/pyramid.h"

namespace qohdr {

// What one tone curve leaves unexplained between two exposures: vignetting, flare, a light of
// another colour. Clamped and heavily smoothed, so that no small moving object survives in it, the
// residual makes the prediction of one frame from the other much closer than the curve alone does.
// A large one still tints it around itself, until trusting() measures it again where the frames
// agree.
class ToneResidual {
 public:
  // From two frames binned by 4. `curve` carries the source's levels to the target's, in all
  // channels.
  ToneResidual(const BinnedFrame& target, const BinnedFrame& source, cv::Mat curve);

  // The target as BGR, binned by 8.
  const cv::Mat& target_by_8() const { return target_by_8_; }

  // Whether the median residual is within two levels of nothing in every channel.
  bool is_centred() const;

  // A new frame: the full-size source, passed through the curve and shifted by the residual.
  GpuFrame predict(const GpuFrame& source) const;

  // The same, as BGR binned by 8, made from the binned source: near enough to the prediction
  // binned to tell where the frames agree, and far cheaper.
  cv::Mat predict_by_8() const;

  // The residual measured again, each pixel counting as much as `agreement` trusts the target
  // there: a CV_8UC1 agreement weight (0 to 128) of the target's by-8 size.
  ToneResidual trusting(const cv::Mat& agreement) const;

 private:
  // Levels of the residual, in which 128 stands for no difference.
  struct Channel {
    cv::Mat plane;
    int median = 0;
    int low = 0;  // the range that is believed
    int high = 0;
  };

  // The residual at the coarsest level, CV_8UC3.
  cv::Mat shift() const;

  // A trust (CV_32F, 0 to 1) with its mean over each cell of the coarsest level, which is the same
  // for every channel, and the cells whose mean trust is next to nothing.
  struct CoarseTrust {
    cv::Mat trust;
    cv::Mat mean;
    cv::Mat untrusted;
  };

  static Channel measure(cv::Mat plane);
  static CoarseTrust reduced(const cv::Mat& trust);
  // The channel clamped to its range and smoothed to the coarsest level, queued on the GPU: the
  // last level holds it once the queue has run.
  static Levels smoothing(const Channel& channel);
  static cv::Mat smoothed(const Channel& channel);
  // The same, with each pixel weighed by its trust.
  static cv::Mat smoothed(const Channel& channel, const CoarseTrust& trusted);

  cv::Mat curve_;
  cv::Mat target_by_8_;
  cv::Mat explained_by_8_;  // the source binned by 8, passed through the curve
  std::array<Channel, 3> channels_;
  cv::Mat trust_;  // empty where every pixel counts fully
};

}  // namespace qohdr
