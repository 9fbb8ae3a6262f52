// Merges two or three frames of the reference exposure into one with less noise.
#pragma once

#include <span>
#include <vector>

#include "deghost/gpu_frame.h"
#include "deghost/weight_ramp.h"

namespace qohdr {

// Two sets of weights for the same frames; each sums to 1.
struct Ev0Weights {
  std::vector<float> sharp;  // a frame with 6/7 of the standard's sharpness hardly counts
  std::vector<float> plain;  // all equal
};

// From the frames' sharpness values; that of frame `ref` is the standard. Frames without a
// measurable sharpness are weighted equally.
Ev0Weights calc_ev0_weights(const std::vector<float>& values, int ref);

// For a pair, of which the sharper frame is the standard.
Ev0Weights calc_ev0_weights_2(const std::vector<float>& values);

// First rewrites every frame but `ref`, with the blurred reference wherever something moved (the
// ramp is over squared differences). Then averages them into `fused`, which may be one of them:
// by sharpness where the picture has texture, and equally where it is flat.
void fuse_ev0_frames(std::span<const GpuFrame> frames, int ref, const Ev0Weights& weights,
                     WeightRamp ramp, const GpuFrame& fused);

}  // namespace qohdr
