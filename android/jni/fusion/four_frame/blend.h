#pragma once

#include "fusion/four_frame/scene.h"
#include "fusion/stages/half_size_blend.h"

namespace qohdr::four_frame {

// The first phase. Takes the luma planes out of `state`.
HalfSizeBlend fuse_exposure_pyramids(MergeState& state, const Scene& scene,
                                     Face_relate_para& face_para);

}  // namespace qohdr::four_frame
