// The front camera's second fusion phase: the first phase's luma is blended with the reference once
// more, so that faces keep the look they had there.
#pragma once

#include "fusion/statistics/face_mask.h"
#include "fusion/statistics/held_colour.h"
#include "gpu/cl_image.h"
#include "support/hdr_data.h"
#include "support/tuning.h"

namespace qohdr {

struct SelfiePhase2 {
  SharedImage luma;     // half float
  float face_oe_ratio;  // the share of the faces that is over-exposed in the reference
};

// Needs the capture's face mask, and the thumbnail of frame 2, the reference. `cli_final` is the
// half-float fused luma, whose memory the result takes over; `cli_ev0` and `cli_frame0` are the
// 8-bit reference and dark frame. `selfie` is the camera's tuning section. Where `colours` are
// given, the faces' lift holds a colour that the reference clips and the middle frame holds below
// white.
SelfiePhase2 selfie_fusion_phase2(const SharedImage& cli_final, const SharedImage& cli_ev0,
                                  const SharedImage& cli_frame0, const HDRData& hdrData,
                                  const FaceMask& faces, const Tuning& selfie,
                                  const HeldColourFrames& colours = {});

}  // namespace qohdr
