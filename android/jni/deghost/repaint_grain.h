// A frame repainted from another exposure takes that exposure's grain through the tone curve, and
// a curve that brightens by two stops doubles it: where a thing moved, the repaint stands out as a
// busier patch than the frame around it. So the repaint keeps of its finest detail only the part
// that the frame's own still pixels show too, the least-squares share of the one in the other.
#pragma once

#include <opencv2/core.hpp>

#include "deghost/gpu_frame.h"

namespace qohdr {

// The share of `prediction`'s finest luma detail (what a 5 x 5 binomial blur takes away) that
// `frame` shows too: sum(p * f) / sum(p * p), within 0 and 1, over a sample of rows and over the
// pixels whose square of `repair` (CV_8UC1, 0 to 128, each pixel standing for a square of the
// frame) and its neighbours' are 0. As those pixels, or their detail, thin, the share is drawn by
// degrees towards the one that the pixels the repair takes only a part of show, weighed by the
// part it leaves, and as those thin too, towards 1: 1 where no pixel is still at all, or where the
// still pixels of the prediction have too little detail to tell by.
float shared_fine_detail(const GpuFrame& prediction, const GpuFrame& frame, const cv::Mat& repair);

// Blends `prediction` into `frame` by `repair`, as blend_into() does, keeping of the prediction's
// finest luma detail only that share, and blurring the rest away.
void blend_matching_grain(const GpuFrame& frame, const GpuFrame& prediction, const cv::Mat& repair);

// The same, as blend_into_v2() does, for a repair of which each pixel stands for exactly 8 x 8
// pixels of the frame.
void blend_matching_grain_v2(const GpuFrame& frame, const GpuFrame& prediction,
                             const cv::Mat& repair);

}  // namespace qohdr
