// The frames that an alignment is given, and how two of them are brought to one brightness.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "align/warp/gpu_planes.h"
#include "align/yuv_planes.h"

namespace qohdr {

// The frames of a capture, darkest first, and the index of the reference among them.
class Exposures {
 public:
  // Raises unless `ref` is one of them and all have its size.
  Exposures(const std::vector<cv::Mat>& y, const std::vector<cv::Mat>& uv, int ref);

  const YuvPlanes& operator[](int i) const { return frames_[i]; }
  const YuvPlanes& reference() const { return frames_[ref_]; }
  int ref() const { return ref_; }
  int count() const { return static_cast<int>(frames_.size()); }
  cv::Size size() const { return reference().y.size(); }

  // Pairs up the GPU images that are to receive the frames. Raises unless each frame has its two.
  std::vector<GpuPlanes> destinations(const SharedImages& y, const SharedImages& uv) const;

 private:
  std::vector<YuvPlanes> frames_;
  int ref_;
};

// A luma plane with its 4x4 binning, on which corners and brightness curves are found.
struct BinnedLuma {
  explicit BinnedLuma(const cv::Mat& luma);

  cv::Mat full;
  cv::Mat quarter;
};

// The 256-entry curve that gives `darker` the brightness of `brighter`. Two exposures are always
// compared at the higher brightness, since clipped highlights cannot be darkened.
cv::Mat brightening_curve(const BinnedLuma& darker, const BinnedLuma& brighter);

// The curve that gives `from` the brightness of `to`, where either may be the brighter.
cv::Mat matching_curve(const BinnedLuma& from, const BinnedLuma& to);

}  // namespace qohdr
