#pragma once

#include <opencv2/core.hpp>

#include "align/yuv_planes.h"

namespace qohdr {

// Where the stages write a photograph that they work on at a larger size than the host's: the
// host's own planes, or planes of the working size in which the host's frame lies at one region.
class WorkingOutput {
 public:
  explicit WorkingOutput(const YuvPlanes& host);

  // Lets the stages write `planes`, of which `region`, given in luma pixels, is the host's frame.
  void replace(const YuvPlanes& planes, cv::Rect region);

  YuvPlanes& planes() { return planes_; }

  // The host's region of a frame of the working size, wherever the frame has moved since.
  YuvPlanes host_part(const YuvPlanes& frame) const { return frame(region_); }

  // Copies the host's region of the working planes to the host's, unless they are the host's.
  void deliver() const;

 private:
  YuvPlanes host_;
  YuvPlanes planes_;
  cv::Rect region_;
};

}  // namespace qohdr
