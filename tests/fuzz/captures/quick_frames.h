// What the targets that take photographs share.
#pragma once

#include "tools/burst.h"

namespace fuzz {

// The least at which every stage of the alignment runs.
inline const cv::Size kFullSize(640, 480);

enum class Content : uint32_t { kScene, kFace, kDimFace, kFlat, kNoise, kStripes, kCount };

// A picture of any size, scaled from renderings that are made once. `ev` is in sixths of a
// stop. Frames of different `pose` show the camera and an object in different places.
tools::Frame quick_frame(cv::Size size, Content content, int ev, uint32_t pose);

// Lifts the time budget, and lets the library find the face of kFace and kDimFace.
void prepare_library();

}  // namespace fuzz
