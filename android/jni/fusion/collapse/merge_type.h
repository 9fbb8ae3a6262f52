#pragma once

namespace qohdr {

// The camera and the phase that a chroma merge or a blend driver works for.
enum MergeType {
  REAR_CAMERA = 0,
  REAR_CAMERA_PHASE2 = 1,
  FRONT_CAMERA = 2,
  SELFIE_PHASE2 = 3,  // also the second pass of the rear camera's driver
  BOKEH_CAMERA = 4,
};

}  // namespace qohdr
