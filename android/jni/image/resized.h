// An image at another size, as a value.
#pragma once

#include <opencv2/core.hpp>

namespace qohdr {

// `image` brought to `size` by OpenCV's `interpolation` (cv::INTER_*), in an image of its own even
// where the size is the same.
cv::Mat resized(const cv::Mat& image, cv::Size size, int interpolation);

}  // namespace qohdr
