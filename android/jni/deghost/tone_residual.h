#pragma once

#include <array>
#include <opencv2/core.hpp>

#include "deghost/gpu_frame.h"

namespace qohdr {

// What one tone curve leaves unexplained between two exposures: vignetting, flare, a light of
// another colour. Clamped and heavily smoothed, so that no moving object survives in it, the
// residual makes the prediction of one frame from the other much closer than the curve alone does.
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

 private:
  // Levels of the residual, in which 128 stands for no difference.
  struct Channel {
    cv::Mat plane;
    int median = 0;
    int low = 0;  // the range that is believed
    int high = 0;
  };

  static Channel measure(cv::Mat plane);
  static cv::Mat smoothed(const Channel& channel);

  cv::Mat curve_;
  cv::Mat target_by_8_;
  std::array<Channel, 3> channels_;
};

}  // namespace qohdr
