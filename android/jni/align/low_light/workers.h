// The alignment of one frame of a low-light burst, by a flow alone.
#pragma once

#include <functional>
#include <opencv2/core.hpp>

#include "align/flow/pyramid.h"
#include "align/warp/gpu_planes.h"

namespace qohdr {

// A darker frame's search against the reference, found on the CPU: the frame moved by the camera's
// motion `H` (from the frame to the reference, or empty where none was found) for the search, the
// curve that brightens it, its pyramid, and the level-1 flow found on it. The flow is the frame's
// as moved; after_global_flow() then folds the camera's motion into it, so that one warp with
// sub-pixel precision lands the frame from its own pixels.
struct DarkerFrameSearch {
  cv::Mat luma;
  cv::Mat curve;
  DisFlowPyramid frame;
  Flow flow;
};

DarkerFrameSearch search_darker_frame(const DisRefPyramid& reference, const YuvPlanes& darker,
                                      const DIS_PARA& para, const cv::Mat& H = {});

// A frame of the reference's exposure. Leaves it as it was in `unaligned` and aligned in `out`, and
// waits for the GPU.
void local_align_equal_light_gpu(const cv::Mat& reference_y, const YuvPlanes& frame,
                                 const DIS_PARA& para, GpuPlanes unaligned, GpuPlanes out);

// The same on the CPU, into a frame buffer. The finest level must be 1.
// No capture calls this; its tests do.
void local_align_equal_light_cpu(const DisRefPyramid& reference, const YuvPlanes& frame,
                                 cv::Mat& dst_frame, const DIS_PARA& para);

// Gives each larger lamp, in which the search has nothing to hold on to, the camera's level-1 flow
// there, or without one, the mean flow along the lamp's outline. Does nothing for a pyramid without
// a level 4, or, without the camera's flow, for a lamp without an outline. `camera` makes the
// camera's flow, at most once and only where some lamp takes it.
void fill_saturated_flow(const DisRefPyramid& reference, Flow& flow,
                         const std::function<Flow()>& camera = {});

}  // namespace qohdr
