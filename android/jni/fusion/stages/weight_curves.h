// The curves that say how much a frame's pixel counts, by its luma level.
#pragma once

#include "fusion/curves/curve_table.h"
#include "gpu/cl_image.h"
#include "support/capture_args.h"

namespace qohdr {

template <typename Curve>
struct WeightCurveSet {
  Curve W_BRIGHT;  // for the darkest frame, which holds the highlights
  Curve W_UPPER;   // for the frame between it and the reference
  Curve W_CENTRE;  // for the reference
  Curve W_DARK;    // for the brightest frame, which holds the shadows
  Curve W_UV_A;    // the two curves of the chroma merge
  Curve W_UV_B;
};
using WeightCurves = WeightCurveSet<CurveTable>;
using WeightLuts = WeightCurveSet<ClImage>;

// The built-in curves.
WeightCurves front_weight_curves();
WeightCurves rear_weight_curves(float weight_mean);
WeightCurves flash_weight_curves(const HdrImplementArgs& hdrargs);

WeightLuts upload(const WeightCurves& curves);

}  // namespace qohdr
