// Exposure fusion of NV12 frames on the CPU. Each frame adds its weighted Laplacian pyramids into
// shared sums; when all are in, the sums are collapsed.
#pragma once

#include <mutex>
#include <opencv2/core.hpp>
#include <vector>

#include "finish/highlights/over_exposure.h"
#include "fusion/cpu/mat_pyramid.h"

namespace qohdr {

// Looks the continuous CV_8UC1 frames up in tables of 256 floats, the last frame in `lut_last`, and
// makes each pixel's CV_32FC1 weights sum to 1. Only the pixels of `range`, counted row by row, are
// written, so that threads can share the work.
// No capture calls this; its tests do.
void calc_lut_weights(const std::vector<cv::Mat>& frames, const cv::Mat& lut,
                      const cv::Mat& lut_last, cv::Range range, std::vector<cv::Mat>& weights);

// A rate between 0.25 for a bright 8-bit image and 6 for a dark one, by its first channel.
// No capture calls this; its tests do.
float calc_weight_rate(const cv::Mat& img);

// No capture makes one; its tests do.
struct FusionSums {
  // All zero, with that many reductions; the luma has at least one.
  FusionSums(cv::Size picture, int y_levels, int uv_levels);

  MatPyramid sum_y;  // CV_16SC1, in units of 1 / kLevelStep about 128
  MatPyramid sum_u;  // CV_32FC1
  MatPyramid sum_v;
  std::vector<std::mutex> level_locks;  // entry k guards level k of all three
};

// Adds one frame; several threads may, at once. The CV_8SC1 weights of all frames must add up to
// kLevelStep at each pixel. `weight` is released as soon as it has been read.
// No capture calls this; its tests do.
void accumulate_frame_pyramids(const cv::Mat& frame, cv::Mat& weight, FusionSums& sums);

// Collapse the sums in place, and return a CV_8UC1 or CV_8UC2 plane. The luma has its highlights
// suppressed in `over_exposure`, or its contrast equalized if that is null.
// No capture calls these; their tests do.
cv::Mat recover_fused_y(MatPyramid& pyr, const OverExposure* over_exposure);
cv::Mat recover_fused_uv(MatPyramid& sum_u, MatPyramid& sum_v);

}  // namespace qohdr
