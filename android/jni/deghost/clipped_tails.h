// What the dark frame shows where the reference clips, cell by cell: the darkening curves' step
// stands for the clipped pixels, and the dark frame's brightest pixels nearby say how much of it
// they reach.
#pragma once

#include <array>
#include <opencv2/core.hpp>
#include <span>
#include <vector>

#include "deghost/burst.h"
#include "gpu/ops/color.h"

namespace qohdr {

// Of one channel of one cell, over the still pixels.
struct ClippedTail {
  int clipped = 0;  // the reference's pixels whose level clips (kDarkeningClip and above)
  int rises = 0;    // the sum of their steps: curve[level] - curve[kDarkeningClip - 1]
  int tail = 0;     // the sum of the dark frame's brightest `clipped` levels
};

// Blue, green and red.
using CellTails = std::array<ClippedTail, 3>;

struct ClippedTails {
  const CellTails& operator()(int row, int cell) const { return of[row * cells.width + cell]; }

  cv::Size cells;
  std::vector<CellTails> of;  // row by row
};

// Of each cell of kTailCell pixels, row by row; those at the right and bottom edges hold what lies
// inside the frame. The GPU counts them, and only the sums come back. A level is a frame's colour
// as the retone converts it, rounded to the table entry that it looks up, so a pixel counts as
// clipped exactly where the retone gives it a share of the step. `tables` are the darkening
// curves as upload_curves() gives them. `still` (CV_8UC1, of the binned frames' size) marks the
// pixels to count.
ClippedTails clipped_tails(const Burst& burst, std::span<const ClImage> tables,
                           const cv::Mat& still);

}  // namespace qohdr
