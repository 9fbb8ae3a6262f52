// The two GPU steps of a repair: predict a frame from another exposure, and blend the prediction
// into it where the two disagree.
#pragma once

#include <opencv2/core.hpp>
#include <span>
#include <vector>

#include "deghost/gpu_frame.h"
#include "deghost/tone_curves.h"

namespace qohdr {

// The curves as three GPU tables.
std::vector<ClImage> upload_curves(const ToneCurves& curves);

// A new frame: `frame` with every channel passed through its curve, or through its table of
// upload_curves().
GpuFrame retoned(const GpuFrame& frame, const ToneCurves& curves);
GpuFrame retoned(const GpuFrame& frame, std::span<const ClImage> tables);

// Blends `replacement` into `frame`. The weight is a CV_8UC1 map of any size that is stretched over
// the frame: 0 keeps the frame's pixel, 128 takes the replacement's.
void blend_into(const GpuFrame& frame, const GpuFrame& replacement, const cv::Mat& weight);

// The same, for a weight of which each pixel stands for exactly 8 x 8 pixels of the frame.
void blend_into_v2(const GpuFrame& frame, const GpuFrame& replacement, const cv::Mat& weight);

}  // namespace qohdr
