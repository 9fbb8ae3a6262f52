// The main pipeline on a front camera: the last frame is the reference, and is lifted for the
// blend.
#pragma once

#include "fusion/statistics/face_lock.h"
#include "fusion/three_frame/scene.h"

namespace qohdr::three_frame {

// Returns the half-float luma, and delivers the chroma.
SharedImage fuse_front(MergeState& state, const Scene& scene, const WeightCurves& curves,
                       Face_relate_para& face_para);

}  // namespace qohdr::three_frame
