// The order of a burst, and the choice of its reference.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "capture/capture.h"

namespace qohdr {

// Darkest first, by the sum of the luma. The chroma planes move along, and so does `sensitivity`,
// one value a frame, unless it is null.
void sort_yuv_ascending_8UC1(std::vector<cv::Mat>& images, std::vector<cv::Mat>& images_uv,
                             float* sensitivity);

// Darkest first, by the sum of the luma binned by 4, in the exchange order of the one above. The
// binning rounds each block's mean, so frames that differ by a few grey levels in all keep their
// order.
void sort_binned_ascending(Capture& capture);

// Three frames, darkest first, with their reported sensitivities in `capture.exposures`. In a
// cropped burst the frames show different views, so the reported EVs decide, and move along too.
void sort_three_frames(Capture& capture);

// The sum of a frame's luma binned by 4.
float binned_brightness(const cv::Mat& luma);

// Scores the last ev0_sharpness.size() of four frames, and returns the index of the sharpest.
int pickRef_4s(const std::vector<cv::Mat>& images, std::vector<float>& ev0_sharpness);

// Whether a burst of two or three frames is dark: `level` is above 100, or more than a quarter of
// the first frame's top-left width x height pixels is nearly black.
// No capture calls this; its tests do.
bool pickRef(const std::vector<cv::Mat>& images, int width, int height, float level);

}  // namespace qohdr
