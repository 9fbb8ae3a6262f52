// In low light a captured bright frame would be blurred and full of ghosts, so it is synthesised
// from the reference by a curve that lifts the mid-tones, the more the darker the scene.
#pragma once

#include <opencv2/core.hpp>

#include "deghost/gpu_frame.h"

namespace qohdr {

// The 1 x 256 CV_8UC1 curve for a luma plane: v + a v (1 - v / 255), with a from 0.5 to 1.
cv::Mat get_bright_lut(const cv::Mat& y);

// The flash capture's form of it, with a from 0.6 to 1. Prints its measurements.
cv::Mat meanval(const cv::Mat& y);

// The luma that the curves are measured on, at a third of the width and height.
cv::Mat luma_sample(const cv::Mat& y);

// Writes `ev0`, passed through `lut`, into `bright`.
void brighten(const GpuFrame& ev0, const cv::Mat& lut, const GpuFrame& bright);

// The same with the low-light curve for a luma_sample(). It maps no image, so it may run as a task
// beside other readers of `ev0`.
void get_bright_frame(const GpuFrame& ev0, const cv::Mat& sample, const GpuFrame& bright);

// The same with the curve for a luma plane on the host; returns an NV12 frame.
// No capture calls this; only the low-light deghosting of host frames, which its tests run, does.
cv::Mat get_bright_frame_mat(const GpuFrame& ev0, const cv::Mat& y);

}  // namespace qohdr
