// What the dark frame shows where the reference clips, cell by cell: the darkening curves' step
// stands for the clipped pixels, and the dark frame's brightest pixels nearby say how much of it
// they reach.
#pragma once

#include <array>
#include <opencv2/core.hpp>
#include <span>
#include <vector>

#include "deghost/burst.h"
#include "deghost/tone_curves.h"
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

// The darkening curves give every clipped level of a channel the tone in which the dark frame sees
// the picture's clipped pixels, mostly its skies and white things. Where the reference's grain
// clips only some pixels of a wall or of water, the dark frame sees those pixels little above their
// neighbours, and that tone would come out at them alone: a pale net over the repaint. Pixel by
// pixel the two frames cannot tell such a pixel from a glint, least of all in water that moved
// between them; their shares can. Where the reference clips a share q of a channel's still pixels
// in a cell, the clipped ones are taken to be what the dark frame shows brightest there: the mean
// of its top q of those pixels. That keeps a glint at the dark frame's level, as bright as the
// glints that it shows nearby, and puts grain that only noise clipped a little above the level
// below the clip. Each channel's share of the step (0 to 1) is spread from its cells as far as
// add_local_mean() (deghost/local_tone.h) must reach for enough clipped pixels; where few are near,
// the whole step stands, and where the mask trusts nothing, the cells around speak for it. `still`
// (CV_8UC1, binned) marks the pixels that the mask trusts and that did not move; `tables` are the
// curves on the GPU. Returns each channel's share on the grid of cells (CV_8UC1, 255 for the whole
// step), as ocl_yuv_bgr_lut_clipped_share_yuv() takes it; empty where no clipped level has a step
// or the mask trusts no pixel.
std::vector<cv::Mat> clipped_step_shares(const Burst& burst, const ToneCurves& curves,
                                         std::span<const ClImage> tables, const cv::Mat& still);

// The reference through the darkening curves' `tables`, each clipped channel taking the share of
// the clipped step that clipped_step_shares() gives it.
GpuFrame retoned_by_clipped_shares(const Burst& burst, std::span<const ClImage> tables,
                                   const std::vector<cv::Mat>& shares);

}  // namespace qohdr
