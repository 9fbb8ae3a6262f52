// From a homography to a flow, and back.
//
// Two conventions meet here. The global homography takes the frame to the reference, in full-size
// pixels, and is inverted on its way to a flow. A homography fitted to a flow runs the way the flow
// does, from the reference to the frame, in the pixels of the flow's level.
#pragma once

#include <opencv2/core.hpp>

#include "align/flow/flow.h"

namespace qohdr {

// The level-1 flow that moves a frame of the given size onto the reference by the global `H`.
Flow global_flow(const cv::Mat& H, cv::Size frame);

// The level-1 flow that moves a frame by the global `H` and then by `flow`, which was found on the
// frame so moved: one warp in place of two, each of which would soften the frame.
Flow after_global_flow(const cv::Mat& H, const Flow& flow);

// Whether a level-1 flow moves some full-size pixel by half a pixel or more, which a warp by whole
// pixels does.
bool moves_whole_pixels(const Flow& flow);

// Fills `flow`, whose cells are `step` pixels of the given level apart, from the global `H`.
void homography_to_flow_grid(Flow& flow, const cv::Mat& H, int step, int level);

// The global `H` the way a fitted homography runs: from the reference to the frame, in level-1
// pixels.
cv::Mat level1_homography(const cv::Mat& H);

struct FlowFit {
  cv::Mat H;    // 3x3 CV_32F, or empty
  float score;  // of findHomography_RANSAC_score: 1 for a flow that is one homography
};

// Fits some thousands of cells, spread over the grid. `threshold` is in the flow's pixels.
FlowFit fit_flow_homography(const Flow& flow, int step = kPatchSize, int maxIters = 100,
                            float threshold = 3);

// Fits every fourth cell across and down where `mask` is not 0.
// No capture calls this; its tests do.
cv::Mat fit_flow_homography_masked(const Flow& flow, int step, const cv::Mat1b& mask, int maxIters,
                                   float threshold);

// The flow that such a fit stands for.
Flow flow_of_fit(const cv::Matx33f& H, cv::Size grid, int step = kPatchSize);

// The point for which a cell of a flow stands.
inline cv::Point cell_centre(cv::Point cell, int step) {
  return cell * step + cv::Point(step / 2, step / 2);
}

}  // namespace qohdr
