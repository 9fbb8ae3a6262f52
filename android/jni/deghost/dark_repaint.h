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

// Repairs frame 0 of `burst`, the dark frame, from frame 1, the reference, and returns `mask`, its
// dark mask at the binned size, trusting what was repainted. The frame is repainted in its
// `untrusted_cells` (image/cell_map.h, or empty) too, however narrow the part of them: there the
// alignment knows the frame to show a thing that moved, whose tones alone may not tell it.
// `shot_darkest`, unless empty, is the dark frame's darkest channel at the binned size as it was
// shot, where a fill or an earlier repaint has taken what moved from it.
cv::Mat repaint_moved_dark_frame(const Burst& burst, const cv::Mat& mask,
                                 const cv::Mat& untrusted_cells = {},
                                 const cv::Mat& shot_darkest = {});

}  // namespace qohdr
