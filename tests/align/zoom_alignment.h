// The zoomed capture's alignment of a burst, the rear capture's about its middle frame, and the
// low-light capture's, read back from their GPU images.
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

// The same by the rear camera's alignment of three frames about the middle one, which needs no
// zoom. `untrusted_dark_cells` receives the cells where the deghosting is to repaint the dark
// frame.
Aligned align_about_middle(const std::vector<cv::Mat>& y, const std::vector<cv::Mat>& uv,
                           cv::Mat* untrusted_dark_cells = nullptr);

// The same by the chain that aligns each darker frame onto the next brighter one, as aligned, about
// the brightest frame, the reference.
Aligned align_as_a_chain(const std::vector<cv::Mat>& y, const std::vector<cv::Mat>& uv);

// The same by the low-light capture's alignment of a dark frame, first, and those of the
// reference's exposure, of which `ref` is the reference. `untrusted_dark_cells` receives the cells
// where the deghosting is to repaint the dark frame.
Aligned align_low_light(const std::vector<cv::Mat>& y, const std::vector<cv::Mat>& uv, int ref,
                        cv::Mat* untrusted_dark_cells = nullptr);

}  // namespace qohdr::test
