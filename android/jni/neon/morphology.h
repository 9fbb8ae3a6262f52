// In-place morphology of CV_8UC1 masks of 0 and max_val, at a cost that hardly depends on the
// window. The window is d x d pixels (or, for dilation, as wide and high as given), clipped to the
// image; along a side of even length it reaches one pixel further up or left than down or right.
#pragma once

#include <opencv2/core.hpp>

namespace qohdr {

// max_val where the window's mean is exactly max_val, else 0.
void erode_rect_binary_8UC1(cv::Mat& src, int max_val, int d);

// max_val where the window holds any non-zero pixel, else 0.
void dilate_rect_binary_8UC1(cv::Mat& src, int max_val, int d);
void dilate_rect_binary_8UC1(cv::Mat& src, int max_val, cv::Size window);

}  // namespace qohdr
