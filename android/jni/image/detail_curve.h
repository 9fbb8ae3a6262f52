// Tone curves that spread the levels at which an image has detail. src is CV_8UC1; a pixel is
// counted where its CV_32FC1 weight exceeds the threshold in magnitude, or always when the weight
// is empty. dst becomes src mapped through the curve, as CV_32F. With no counted pixel the curve
// is the identity.
// No capture calls what this file declares; its tests do.
#pragma once

#include <opencv2/core.hpp>

namespace qohdr {

// Equalizes with each level's share held between 1 / clip and clip times the uniform share.
void equalize_detail_curve(const cv::Mat& src, const cv::Mat& weight, cv::Mat& dst, float threshold,
                           float clip);

// Equalizes the levels below 200, lifting by at most 20 levels and lowering by at most 5. Plots
// the curve when the dump switch "_draw_v0" is on.
void draw_detail_curve(const cv::Mat& src, const cv::Mat& weight, cv::Mat& dst, float threshold);

}  // namespace qohdr
