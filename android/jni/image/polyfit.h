// Polynomials through points whose x is a brightness level, 0..255. Coefficients are a column of
// CV_32F values in ascending powers.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "image/level_curve.h"

namespace qohdr {

// Least squares with a small ridge term; degree is at least 1.
cv::Mat polyfit_ridge(const std::vector<cv::Point>& pts, int degree);

// The same on the largest consensus of random samples. Equal points give equal results.
cv::Mat ransac_polyfit(const std::vector<cv::Point>& pts, int degree);

// The polynomial's values at the levels 0..255.
LevelCurve sample_polynomial(const cv::Mat& coefficients);

// polyfit_ridge sampled into a 256 x 1 CV_32F image. *vertex receives -c1 / c2; degree is at
// least 2.
// No capture calls this; its tests do.
cv::Mat polyfit_curve(const std::vector<cv::Point>& pts, int degree, float* vertex);

}  // namespace qohdr
