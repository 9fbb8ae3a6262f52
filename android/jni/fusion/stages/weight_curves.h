// The curves that say how much a frame's pixel counts, by its luma level.
#pragma once

#include "fusion/curves/curve_table.h"
#include "support/capture_args.h"

namespace qohdr {

struct WeightCurves {
  CurveTable W_BRIGHT;  // for the darkest frame, which holds the highlights
  CurveTable W_UPPER;   // for the frame between it and the reference
  CurveTable W_CENTRE;  // for the reference
  CurveTable W_DARK;    // for the brightest frame, which holds the shadows
  CurveTable W_UV_A;    // the two curves of the chroma merge
  CurveTable W_UV_B;
};

// The built-in curves.
WeightCurves front_weight_curves();
WeightCurves rear_weight_curves(float weight_mean);
WeightCurves flash_weight_curves(const HdrImplementArgs& hdrargs);

}  // namespace qohdr
