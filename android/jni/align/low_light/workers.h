// The alignment of one frame of a low-light burst, by a flow alone.
#pragma once

#include <functional>
#include <opencv2/core.hpp>
#include <optional>

#include "align/flow/pyramid.h"
#include "align/warp/gpu_planes.h"
#include "align/zoom/far_mover.h"

namespace qohdr {

// A thing that moved far by itself in a darker frame, and the level-1 flow that carries the frame's
// thing onto the reference's: the frame's flow with the thing's motion added.
struct DarkerFramesThing {
  zoom::MovedThing thing;
  Flow flow;
  cv::Mat curve;  // brightens the frame to the reference
};

struct DarkerFrameFlow {
  Flow flow;
  std::optional<DarkerFramesThing> thing;
};

// The level-1 flow that takes a darker frame, from its own pixels, onto the reference, found on the
// CPU. The frame is moved by the camera's motion `H` (from the frame to the reference, or empty
// where none was found) and brightened, for the search only; the flow holds that motion, so that
// one warp with sub-pixel precision lands the frame. With `find_thing` and a camera's motion, a
// thing that moved far by itself is searched for as the zoom alignment searches for it; once one
// is found, the flow follows the camera over it.
DarkerFrameFlow darker_frame_flow(const DisRefPyramid& reference, const YuvPlanes& darker,
                                  const DIS_PARA& para, const cv::Mat& H = {},
                                  bool find_thing = false);

// Cuts the thing out of the frame warped after it into `aligned`, the frame warped by the flow
// alone; `unaligned` holds the frame as it came, and `reference` the reference's luma. Where the
// frame's thing lay, it still shows the thing, which the deghosting is to repaint from the
// reference: gives those cells (image/cell_map.h), empty where nothing was cut out.
cv::Mat cut_out_darker_frames_thing(const DarkerFramesThing& thing, const cv::Mat& reference,
                                    GpuPlanes unaligned, GpuPlanes aligned);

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
