// The camera's motion between two exposures as a rigid move: a turn and a shift.
//
// A homography fitted to blocks that lie in one part of a frame, as a frame that is mostly white
// leaves them, bends the rest of the frame as it likes; a turn and a shift cannot bend it. Blocks
// around the corners of one image are found in the other, all the pairs of matches propose a move,
// and the move on which most of them agree is fitted to those by least squares.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "align/global/block_match.h"
#include "align/global/parameters.h"

namespace qohdr {

// The move (3x3 CV_64F) that takes positions of `from` to positions of `to` (CV_8UC1, one size),
// from blocks around the corners of `from` placed in `to` to a fraction of a full-size pixel. The
// two are of one brightness; the corners are taken in the shadows of `from` too. Empty where too
// few blocks agree on one move, or where those that do lie too close together to fix the turn.
cv::Mat rigid_motion(const GLOBAL_ALIGN_PARA& params, const cv::Mat& from, const cv::Mat& to);

// The move on which most of the blocks agree, each block taking its corner to its match; empty
// under the rules above, for a frame of the given size.
cv::Mat fit_rigid_motion(const std::vector<CornerBlock>& blocks, cv::Size frame);

}  // namespace qohdr
