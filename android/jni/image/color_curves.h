// One brightness curve (see brightness_curve.h) for each channel of two CV_8UC3 images.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "image/brightness_curve.h"

namespace qohdr {

// Fit the curve of one channel into a set that already has three entries. The mask form counts
// only the pixels whose mask is 255; the fits of three curves below, but for the search, go through
// it. No capture calls the form without a mask; only the interface keeps it.
void get_curves_1_out_of_3(const cv::Mat& target_img, const cv::Mat& src_img,
                           std::vector<cv::Mat>& curves, bool brighten, int border, int channel);
void get_curves_1_out_of_3_mask(const cv::Mat& target_img, const cv::Mat& src_img,
                                std::vector<cv::Mat>& curves, bool brighten, int border,
                                int channel, const cv::Mat& mask);

// Three independent curves, from the pixels whose channels are all below thresh in both images.
void get_curve_3(const cv::Mat& target_img, const cv::Mat& src_img, std::vector<cv::Mat>& curves,
                 bool brighten, int border = kCurveBorder, int thresh = 256);

// Where the three curves disagree, the smoothest serves for all. The mask form counts only the
// pixels whose mask (CV_8UC1, of the images' size) is 255.
void get_curve_3_with_fix(const cv::Mat& target_img, const cv::Mat& src_img,
                          std::vector<cv::Mat>& curves, bool brighten, int border = kCurveBorder);
void get_curve_3_with_fix_mask(const cv::Mat& target_img, const cv::Mat& src_img,
                               std::vector<cv::Mat>& curves, bool brighten, int border,
                               const cv::Mat& mask);

// For the front camera: as get_curve_3_with_fix, and curves that agree are fitted again on the
// pixels that they map well.
void get_curve_3_front(const cv::Mat& target_img, const cv::Mat& src_img,
                       std::vector<cv::Mat>& curves, bool brighten, int border = kCurveBorder);

// Three copies of get_curve_search's curve.
void get_curve_3_search(const cv::Mat& target_img, const cv::Mat& src_img,
                        std::vector<cv::Mat>& curves, bool brighten);

// A new image: each channel of a CV_8UC3 image mapped through its own curve.
cv::Mat apply_curve_3(const cv::Mat& src, const std::vector<cv::Mat>& curves);

// The source frame in the colours of the target frame.
// No capture calls this; its tests do.
cv::Mat match_color_nv12(const cv::Mat& src_nv12, const cv::Mat& target_nv12);

}  // namespace qohdr
