// Where the dark frame moved, the fusion takes the reference alone, whose highlights are paler and
// flatter than what the dark frame recovers around them: a pale patch in a graded sky, an outline
// where a thing passed. So the dark frame is repainted there from the reference, in its own tones,
// and trusted. Where the reference is clipped it can say only in which tone the dark frame sees
// its white, and the dark frame's still pixels nearby say in which tone it sees it there. That tone
// lies near what surrounds it, where leaving the dark frame out would let the fused highlight blow
// out to white.
#pragma once

#include <opencv2/core.hpp>

#include "deghost/burst.h"

namespace qohdr {

// What the caller of the repaint may know of the dark frame besides its mask; each empty where it
// knows nothing.
struct KnownOfTheDarkFrame {
  // Cells (image/cell_map.h) in which the frame is repainted however narrow the part of them:
  // there the alignment knows the frame to show a thing that moved, whose tones alone may not tell
  // it.
  cv::Mat untrusted_cells{};
  // Where the alignment filled the place that a thing hid from the reference (Burst::filled()), a
  // CV_8UC1 map of any size stretched over the frame, not 0 there: the frame shows a prediction
  // there, whose flaws the mask may not refuse, and is repainted in the binned pixels that the
  // place covers by half or more. The pixels beside it are the frame's own, and are left to the
  // mask.
  cv::Mat filled_place{};
  // Its darkest channel at the binned size as it was shot, where a fill or an earlier repaint has
  // taken what moved from it.
  cv::Mat shot_darkest{};
  // The binned dark frame as match_to_aligned_reference() matches it to the binned reference, where
  // the caller matched it so for the mask.
  cv::Mat matched{};
};

// Repairs frame 0 of `burst`, the dark frame, from frame 1, the reference, and returns `mask`, its
// dark mask at the binned size, trusting what was repainted.
cv::Mat repaint_moved_dark_frame(const Burst& burst, const cv::Mat& mask,
                                 const KnownOfTheDarkFrame& known = {});

}  // namespace qohdr
