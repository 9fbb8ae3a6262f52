// One step down or up a Gaussian pyramid, into a destination that is already allocated. Both take
// one channel of depth 8U, 8S, 16S, 32S or 32F, and round integers to nearest.
#pragma once

#include <opencv2/core.hpp>

namespace qohdr {

// The destination is half the source's size, give or take a pixel.
// No capture calls this; only the test-only CPU pyramids do.
void pyrDown_(const cv::Mat& _src, cv::Mat& dst, int borderType);

// The destination is twice the source's size, give or take a pixel. The source is mirrored before
// its first pixel and replicated after its last.
void pyrUp_(const cv::Mat& src, cv::Mat& dst);

}  // namespace qohdr
