// A thing that moved far by itself in a darker frame, followed as the zoom alignment follows it:
// found on the frame's search against the reference, and cut out of a second warp that carries the
// frame's thing to where the reference shows it.
#pragma once

#include <opencv2/core.hpp>
#include <optional>

#include "align/flow/pyramid.h"
#include "align/warp/gpu_planes.h"
#include "align/zoom/far_mover.h"

namespace qohdr {

// The thing, and the level-1 flow that carries the frame's thing onto the reference's: the frame's
// flow with the thing's motion added.
struct DarkerFramesThing {
  zoom::MovedThing thing;
  Flow flow;
  cv::Mat curve;  // brightens the frame to the reference
};

// The frame's water or sky inside a thing that moved far by itself is not the water or sky that
// the reference shows there, yet agrees with it in tone, so the deghosting would trust it; only a
// warp after the whole thing carries the frame's own thing to where the reference shows it. `flow`
// is found on `frame`, the pyramid of `luma` brightened by `curve`; once a thing is found, it
// follows the camera over it, and so it does, thing or none, where its long vectors ran along a
// gradient that the frame shows only in other tones.
std::optional<DarkerFramesThing> darker_frames_thing(const DisRefPyramid& reference,
                                                     const DisFlowPyramid& frame,
                                                     const cv::Mat& luma, const cv::Mat& curve,
                                                     Flow& flow);

// Cuts the thing out of the frame warped after it into `aligned`, the frame warped by the flow
// alone; `unaligned` holds the frame as it came, and `reference` the reference's luma. Where the
// frame's thing lay, it still shows the thing, which the deghosting is to repaint from the
// reference: gives those cells (image/cell_map.h), empty where nothing was cut out.
cv::Mat cut_out_darker_frames_thing(const DarkerFramesThing& thing, const cv::Mat& reference,
                                    GpuPlanes unaligned, GpuPlanes aligned);

}  // namespace qohdr
