// Filters that clean a finished flow before a frame is moved by it. All work in place.
#pragma once

#include <opencv2/core.hpp>

#include "align/flow/flow.h"
#include "image/frame_scale.h"

namespace qohdr {

// `passes` medians of 3x3 or 5x5 cells over each component; with a `spacing` above 1, of every
// `spacing`-th cell along both axes, which reach `spacing` times as far.
void median_blur_flow(Flow& flow, int aperture, int passes = 1, int spacing = 1);

// Repeated medians: stray vectors and thin structures go, straight motion boundaries stay.
void smooth_flow_median(Flow& flow);
void smooth_flow_median_light(Flow& flow);
// smooth_flow_median() whose large medians reach as far across a frame of any size as across one of
// 2048 x 1536, in cells of a grid that is finer in a larger frame: a band of chance matches that
// they wipe there is wiped from any frame, though it spans more cells. Below that size, the same.
void smooth_flow_median_at(Flow& flow, const FrameScale& scale);

struct TrilateralParams {
  int median_size = 5;      // cells
  int filter_size = 1;      // radius of the mean, in cells
  float sigmaSpace = 3.5f;  // cells
  float sigmaColor = 0.1f;  // share of the guide's range
  float sigmaFlow = 4.f;    // the flow's pixels
};

// `params` with the keys under algo_params / align / local_align applied, where they are in range.
TrilateralParams load_local_align_params(TrilateralParams params = {});

// Replaces each vector by a mean of those around it that are near, lie on similar brightness in
// `guide` (CV_8UC1 of the flow's size), and agree with the local median. The outermost
// `filter_size` cells stay as they are.
void cross_trilateral_filter_flow(Flow& flow, const cv::Mat1b& guide,
                                  const TrilateralParams& params);

// The running median of `size` values along the rows or the columns; the edge value repeats.
cv::Mat1f median_filter_1d(const cv::Mat1f& src, bool horizontal, int size);

}  // namespace qohdr
