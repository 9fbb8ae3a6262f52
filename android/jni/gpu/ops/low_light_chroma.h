// The per-pixel steps of the three-frame low-light chroma merge. Frame 0 is the darkest.
#pragma once

#include "gpu/cl_image.h"

namespace qohdr {

// Half-float weights that sum to 1: the half-float table at each frame's luma of chroma size,
// raised for the more colourful frames unless the picture has a face.
void oclGetWeight_3s_uv_ll(const SharedImages& cli_y_resize, const SharedImages& cli_src_uv,
                           ClImage& weight0, ClImage& weight1, ClImage& weight2, const ClImage& lut,
                           bool is_uv_face);

// Interleaves the merged half-float U and V. The share w0 of them that came from frame 0, whose
// luma is srcy_0, is scaled up towards the brightness of the fused 8-bit or half-float luma srcy.
void ocl_adjuv(const ClImage& srcu, const ClImage& srcv, const ClImage& srcy, const ClImage& srcy_0,
               ClImage& ret_uv, const ClImage& w0);

}  // namespace qohdr
