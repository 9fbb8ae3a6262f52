// A dark frame is only needed where the reference clips. Everywhere else it is replaced by the
// reference in its own tones, and then has neither ghosts nor noise of its own there.
#pragma once

#include <span>

#include "deghost/gpu_frame.h"

namespace qohdr {

struct DarkRebuild {
  int full_level;   // up to this level in the reference's brightest channel, all is replaced
  int zero_level;   // from this level on, nothing is
  bool fix_curves;  // whether the curves end at their first jump in the highlights
};

inline constexpr DarkRebuild kRebuildBelowHighlights{200, 240, false};
inline constexpr DarkRebuild kRebuildShadows{130, 150, true};

void rebuild_dark_frame(const GpuFrame& dark, const GpuFrame& reference, DarkRebuild rule);

// The flash form: below the highlights, and inside them too wherever something moved, but not
// over waves that the dark frames show and the reference veils in its glare. Where the alignment
// had nothing of a dark frame to show (`unfilled`, its cells per dark frame, empty or missing where
// it does not tell), the frame shows its edge stretched; it takes the reference there wholly where
// that clips no channel and agrees with the frame beside the stretch, and frame 1 takes frame 0
// where the reference clips and frame 0 saw the edge and agrees with it.
void rebuild_flash_dark_frames(std::span<const GpuFrame> darks, const GpuFrame& reference,
                               std::span<const cv::Mat> unfilled = {});

}  // namespace qohdr
