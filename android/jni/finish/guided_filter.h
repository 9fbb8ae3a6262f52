// Edge-preserving smoothing of a colour image with itself as the guide. Within each window the
// output is a linear function of the input; that function is fitted on a small copy of the image
// and then applied at full size.
#pragma once

#include <opencv2/core.hpp>

namespace qohdr {

struct GuidedFilterSettings {
  int r;        // the window's radius, in pixels of the small copy
  float eps;    // variance well below this is smoothed away; in squared 8-bit levels
  float scale;  // how many times smaller each side of the copy is
};

// Removes colour noise from an NV12 frame. The chroma plane changes only if all goes well.
void ocl_guided_filter_yuv(const cv::Mat& y, cv::Mat& uv, const GuidedFilterSettings& settings);

// Filters a CV_8UC3 image. An empty destination is allocated.
// No capture calls this; its tests do.
void ocl_guided_filter(const cv::Mat& src, cv::Mat& dst, const GuidedFilterSettings& settings);

}  // namespace qohdr
