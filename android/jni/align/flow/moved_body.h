// A body that moved by itself in a burst that the camera held still: a head turned a few pixels
// between the exposures. Its cells move together, as the whole frame does under shake, but over a
// part of the frame only, and far enough that no search's chance match in water comes close.
#pragma once

#include <opencv2/core.hpp>

#include "align/flow/flow.h"

namespace qohdr {

// The cells (255 on the flow's grid) of the bodies that moved by themselves in a level-1 `flow`,
// found against a still camera and a reference whose luma is `reference` (full size); none (all 0)
// when nothing did. A body grows from a seed: a connected part of the cells that the reference
// shows unclipped, whose flow leaves the still camera by a few pixels and agrees with its
// neighbours', a sizeable share of the frame, all of it moving as one. It takes in every cell
// joined to the seed that moves with it, clipped ones too, and the cells it encloses.
cv::Mat moved_body_cells(const Flow& flow, const cv::Mat& reference);

}  // namespace qohdr
