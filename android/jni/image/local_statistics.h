#pragma once

#include <opencv2/core.hpp>

namespace qohdr {

// The variance of a CV_8UC1 image over win x win windows, from rounded means, into a CV_16UC1 image
// of the same size that the caller allocates.
void get_variance_map(const cv::Mat& src, int win, cv::Mat& variance);

// The guided filter of I with itself as the guide, over windows of radius r. Variances well below
// eps are smoothed away. An integer image gives a CV_32F result.
// No capture calls this form; its tests do.
void self_guided_filter(const cv::Mat& I, cv::Mat& q, int r, double eps);

// The same, with each window's linear function fitted on a copy of I shrunk to `fitted_at`, where
// r counts, and applied to I at full size: edges stay nearly as sharp as I has them, at a fraction
// of the cost.
void self_guided_filter(const cv::Mat& I, cv::Mat& q, int r, double eps, cv::Size fitted_at);

// The 8-bit levels of a frame's luma as a surface shows them: smoothed within a surface, where
// texture of up to about 20 levels is taken away, and sharp across the edge between two. A
// correction that reads its strength from these levels treats the bright and the dark grains of one
// textured wall alike, where one read pixel by pixel would flatten the wall.
cv::Mat light_of_surfaces(const cv::Mat& levels);

}  // namespace qohdr
