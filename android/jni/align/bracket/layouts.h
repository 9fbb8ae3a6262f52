// The ways in which localAlign::process aligns a bracket into GPU images. Which one applies depends
// on where the reference lies, and on whether the sensor exposed the frames staggered.
//
// Each raises unless it has the frames that it names, and copies any further ones as they are. It
// returns level-1 flows. `earlier_work`, unless null, is a group of the caller's to be joined.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "align/cut_out_cells.h"
#include "align/flow/flow.h"
#include "align/job.h"
#include "support/thread_pool.h"

namespace qohdr {

// Reference 2 of three. Frame 1 is aligned to it, and frame 0 to the aligned frame 1, with which it
// has more in common; a thing that moved far by itself in either is followed and cut out. Returns
// the flows of frames 0 and 1. Unless null, `unfilled` receives for each frame the cells that its
// warp drew from beyond its edge (align/warp/unfilled_cells.h), and `cut_outs` the place that the
// cut-out of its thing filled from its target, alone of a CutOutCells; each empty where there is
// none.
std::vector<Flow> align_chain(const AlignmentJob& job, std::vector<cv::Mat>* unfilled,
                              std::vector<CutOutCells>* cut_outs);

// Reference 0 of four, on the CPU. The images receive frames 1 (as it is), 3, 2 and 0. Returns the
// flows of frames 3 and 2.
std::vector<Flow> align_to_first(const AlignmentJob& job, TaskGroup* earlier_work);

// Three frames around reference 1, or four, of which frame 1 is the darker one, 2 the brighter, 3
// the reference and 0 is not aligned. Returns the darker frame's flow, then the brighter frame's
// unless its homography was enough. `global_align_failed` tells whether that frame has none.
std::vector<Flow> align_neighbours(AlignmentJob& job, bool stage_in_first_images,
                                   bool& global_align_failed);

// Five staggered frames. Frames 0 and 1 are aligned to frame 4, and frame 3 to frame 2. Returns the
// flows of frames 3 and 0.
std::vector<Flow> align_staggered_pairs(AlignmentJob& job, TaskGroup* earlier_work);

// Four staggered frames, the brightest first, with reference 1. Frames 0 and 2 are aligned to it,
// and frame 3 to the aligned frame 2. Returns the flow of frame 3.
std::vector<Flow> align_staggered_chain(AlignmentJob& job, TaskGroup* earlier_work);

}  // namespace qohdr
