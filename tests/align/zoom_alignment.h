// The zoomed capture's alignment of a burst, read back from its GPU images.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "align/yuv_planes.h"

namespace qohdr::test {

struct Aligned {
  std::vector<YuvPlanes> frames;
  bool global_align_failed = false;
};

// The alignment warps the frames in place.
Aligned align(const std::vector<cv::Mat>& y, const std::vector<cv::Mat>& uv, int ref,
              float zoom = 1, cv::Rect crop = {});

}  // namespace qohdr::test
