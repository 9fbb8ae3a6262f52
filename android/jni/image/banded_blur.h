// A wide Gaussian blur shared out over the capture's workers, band by band.
#pragma once

#include <opencv2/core.hpp>

namespace qohdr {

// `src`, of depth 32F, blurred with `sigma` across and down, bit for bit as cv::GaussianBlur
// blurs it with `border`: each band reads the rows beyond it from the whole image.
cv::Mat gaussian_blur_in_bands(const cv::Mat& src, double sigma, int border = cv::BORDER_DEFAULT);

}  // namespace qohdr
