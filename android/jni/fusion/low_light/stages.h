// The stages of the low-light pipeline.
#pragma once

#include <optional>

#include "fusion/curves/curve_table.h"
#include "fusion/stages/merge_state.h"
#include "fusion/stages/pyramid_blend.h"
#include "support/tuning.h"

namespace qohdr::low_light {

// The frames.
inline constexpr int kDark = 0;
inline constexpr int kReference = 1;
inline constexpr int kBright = 2;

// The index of the coarsest level of the chroma's pyramids.
inline constexpr int kChromaLevels = 4;

// The tuning section, if a file is loaded and the host asked for a low-light capture.
std::optional<Tuning> tuned_section(const HdrImplementArgs& hdrargs);

// Weights by luma level: of each frame's luma, and of every frame's chroma.
struct Curves {
  CurveTable y_lut0;
  CurveTable y_lut1;
  CurveTable y_lut2;
  CurveTable uv_lut0;
};

// `ev0_exposure_area` is the share of the reference that is clipped.
Curves build_weight_curves(const HdrImplementArgs& hdrargs, const ExposureReports& exposures,
                           float ev0_exposure_area);

// The 8-bit luma at full size. Gives up all but the two finest levels of the frames' pyramids.
SharedImage fuse_luma(const MergeState& state, SharedPyramids& pyramids, const Curves& curves);

ClImage fuse_chroma(const MergeState& state, const SharedPyramids& pyramids, const Curves& curves,
                    const ClImage& fused_luma);

}  // namespace qohdr::low_light
