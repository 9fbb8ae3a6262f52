// Which frame the low-light fusion's finest levels take their texture from.
#pragma once

#include <opencv2/core.hpp>

#include "fusion/curves/curve_table.h"

namespace qohdr::low_light {

// The tables weigh the frames by their tones, and above mid-grey hand the picture over to the
// darker frame. On a smooth tone curve that frame holds a bright surface's fine texture at its own,
// flatter contrast, about half the reference's two stops down, and the fusion would keep only that
// much. So on the three finest levels the reference keeps its full weight up to the edge of its
// highlights, at each brightness as far as it shows more texture there than the darker frame. Where
// a curve's shoulder flattens the reference instead, the darker frame keeps the texture.
//
// `reference_weight` is the reference's table; `dark` and `reference` are level 1 of the darker
// frame's and the reference's pyramids, 8-bit. Returns the reference's table for those levels.
CurveTable reference_detail_weight(const CurveTable& reference_weight, const cv::Mat& dark,
                                   const cv::Mat& reference);

}  // namespace qohdr::low_light
