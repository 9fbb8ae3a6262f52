// The ways through a burst among which the entry points choose. Each repairs frames in place and
// returns the dark masks for the fusion. A ramp is over squared differences.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "deghost/burst.h"
#include "deghost/dark_mask.h"
#include "deghost/weight_ramp.h"
#include "support/capture_args.h"

namespace qohdr {

using DarkMasks = std::vector<cv::Mat>;

// Four frames: repairs frame 1 from frame 3, and frame 2 from the repaired frame 1.
DarkMasks deghost_reference_0(const Burst& burst);

// Dark, reference and bright frame: masks the dark frame, or discards it, and repairs the bright
// one. A separate zero-shutter-lag frame 3 of the reference's exposure gives the mask instead, when
// there is one. `first_ev` is the host's report for the first frame, in sixths of a stop.
JudgedMask deghost_reference_1(const Burst& burst, const HdrImplementArgs& args, int first_ev,
                               bool align_flag, WeightRamp ramp);

// The same for the v2 capture. The bright frame is repaired wholly in its `untrusted_cells`, one
// per 8x8 block, where that map is not empty, and the dark frame, unless discarded, is repainted
// in its `untrusted_dark_cells` as in its moved parts.
JudgedMask deghost_reference_1_v2(const Burst& burst, bool global_ghost, int global_ghost_sum,
                                  WeightRamp ramp, const cv::Mat& untrusted_cells = {},
                                  const cv::Mat& untrusted_dark_cells = {});

// Two darker frames and the reference: replaces both by the re-toned reference wherever that is
// far from clipping, and repaints each where it moved, so that nothing needs a mask.
enum class CurveFix { kNone, kFlattenHighlights };
void fill_from_reference_2(const Burst& burst, CurveFix curve_fix);

// Five staggered frames: repairs frame 3 from 2, frame 1 from 4, and frame 0 from the repaired
// frame 1, whose binned copy is renewed. `zsl_uv` is the unfiltered chroma of frame 4, or empty.
DarkMasks deghost_stagger_reference_0(Burst& burst, const cv::Mat& zsl_uv, WeightRamp ramp);

// Four or five staggered frames: masks frames 3 and 2, and repairs frame 0 from frame 1.
DarkMasks deghost_stagger_reference_1(const Burst& burst);

}  // namespace qohdr
