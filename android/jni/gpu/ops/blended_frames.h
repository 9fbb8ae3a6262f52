// The arguments that the weighted-add and the finest-level kernels share. Internal to gpu/ops.
#pragma once

#include <vector>

#include "gpu/launch.h"
#include "gpu/ops/frame_lists.h"

namespace qohdr {

// One frame's part in one level of a blend.
struct BlendedFrame {
  const ClImage* down = nullptr;  // the level
  const ClImage* up = nullptr;    // the next coarser one; null below the coarsest
  const ClImage* lut = nullptr;
  const ClImage* mask = nullptr;
  const ClImage* weight = nullptr;  // stands in for the table and the mask
  float gain = 1;                   // on the detail
};
using BlendedFrames = std::vector<BlendedFrame>;

BlendedFrame blended_frame(const SharedImages& pyr, int layer, const ClImage& lut);

// Three or four frames, unmasked, with `last_gain` on the detail of the last.
BlendedFrames blended_frames(const std::vector<SharedImages>& pyrs, int layer, const Tables& luts,
                             float last_gain);

// `pyrs` with the levels 0 to `depth` of `frame` in the place of the last pyramid.
std::vector<SharedImages> with_last_frame(std::vector<SharedImages> pyrs, const SharedImage& frame,
                                          int depth);

// Throws unless the frame's images suit a result of this size.
void check_blended_frame(const BlendedFrame& frame, cv::Size dims);

// Check their images, and bind a kernel's BLENDED_FRAMES or its SECOND_PHASE_SOURCES.
void bind_blended_frames(KernelCall& call, BlendedFrames frames, cv::Size dims);
void bind_second_phase(KernelCall& call, const BlendedFrame& ev0, const BlendedFrame& fused,
                       bool favour_fused, float ev0_gain, cv::Size dims);

}  // namespace qohdr
