// What a dark frame shows where the reference is clipped. All images are eighth-size.
#pragma once

#include <opencv2/core.hpp>

#include "gpu/cl_image.h"

namespace qohdr {

// A mask of the pixels that lie above `level` in the reference, but not in the dark frame.
cv::Mat recovered_highlights(const cv::Mat& reference, const cv::Mat& dark, int level);

// A chroma plane brought down to `size`, on the CPU.
cv::Mat chroma_thumbnail(const ClImage& uv, cv::Size size);

// The share of the image that lies in `region` and is grey: the mean of the shares in which U and
// in which V is within `tolerance` of 128. A white wall or sky loses little by clipping.
float neutral_share(const cv::Mat& region, const cv::Mat& chroma, int tolerance);

// Gains for a dark frame whose highlights have the level `mean`.
struct HighlightGain {
  HighlightGain(float mean, float target);

  float max_mul;       // brings them to the brightest level that still counts as well exposed
  float lighten_rate;  // brings them to `target`, if that is lower
};

}  // namespace qohdr
