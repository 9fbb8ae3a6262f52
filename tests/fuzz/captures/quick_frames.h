// What the targets that take photographs share.
#pragma once

#include "tools/burst.h"

namespace fuzz {

// The least at which every stage of the alignment runs.
inline const cv::Size kFullSize(640, 480);

enum class Content : uint32_t { kScene, kFace, kDimFace, kFlat, kNoise, kStripes, kCount };

// The poses of a textured disc 0.3 of the frame across, which the others do not show: at rest, and
// moved farther than its radius with the camera still, as the search for a thing that moved far
// finds it.
inline constexpr uint32_t kDiscAtRest = 4;
inline constexpr uint32_t kDiscMoved = 5;

// A picture of any size, scaled from renderings that are made once. `ev` is in sixths of a
// stop. Frames of different `pose` show the camera and an object in different places.
tools::Frame quick_frame(cv::Size size, Content content, int ev, uint32_t pose);

// Lifts the time budget, and lets the library find the face of kFace and kDimFace.
void prepare_library();

}  // namespace fuzz
