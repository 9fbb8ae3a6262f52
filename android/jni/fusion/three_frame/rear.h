// The main pipeline on a rear camera. A brightened copy of the dark frame, `mul_new_ev`, bridges
// the gap to the reference, so that four frames are blended.
#pragma once

#include "fusion/stages/half_size_blend.h"
#include "fusion/three_frame/scene.h"

namespace qohdr::three_frame {

// Returns the 8-bit luma, and delivers the chroma.
SharedImage fuse_rear(MergeState& state, const Scene& scene, const WeightCurves& curves,
                      Face_relate_para& face_para);

// ---- Its stages. ----

struct RearFrames {
  SharedImages luma;  // the dark frame, `mul_new_ev`, the reference and the bright frame
  SharedImage unbrightened_last_frame;
  Lift lift;
  bool is_lifted = false;  // whether the bright frame has had the lift
};

// Takes the luma planes out of `state`.
RearFrames brighten_before_fusion(MergeState& state, const Scene& scene);

struct RearBlend : HalfSizeBlend {
  float max_wei_area = 0;  // the largest area that comes almost wholly from the dark frame
};

RearBlend fuse_exposure_pyramids(const MergeState& state, const Scene& scene,
                                 const WeightCurves& curves, RearFrames frames,
                                 Face_relate_para& face_para);

}  // namespace qohdr::three_frame
