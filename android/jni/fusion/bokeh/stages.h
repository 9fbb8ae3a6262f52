// The stages of the zero-minus-minus pipeline.
#pragma once

#include <opencv2/core.hpp>

#include "fusion/collapse/level_steps.h"
#include "fusion/stages/merge_state.h"
#include "fusion/stages/pyramid_blend.h"
#include "fusion/statistics/face_lock.h"

namespace qohdr::bokeh {

// The person in the picture.
struct Portrait {
  cv::Mat mask;       // 0 to 255, of any size
  cv::Mat mid_tones;  // 1 where the reference exposes the person well, at the thumbnails' size
  bool valid_roi;     // whether there is enough of that to steer by
};

// A frame's luma at an eighth of its size, averaged where the other pipelines pick pixels. A frame
// larger than 2048 x 1536 is shrunk to as many pixels as that one's eighth, so that its highlights
// are read over as much of the scene as there, not as sharper and brighter spots.
cv::Mat smooth_thumbnail(const MergeState& state, int frame);

// The half-float luma at full size. `reference` indexes the reference's pyramid, which must come
// after the other frame's when there are two. `dark_masks` may have any size. Each phase's range
// corrections are latched in `lock`; their lines spare the `highlights` some of their lift
// (highlights_to_spare()), by default none.
SharedImage blend_in_three_phases(const SharedPyramids& pyramids, int reference,
                                  const SharedImages& dark_masks, const Portrait& portrait,
                                  Face_relate_para& lock, const HighlightsSpared& highlights = {});

// How far the range lines spare the fused highlights their lift, read from the reference. Where it
// clips, the two darker frames of a three-frame capture bring back what they show there, and the
// lift of a whole level would carry that back over white, where it is clipped flat: a white wall
// that the darkest frame holds, blown again. A two-frame capture's reference is a normal exposure,
// whose near-white sky is the picture's main tone and the one darker frame holds far below it:
// spared the lift, such a sky came out grey (some 45 levels darker), so it keeps the whole lift.
HighlightsSpared highlights_to_spare(const MergeState& state);

// Brings the fused highlights, and the person, back towards the reference's brightness. The gain
// and offset are latched in `lock`.
void match_fused_brightness(const MergeState& state, const Portrait& portrait,
                            Face_relate_para& lock, ClImage& fused);

}  // namespace qohdr::bokeh
