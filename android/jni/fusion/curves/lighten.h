// Fixed tone curves applied on the GPU. An output has its input's size and type, and may be it.
#pragma once

#include "gpu/cl_image.h"

namespace qohdr {

// Maps a CV_8UC1 or half-float image through lighten_curve().
void lighten(const ClImage& input, ClImage& output, float strength);

// A strongly lightened copy of a frame, whose chroma grows with its luma.
void merge_lighten_evm(const ClImage& cl_ev0_y, const ClImage& cl_ev0_uv, ClImage& cl_bright_y,
                       ClImage& cl_bright_uv);

// Three-segment gains for half-float detail. The first adds its smoothed result to the source.
// No capture calls this; its tests do.
void piecewise_linear_blur_add(const ClImage& src, ClImage& dst);
// No capture calls these; only the interface keeps them.
void piecewise_linear_preset_a(const ClImage& src, ClImage& dst);
void piecewise_linear_preset_b(const ClImage& src, ClImage& dst);
void piecewise_linear_preset_c(const ClImage& src, ClImage& dst);

}  // namespace qohdr
